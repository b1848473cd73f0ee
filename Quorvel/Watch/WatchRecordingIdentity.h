#pragma once

#include "Core/ConversionJob.h"
#include "Core/DJIClip.h"
#include "Core/WatchRecordingDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The key of a recording in its folder's processed-recording history: the
// SHA-256 of the descriptor's canonical bytes, with the reasons for which
// those facts may fail to tell two recordings apart. Computed, never stored.
struct WatchRecordingIdentity {
    static constexpr int currentVersion = 2;

    enum class WeakReason {
        emptyRecording,
        missingCaptureDate,
        missingDuration,
        missingSettledSize,
        unknownCameraFamily,
        missingRecordingNumber,
        invalidClipName,
        invalidRelativePath,
    };
    static QString text(WeakReason reason);

    int version = currentVersion;
    QString digest;                // 64 lower-case hexadecimal digits
    QList<WeakReason> weakReasons; // each once, sorted by text

    explicit WatchRecordingIdentity(const WatchRecordingDescriptor& descriptor);
    WatchRecordingIdentity() = default;

    bool isWeak() const { return !weakReasons.isEmpty(); }
    // "v2:<digest>": the history key, review id and approval key.
    QString historyKey() const;
    // The reasons' texts, sorted, joined by ", ".
    QString weakReasonsText() const;

    // The bytes the digest is taken over.
    static QByteArray canonicalData(const WatchRecordingDescriptor& descriptor);
    // One text as a field: its UTF-8 length as 8 bytes big-endian, then the bytes.
    static void appendField(const QString& text, QByteArray& buffer);

    bool operator==(const WatchRecordingIdentity&) const = default;
};

// How a watched folder describes a discovered recording, and whether the
// queue already stands for it.
namespace WatchIdentityRules {

// The root's standardized path followed by "/" (so "/" gives "//").
QString rootPrefix(const QString& root);
// One piece; settledBytes is the size of its newest sample, when there is one.
WatchRecordingDescriptor::Clip descriptorClip(const DJIClip& clip, const QString& rootPrefix,
                                              std::optional<qint64> settledBytes);
// The newest sampled size of a clip's video file, by its path.
using SettledSize = std::function<std::optional<qint64>(const QString& videoFilePath)>;
WatchRecordingDescriptor makeDescriptor(const QList<DJIClip>& clips, const QString& root,
                                        const SettledSize& settledSize);
// A job other than a completed one (or a cancelled one no longer awaiting
// admission) already stands for the recording: a main-window job sharing a
// file with it, or a watch job of the same identity admitted by this folder
// or whose source folder is this root.
bool isAlreadyQueued(const QList<ConversionJob>& jobs, const QList<DJIClip>& clips,
                     const WatchRecordingIdentity& identity, const QString& root,
                     const QUuid& watchEntryID);

} // namespace WatchIdentityRules
