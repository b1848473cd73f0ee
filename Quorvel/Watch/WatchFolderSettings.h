#pragma once

#include "Core/JsonReader.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The tuning of one watched folder. Stored inside its entry; every key reads
// leniently (missing or null takes the default) but a value of the wrong
// type fails the whole entry.
struct WatchFolderSettings {
    // Set while the folder's coordinator runs; the user's switch is the
    // entry's own `enabled`.
    bool enabled = false;
    // How many newest samples of every piece must be identical.
    qint64 requiredStablePolls = 3;
    // Seconds without a change before a recording counts as settled.
    double quietWindow = 45.0;
    // Non-GoPro recordings: the last piece must be smaller than this.
    qint64 splitThreshold = 3'900'000'000;
    // Seconds between polls; also the wait before a timed-out discovery is retried.
    double pollInterval = 0.75;
    // Seconds one discovery or membership read may take.
    double discoverTimeout = 90.0;
    // GoPro without a known earlier chapter size: the last chapter must be smaller.
    qint64 goProSplitFloor = 9'500'000'000;
    // GoPro with earlier chapters: the last must be below this ratio of the smallest.
    double goProFinalChapterRatio = 0.94;

    static const WatchFolderSettings& defaults();

    QJsonObject toJson() const;
    static Decoded<WatchFolderSettings> fromJson(const QJsonObject& object);

    bool operator==(const WatchFolderSettings&) const = default;
};

// What an earlier version tracked per recording, kept only in
// "watch_group_states.json", which nothing writes any more.
enum class WatchGroupState {
    discovered,
    settling,
    grouped,
    ready,
    joining,
    verifyingMetadata,
    done,
    failed,
};

namespace WatchGroupStates {

const QList<WatchGroupState>& allCases();
QString text(WatchGroupState state);
std::optional<WatchGroupState> fromText(const QString& text);
// The file's map from earlier fingerprints to states; empty when the file is
// missing, unreadable, or holds one value that is not a state.
QHash<QString, WatchGroupState> decode(const QByteArray& json);
QHash<QString, WatchGroupState> read(const QString& path);

} // namespace WatchGroupStates

inline size_t qHash(WatchGroupState state, size_t seed = 0) noexcept {
    return ::qHash(int(state), seed);
}
