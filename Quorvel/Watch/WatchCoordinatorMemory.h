#pragma once

#include "Core/FileStabilityGate.h"
#include "Core/RecordGroup.h"
#include "Discovery/WatchFileGeneration.h"
#include "Watch/WatchFolderReconciler.h"
#include "Watch/WatchFolderSettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The plain computations of a coordinator's memory of its folder: how a
// recording is keyed, how a listed file is named against the root, how a
// recording is observed for the readiness rules and which status a pass ends
// with. No timers, no files.
namespace WatchCoordinatorMemory {

// A camera recording as a name-only listing can tell it apart.
struct MembershipKey {
    QString family; // "goPro" or "dji"
    std::optional<QString> variant;
    std::optional<qint64> recording;
    bool operator==(const MembershipKey&) const = default;
};

inline size_t qHash(const MembershipKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.family, key.variant.has_value(), key.variant.value_or(QString()),
                      key.recording.has_value(), key.recording.value_or(0));
}

using Buckets = QHash<MembershipKey, QSet<QString>>;

// One name-only listing of the watched folder.
struct MembershipSnapshot {
    Buckets buckets;
    // The forms of the root's path under which files were listed: its own,
    // its resolved one, then any other met.
    QStringList rootPaths;
    bool operator==(const MembershipSnapshot&) const = default;
};

using SampleHistory = QHash<QString, QList<FileStabilityGate::Sample>>;
using Generations = QHash<QString, WatchFileGeneration>;

constexpr int sampleHistoryCap = 15;

// The path every per-file map is keyed by: the clip's path made clean.
QString clipPath(const DJIClip& clip);
// Per clip, the UTF-8 byte length of its path, ":" and the path, joined.
QString groupKey(const QList<DJIClip>& clips);
QStringList groupKeys(const QList<RecordGroup>& groups);
// The key of a recording, from its first clip; nothing without clips.
std::optional<MembershipKey> membershipKey(const RecordGroup& group);
// A file's path relative to the first root form that holds it, else whole.
QString relativePath(const QString& path, const QStringList& rootPaths);
// Buckets the listed camera videos; files not named as camera videos are left out.
MembershipSnapshot buildSnapshot(const QString& root, const QStringList& listedFiles);
// Appends a sample, keeping the newest fifteen.
void appendSample(QList<FileStabilityGate::Sample>& history, const FileStabilityGate::Sample& s);

// What the readiness rules are told about one recording; nothing without clips.
std::optional<WatchFolderReconciler::GroupObservation>
observeGroup(const RecordGroup& group, const SampleHistory& samples,
             const QHash<QString, QDateTime>& groupLastChanged, const QDateTime& now);

// True when at least one file's newest `requiredPolls` samples are equal.
bool hasStableSamples(const SampleHistory& samples, qint64 requiredPolls);

// The inputs of the status a refresh pass ends with, in the order they count.
struct EndOfPass {
    bool pendingRefresh = false;
    bool hasRetryDeadline = false;
    int budgetTokensHeld = 0;
    bool isDiscovering = false;
    bool outputUnavailable = false;
    int sessionEnqueuedCount = 0;
    bool watching = false;
    int settlingCount = 0;
};
enum class EndStatusKind { discoveryStalled, outputUnavailable, queued, idle, watching };
EndStatusKind endOfPassStatus(const EndOfPass& pass);

} // namespace WatchCoordinatorMemory
