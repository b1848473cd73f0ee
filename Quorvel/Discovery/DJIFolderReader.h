#pragma once

#include "Core/ClipParseError.h"
#include "Core/DJIClip.h"
#include "Core/DJIFilenameParser.h"
#include "Core/MediaTime.h"
#include "Core/RecordGroup.h"
#include "Core/Result.h"
#include "Core/SegmentStreamInfo.h"
#include "Discovery/WatchFileGeneration.h"
#include "Media/StreamParameterGuard.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

class FFmpegWrapper;

// Turns a folder of camera files (a card's root, its DCIM folder, a camera
// folder, or copied files) into recordings. It only reads: nothing is
// written, moved or deleted, and nothing is kept between calls.
namespace DJIFolderReader {

// What one discovery found.
struct Discovery {
    QList<RecordGroup> groups;
    // One per video that did not become a clip, in reading order; a companion
    // whose name is not valid UTF-8 has one too, from when it was listed.
    QList<ClipParseError> errors;
    QStringList skippedNonDJI; // media-looking names that fit no camera scheme
    QHash<QString, WatchFileGeneration> metadataGenerations; // video path -> generation while read
    QStringList retryPaths; // videos that changed (or could not be sampled) while read
};

// What reading one video gives.
struct ProbedMetadata {
    MediaTime duration;
    std::optional<QDateTime> creationDate;
    std::optional<StreamParameterGuard::SegmentStreamInfo> streamInfo;
};

// Reads one video. Called on the discovery's worker thread and may block it;
// an error is the reader's own description of why the duration is unknown.
using MetadataProbe = std::function<Result<ProbedMetadata, QString>(const QString& path)>;

// ---- Discovery -------------------------------------------------------------

// Scans the folder on a background thread; never fails (an unreadable root
// gives an empty result). The tool runner is accepted for the callers' sake;
// the probes locate ffprobe themselves. A metadata probe, when given, replaces
// probeMetadata for every video.
QCoro::Task<Discovery> discover(QString root, FFmpegWrapper* ffmpeg,
                                MetadataProbe metadataProbe = {});
// The same scan on the calling thread, which it blocks for one ffprobe per video.
Discovery discoverBlocking(const QString& root, const MetadataProbe& metadataProbe = {});

// The folders to scan below a root: the root itself when it directly holds a
// camera video, else its media subfolders and those of its DCIM folder (one
// level only), else the root alone. Never empty.
QStringList mediaFolders(const QString& root);
// True when the folder directly holds an entry named like a camera video.
bool containsMedia(const QString& folder);
// True when the entry is a folder (symbolic links are followed).
bool isDirectory(const QString& path);
// Size, modification date and identity of the item itself (a final link is not
// followed); nothing when it cannot be read.
std::optional<WatchFileGeneration> fileGeneration(const QString& path);

// Duration, embedded creation date and stream facts from one ffprobe run.
// Fails only when the duration cannot be read; stream facts are optional.
QCoro::Task<Result<ProbedMetadata, QString>> probeMetadata(QString path, FFmpegWrapper* ffmpeg);
Result<ProbedMetadata, QString> probeMetadataBlocking(const QString& path);
// The stream facts alone, from the stream probe.
QCoro::Task<Result<StreamParameterGuard::SegmentStreamInfo, StreamParameterGuard::GuardError>>
probeStreamInfo(QString path, FFmpegWrapper* ffmpeg);

// ---- Chaining --------------------------------------------------------------

// One clip reduced to what chaining needs.
struct SegmentMeta {
    QUuid id;
    std::optional<QString> variantSuffix;
    std::optional<QDateTime> creationDate;
    double containerSeconds = 0;
    std::int64_t sizeBytes = 0;
    std::optional<StreamParameterGuard::SegmentStreamInfo> streamInfo;
    std::int64_t index = 0;
    QString stem;
    DJIFilenameParser::CameraFamily family = DJIFilenameParser::CameraFamily::dji;
    std::optional<std::int64_t> recordingNumber;
    std::optional<double> startTimecodeSeconds;
};

using Chain = QList<SegmentMeta>;
using SizesByPath = QHash<QString, std::int64_t>;

// Chains the clips into recordings, numbered from 1 in recording order. With
// a size map the files are not touched (a path missing from it counts 0 bytes).
QList<RecordGroup> buildGroups(const QList<DJIClip>& clips,
                               const std::optional<SizesByPath>& sizesByPath = std::nullopt);
SegmentMeta segment(const DJIClip& clip, const std::optional<SizesByPath>& sizesByPath);

QList<Chain> chainSegments(const QList<SegmentMeta>& segments, std::int64_t minimumFullSize,
                           double sizeRatio, double gapTolerance, double timecodeTolerance);
// "family|suffix|recording number"
QString recordingKey(const SegmentMeta& segment);
QHash<QString, QList<SegmentMeta>> bucketByRecordingKey(const QList<SegmentMeta>& segments);
bool segmentPrecedes(const SegmentMeta& a, const SegmentMeta& b);
bool chainPrecedes(const Chain& a, const Chain& b);
RecordGroup::Completeness completeness(const Chain& chain, const QHash<QString, int>& keyCounts,
                                       const QHash<QString, bool>& chapterOneSeen);
std::int64_t totalClipCount(const QList<RecordGroup>& groups);

} // namespace DJIFolderReader
