#pragma once

#include "Core/FileStabilityGate.h"
#include "Core/RecordGroup.h"
#include "Watch/WatchFolderSettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The readiness rules: every piece has held still for the required polls,
// the last piece is a final one rather than one the camera filled to its
// split size, and nothing has changed for the quiet window. Pure functions
// of what they are given.
namespace WatchFolderReconciler {

// What the rules are told about one recording.
struct GroupObservation {
    RecordGroup group;
    // Per clip, in clip order, its samples oldest first.
    QList<QList<FileStabilityGate::Sample>> clipSamples;
    // The newest sampled size of the last piece; 0 without a sample.
    qint64 lastSegmentBytes = 0;
    // Seconds since the last change of any piece; 0 when none is recorded.
    double quietElapsed = 0;
    // The newest sampled size of every other piece, in clip order; 0 without a sample.
    QList<qint64> precedingSegmentBytes;
};

// What the rules are told about a recording, from the samples kept per video
// file path and the time of the recording's last change: the last piece is
// the clip with the highest index (the first of them on a tie). Nothing for
// a recording without clips.
std::optional<GroupObservation>
observe(const RecordGroup& group,
        const QHash<QString, QList<FileStabilityGate::Sample>>& sampleHistory,
        const std::optional<QDateTime>& lastChanged, const QDateTime& now);

// The recording when it is ready, else nothing. A recording whose earlier
// fingerprint is in the excluded set is held back however settled it is.
std::optional<RecordGroup> readyGroup(const GroupObservation& observation,
                                      const WatchFolderSettings& settings,
                                      const QSet<QString>& excluding);
// The ready recordings, in the order of the observations.
QList<RecordGroup> readyGroups(const QList<GroupObservation>& observations,
                               const WatchFolderSettings& settings, const QSet<QString>& excluding);

} // namespace WatchFolderReconciler
