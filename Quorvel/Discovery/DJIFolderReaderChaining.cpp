/*
 * Reduces each clip to a SegmentMeta, buckets the segments by family, variant suffix and recording
 * number, sorts each bucket and links neighbours into chains. DJI pieces link by a size floor,
 * consecutive indexes and a creation-date gap; GoPro chapters link by consecutive indexes and a
 * start timecode that continues the previous chapter. The chains are sorted by their first segment
 * and become RecordGroups numbered from 1. Each GoPro group also gets a completeness verdict, from
 * how many chains share its key and whether any of them starts at chapter 1.
 */
#include "Discovery/DJIFolderReader.h"

#include "Core/TimecodeFormatter.h"
#include "Discovery/ScalarTextOrder.h"
#include "Media/StreamParameterGuard.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace DJIFolderReader {

namespace {

// The fixed tuning of real cards: a DJI piece must be close to the largest
// piece of the card (or at least ~3 GB) to have been cut for size, the next
// piece starts within the previous one's length plus slack, and GoPro chapters
// continue their timecode to the millisecond.
constexpr std::int64_t kMinimumFullSize = 3'000'000'000;
// A previous piece must reach 93% of the largest size: with a largest piece of 4,000,000,000 bytes
// the floor is 3,720,000,000.
constexpr double kSizeRatio = 0.93;
// Seconds of slack added to the previous piece's length when checking the gap between creation
// dates.
constexpr double kGapTolerance = 12.0;
// Seconds; a GoPro chapter's start may differ from the expected start by at most one millisecond.
constexpr double kTimecodeTolerance = 0.001;

// A stable merge sort that only ever asks "does b go before a?". The segment
// order is not a strict weak order (dates decide between dated pieces, indexes
// between the others), which std::sort and std::stable_sort may not survive;
// a merge only needs the answer to each question it asks.
template <typename T, typename Precedes> void stableSort(QList<T>& items, Precedes precedes) {
    const qsizetype count = items.size();
    if (count < 2) {
        return;
    }
    QList<T> buffer(count);
    // Bottom-up passes over runs of width 1, 2, 4 and so on. Each pass writes every index into
    // buffer before the swap, so what buffer held before is never read again.
    for (qsizetype width = 1; width < count; width *= 2) {
        for (qsizetype low = 0; low < count; low += 2 * width) {
            const qsizetype middle = std::min(low + width, count);
            const qsizetype high = std::min(low + 2 * width, count);
            qsizetype left = low;
            qsizetype right = middle;
            qsizetype out = low;
            while (left < middle && right < high) {
                // Only a strictly preceding right item goes first; on ties the left item is taken,
                // which keeps equal items in input order.
                if (precedes(items[right], items[left])) {
                    buffer[out++] = std::move(items[right++]);
                } else {
                    buffer[out++] = std::move(items[left++]);
                }
            }
            while (left < middle) {
                buffer[out++] = std::move(items[left++]);
            }
            while (right < high) {
                buffer[out++] = std::move(items[right++]);
            }
        }
        items.swap(buffer);
    }
}

// A start timecode as seconds: frames counted at the nominal (rounded) rate,
// divided by the real rate, so 00:00:01:00 at 29.97 is 1.001 s. Components that
// overflow the frame count give no value rather than a wrong one.
std::optional<double> startTimecodeSeconds(const DJIClip& clip) {
    if (!clip.streamInfo || !clip.streamInfo->startTimecode) {
        return std::nullopt;
    }
    const std::optional<double> rate = clip.streamInfo->video.frameRate();
    // Rejects a missing, zero, negative, infinite or absurdly large rate before it is rounded to
    // an integer below.
    if (!rate || !(*rate > 0) || !std::isfinite(*rate) || *rate > 1e12) {
        return std::nullopt;
    }
    const auto parts =
        TimecodeFormatter::timecodeComponents(*clip.streamInfo->startTimecode, *rate);
    if (!parts) {
        return std::nullopt;
    }
    // Frames per second are counted at the rounded rate (29.97 gives 30), so 00:00:01:00 is 30
    // frames, and 30 / 29.97 gives 1.001 s.
    const std::int64_t nominal = std::llround(*rate);
    std::int64_t total = 0;
    const std::int64_t terms[][2] = {
        {parts->hours, 3600}, {parts->minutes, 60}, {parts->seconds, 1}};
    // Each component is multiplied by its seconds and by the nominal rate, then added, with every
    // step checked for overflow.
    for (const auto& term : terms) {
        std::int64_t scaled = 0;
        if (__builtin_mul_overflow(term[0], term[1], &scaled) ||
            __builtin_mul_overflow(scaled, nominal, &scaled) ||
            __builtin_add_overflow(total, scaled, &total)) {
            return std::nullopt;
        }
    }
    // Frames are added last, as a plain count at the nominal rate.
    if (__builtin_add_overflow(total, parts->frames, &total)) {
        return std::nullopt;
    }
    return double(total) / *rate;
}

// The floor is the larger of the largest piece times the ratio (truncated) and minimumFullSize. A
// largest piece of 2,000,000,000 gives 1,860,000,000, so the floor becomes 3,000,000,000 and no
// DJI piece below that size links.
std::int64_t sizeFloor(const QList<SegmentMeta>& segments, std::int64_t minimumFullSize,
                       double sizeRatio) {
    std::int64_t largest = 0;
    for (const SegmentMeta& segment : segments) {
        largest = std::max(largest, segment.sizeBytes);
    }
    const double scaled = std::trunc(double(largest) * sizeRatio);
    // 2^63 as a double; anything at or beyond it (or not a number) cannot be
    // converted, and then the floor is as high as it can be.
    constexpr double kLimit = 9223372036854775808.0;
    std::int64_t floor = std::numeric_limits<std::int64_t>::max();
    // A NaN product (for example from a NaN ratio) leaves only minimumFullSize.
    if (std::isnan(scaled)) {
        floor = minimumFullSize;
    } else if (scaled < kLimit && scaled > -kLimit) {
        floor = std::int64_t(scaled);
    } else if (scaled <= -kLimit) {
        floor = std::numeric_limits<std::int64_t>::min();
    }
    return std::max(floor, minimumFullSize);
}

bool streamsCompatible(const SegmentMeta& previous, const SegmentMeta& next) {
    // Missing stream facts on either side never block a link; only two known, mismatching streams
    // do.
    if (!previous.streamInfo || !next.streamInfo) {
        return true;
    }
    return !StreamParameterGuard::firstMismatch({*previous.streamInfo, *next.streamInfo});
}

bool djiLinks(const SegmentMeta& previous, const SegmentMeta& next, std::int64_t floor,
              double gapTolerance) {
    // The previous piece must have reached the floor. The pair must share a suffix, have indexes n
    // and n+1, have compatible streams, and both carry a creation date.
    if (previous.sizeBytes < floor || previous.variantSuffix != next.variantSuffix ||
        next.index != previous.index + 1 || !streamsCompatible(previous, next) ||
        !previous.creationDate || !next.creationDate) {
        return false;
    }
    // A previous piece created at 10:00:00 and 300 s long links to one created at 10:05:05, since
    // 305 ≤ 312. A next piece dated at or before the previous one never links.
    const double gap = double(previous.creationDate->msecsTo(*next.creationDate)) / 1000.0;
    return gap > 0 && gap <= previous.containerSeconds + gapTolerance;
}

bool goProLinks(const SegmentMeta& previous, const SegmentMeta& next, double timecodeTolerance) {
    if (!previous.recordingNumber || !next.recordingNumber ||
        *previous.recordingNumber != *next.recordingNumber || next.index != previous.index + 1 ||
        !streamsCompatible(previous, next) || !previous.startTimecodeSeconds ||
        !next.startTimecodeSeconds) {
        return false;
    }
    // A chapter starting at 0.0 s that lasts 600.0 s expects the next start at 600.0; a next start
    // of 600.0005 drifts 0.0005 and links.
    const double drift = std::fabs(*next.startTimecodeSeconds - *previous.startTimecodeSeconds -
                                   previous.containerSeconds);
    return drift <= timecodeTolerance;
}

bool links(const SegmentMeta& previous, const SegmentMeta& next, std::int64_t floor,
           double gapTolerance, double timecodeTolerance) {
    if (previous.family != next.family) {
        return false;
    }
    // Every family other than GoPro goes through the DJI rules.
    if (next.family == DJIFilenameParser::CameraFamily::goPro) {
        return goProLinks(previous, next, timecodeTolerance);
    }
    return djiLinks(previous, next, floor, gapTolerance);
}

} // namespace

