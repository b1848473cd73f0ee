/*
 * Decides when a watched recording is ready to join, as pure functions over a snapshot. `observe`
 * turns a record group, the sample history kept per video path and the time of the last change
 * into a `GroupObservation`. `readyGroup` then applies its checks in a fixed order: every clip
 * stable, the last piece final, the quiet window elapsed, and the legacy fingerprint not excluded.
 * `readyGroups` runs that filter over a list. No state is kept between calls, so callers must pass
 * fresh samples on every poll.
 */
#include "Watch/WatchFolderReconciler.h"

#include "Watch/ProcessedGroupLedger.h"

#include <algorithm>

namespace WatchFolderReconciler {

namespace {

// The first clip's family picks the rule. Non-GoPro compares against `splitThreshold`; GoPro
// compares against a ratio of the smallest sampled earlier chapter, or against `goProSplitFloor`
// when there is none (a single-chapter recording included). Example: smallest 4,000,000,000 and
// ratio 0.94 give 3,760,000,000, so a last chapter of 3,900,000,000 is not final and one of
// 1,000,000,000 is.
bool lastPieceIsFinal(const GroupObservation& observation, const WatchFolderSettings& settings) {
    const DJIClip& first = observation.group.clips.first();
    if (first.family != DJIFilenameParser::CameraFamily::goPro) {
        return observation.lastSegmentBytes < settings.splitThreshold;
    }
    // Chapters never sampled (0 bytes) say nothing about the chapter size.
    std::optional<qint64> smallest;
    for (qint64 bytes : observation.precedingSegmentBytes) {
        if (bytes >= 1 && (!smallest || bytes < *smallest)) {
            smallest = bytes;
        }
    }
    if (!smallest) {
        return observation.lastSegmentBytes < settings.goProSplitFloor;
    }
    // Strict comparison, so a last chapter exactly at the ratio still counts as filled.
    return settings.goProFinalChapterRatio * double(*smallest) >
           double(observation.lastSegmentBytes);
}

} // namespace

std::optional<GroupObservation>
observe(const RecordGroup& group,
        const QHash<QString, QList<FileStabilityGate::Sample>>& sampleHistory,
        const std::optional<QDateTime>& lastChanged, const QDateTime& now) {
    if (group.clips.isEmpty()) {
        return std::nullopt;
    }
    GroupObservation observation;
    observation.group = group;
    qsizetype last = 0;
    for (qsizetype i = 0; i < group.clips.size(); ++i) {
        // A path with no history yields an empty sample list, which later sizes as 0.
        observation.clipSamples.append(sampleHistory.value(group.clips.at(i).videoFilePath));
        if (group.clips.at(i).index > group.clips.at(last).index) {
            last = i;
        }
    }
    auto newestSize = [&observation](qsizetype i) {
        const auto& samples = observation.clipSamples.at(i);
        return samples.isEmpty() ? qint64(0) : samples.last().size;
    };
    observation.lastSegmentBytes = newestSize(last);
    for (qsizetype i = 0; i < group.clips.size(); ++i) {
        if (i != last) {
            observation.precedingSegmentBytes.append(newestSize(i));
        }
    }
    // With no recorded change this stays 0, so under the default 45-second window such a group
    // never becomes ready. A change time later than `now` gives a negative value.
    observation.quietElapsed = lastChanged ? double(lastChanged->msecsTo(now)) / 1000.0 : 0.0;
    return observation;
}

std::optional<RecordGroup> readyGroup(const GroupObservation& observation,
                                      const WatchFolderSettings& settings,
                                      const QSet<QString>& excluding) {
    // Checks run cheapest-first and stop at the first failure.
    if (observation.group.clips.isEmpty()) {
        return std::nullopt;
    }
    for (const auto& samples : observation.clipSamples) {
        if (!FileStabilityGate::isStable(samples, settings.requiredStablePolls)) {
            return std::nullopt;
        }
    }
    if (!lastPieceIsFinal(observation, settings)) {
        return std::nullopt;
    }
    // Written so that a NaN on either side fails.
    if (!(settings.quietWindow <= observation.quietElapsed)) {
        return std::nullopt;
    }
    // The emptiness test skips computing the fingerprint when nothing is excluded.
    if (!excluding.isEmpty() &&
        excluding.contains(ProcessedGroupLedger::legacyFingerprint(observation.group.clips))) {
        return std::nullopt;
    }
    return observation.group;
}

QList<RecordGroup> readyGroups(const QList<GroupObservation>& observations,
                               const WatchFolderSettings& settings,
                               const QSet<QString>& excluding) {
    QList<RecordGroup> ready;
    for (const GroupObservation& observation : observations) {
        if (auto group = readyGroup(observation, settings, excluding)) {
            ready.append(std::move(*group));
        }
    }
    return ready;
}

} // namespace WatchFolderReconciler