SegmentMeta segment(const DJIClip& clip, const std::optional<SizesByPath>& sizesByPath) {
    SegmentMeta meta;
    meta.id = clip.id;
    meta.variantSuffix = clip.variantSuffix;
    meta.creationDate = clip.creationDate;
    meta.streamInfo = clip.streamInfo;
    meta.index = clip.index;
    meta.stem = clip.stem;
    meta.family = clip.family;
    meta.recordingNumber = clip.recordingNumber;
    // A zero timescale gives a length of 0 instead of dividing by zero.
    meta.containerSeconds = clip.durationTimescale == 0
                                ? 0.0
                                : double(clip.durationValue) / double(clip.durationTimescale);
    // With a size map the file is not read; a missing path counts 0 bytes and so falls below any
    // positive floor.
    if (sizesByPath) {
        meta.sizeBytes = sizesByPath->value(clip.videoFilePath, 0);
    } else {
        meta.sizeBytes = clip.fileSize();
    }
    meta.startTimecodeSeconds = startTimecodeSeconds(clip);
    return meta;
}

QString recordingKey(const SegmentMeta& segment) {
    // A missing recording number or suffix leaves its field empty, so such segments still share a
    // key with each other.
    const QString number =
        segment.recordingNumber ? QString::number(*segment.recordingNumber) : QString();
    return DJIFilenameParser::cameraFamilyText(segment.family) + QLatin1Char('|') +
           segment.variantSuffix.value_or(QString()) + QLatin1Char('|') + number;
}

QHash<QString, QList<SegmentMeta>> bucketByRecordingKey(const QList<SegmentMeta>& segments) {
    QHash<QString, QList<SegmentMeta>> buckets;
    for (const SegmentMeta& segment : segments) {
        // Each key's list keeps the input order of its segments.
        buckets[recordingKey(segment)].append(segment);
    }
    return buckets;
}

bool segmentPrecedes(const SegmentMeta& a, const SegmentMeta& b) {
    // Dates decide only when both segments have one and they differ; otherwise the index decides,
    // then the stem.
    if (a.creationDate && b.creationDate && *a.creationDate != *b.creationDate) {
        return *a.creationDate < *b.creationDate;
    }
    if (a.index != b.index) {
        return a.index < b.index;
    }
    return ScalarTextOrder::precedes(a.stem, b.stem);
}

bool chainPrecedes(const Chain& a, const Chain& b) {
    // An empty chain never precedes, so it stays where the stable sort found it.
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    return segmentPrecedes(a.first(), b.first());
}

QList<Chain> chainSegments(const QList<SegmentMeta>& segments, std::int64_t minimumFullSize,
                           double sizeRatio, double gapTolerance, double timecodeTolerance) {
    if (segments.isEmpty()) {
        return {};
    }
    // The floor is taken over all segments of every bucket, not per bucket.
    const std::int64_t floor = sizeFloor(segments, minimumFullSize, sizeRatio);
    const QHash<QString, QList<SegmentMeta>> buckets = bucketByRecordingKey(segments);
    QStringList keys = buckets.keys();
    // Keys are sorted so that the chain order before the final sort does not depend on hash order.
    std::sort(keys.begin(), keys.end(), ScalarTextOrder::precedes);

    QList<Chain> chains;
    for (const QString& key : keys) {
        QList<SegmentMeta> bucket = buckets.value(key);
        stableSort(bucket, segmentPrecedes);
        // Every bucket holds at least one segment, because a key exists only once a segment was
        // appended to it.
        Chain current{bucket.first()};
        for (qsizetype i = 1; i < bucket.size(); ++i) {
            // Each segment is tested against the last one linked, not against the chain's first.
            if (links(current.last(), bucket[i], floor, gapTolerance, timecodeTolerance)) {
                current.append(bucket[i]);
            } else {
                chains.append(current);
                current = Chain{bucket[i]};
            }
        }
        chains.append(current);
    }
    // Stable, so chains whose first segments tie keep their key order.
    stableSort(chains, chainPrecedes);
    return chains;
}

RecordGroup::Completeness completeness(const Chain& chain, const QHash<QString, int>& keyCounts,
                                       const QHash<QString, bool>& chapterOneSeen) {
    // Only GoPro chains are judged; every other chain, and an empty one, counts as complete.
    if (chain.isEmpty() || chain.first().family != DJIFilenameParser::CameraFamily::goPro) {
        return RecordGroup::Completeness::complete;
    }
    const QString key = recordingKey(chain.first());
    // Two or more chains share a recording. A chain starting at chapter 1 exists, so the split is
    // a gap; otherwise the first chapter is missing.
    if (keyCounts.value(key, 0) >= 2) {
        return chapterOneSeen.value(key, false) ? RecordGroup::Completeness::chapterGap
                                                : RecordGroup::Completeness::missingFirstChapter;
    }
    // A lone chain starting at chapter 3 lacks its first chapter; one starting at chapter 1 is
    // complete.
    return chain.first().index > 1 ? RecordGroup::Completeness::missingFirstChapter
                                   : RecordGroup::Completeness::complete;
}

QList<RecordGroup> buildGroups(const QList<DJIClip>& clips,
                               const std::optional<SizesByPath>& sizesByPath) {
    if (clips.isEmpty()) {
        return {};
    }
    QList<SegmentMeta> segments;
    QHash<QUuid, const DJIClip*> clipsById;
    for (const DJIClip& clip : clips) {
        segments.append(segment(clip, sizesByPath));
        clipsById.insert(clip.id, &clip);
    }
    const QList<Chain> chains =
        chainSegments(segments, kMinimumFullSize, kSizeRatio, kGapTolerance, kTimecodeTolerance);

    // Counts are taken over the finished chains, since completeness needs every chain of a key.
    QHash<QString, int> keyCounts;
    QHash<QString, bool> chapterOneSeen;
    for (const Chain& chain : chains) {
        const QString key = recordingKey(chain.first());
        keyCounts[key] += 1;
        if (chain.first().index == 1) {
            chapterOneSeen[key] = true;
        }
    }

    QList<RecordGroup> groups;
    for (qsizetype i = 0; i < chains.size(); ++i) {
        RecordGroup group;
        for (const SegmentMeta& meta : chains[i]) {
            // Segments are mapped back to the full clips by id, so each group holds copies of the
            // caller's clips in chain order.
            if (const DJIClip* clip = clipsById.value(meta.id, nullptr)) {
                group.clips.append(*clip);
            }
        }
        // Groups are numbered from 1 in the sorted chain order.
        group.groupIndex = i + 1;
        // A chain with one clip, or none, counts as single.
        group.groupType =
            group.clips.size() < 2 ? RecordGroup::GroupType::single : RecordGroup::GroupType::split;
        if (!group.clips.isEmpty()) {
            group.variantSuffix = group.clips.first().variantSuffix;
        }
        group.completeness = completeness(chains[i], keyCounts, chapterOneSeen);
        groups.append(group);
    }
    return groups;
}

// Adds the clip counts of every group; an empty list gives 0.
std::int64_t totalClipCount(const QList<RecordGroup>& groups) {
    std::int64_t total = 0;
    for (const RecordGroup& group : groups) {
        total += group.clips.size();
    }
    return total;
}

} // namespace DJIFolderReader
