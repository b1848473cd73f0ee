/*
 * Implements the behaviour around a ConversionJob's stored fields. It records the lstat identity
 * of each source video and later reports the first one that changed. It turns stored bookmarks
 * back into folder URLs and derives the output file name, total duration and expected frame count
 * from the clips. It also converts the whole job to and from JSON.
 */
#include "Core/ConversionJob.h"

#include "Platform/Bookmark.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {

// The form a file URL gives back as its path, so capture and re-check agree.
QString sourceKey(const QString& path) {
    return QUrl::fromLocalFile(path).toLocalFile();
}

QString lastPathComponent(const QString& path) {
    return QFileInfo(path).fileName();
}

// Resolves a folder bookmark, renewing it in place when it went stale; a
// renewal that fails keeps the old bookmark.
std::optional<QString> resolveBookmark(QByteArray& data) {
    // A stale resolution still yields a path, which is returned whether or not renewal produced
    // new bytes.
    const auto resolution = Bookmark::resolve(data);
    if (!resolution) {
        return std::nullopt;
    }
    if (resolution->isStale) {
        const QByteArray renewed = Bookmark::createData(resolution->path);
        if (!renewed.isEmpty()) {
            data = renewed;
        }
    }
    return resolution->path;
}

QStringList readStrings(JsonReader& reader, const QString& key) {
    QStringList list;
    const QJsonArray array = reader.array(key);
    for (const QJsonValue& element : array) {
        // Reading stops at the first non-string after the reader is marked failed. The strings
        // before it stay in the list, but fromJson then discards the job.
        if (!element.isString()) {
            reader.fail(QStringLiteral("Expected strings in \"%1\"").arg(key));
            break;
        }
        list.append(element.toString());
    }
    return list;
}

} // namespace

SourceIdentity SourceIdentity::fromStatus(const struct stat& status) {
    return SourceIdentity{FileIdentity::fromStatus(status), FileStabilityGate::sampleOf(status)};
}

void ConversionJob::captureSourceIdentities() {
    QHash<QString, SourceIdentity> identities;
    for (DJIClip& clip : clips) {
        const QString key = sourceKey(clip.videoFilePath);
        struct stat status {};
        // Sources that are missing, unreadable or have an empty key are left out of the map, so
        // identifiesEverySource then reports false.
        if (key.isEmpty() ||
            !FileIdentity::lstatSucceeded(QFile::encodeName(key).constData(), status)) {
            continue;
        }
        const SourceIdentity identity = SourceIdentity::fromStatus(status);
        identities.insert(key, identity);
        // A size recorded earlier is kept; only an unset one is filled from this sample.
        if (!clip.recordedFileSize) {
            clip.recordedFileSize = identity.sample.size;
        }
    }
    // The map is replaced, not merged, so entries for paths no longer among the clips are dropped.
    sourceIdentities = identities;
}

void ConversionJob::recordSourceIdentity(const QString& videoPath, const SourceIdentity& identity) {
    const QString key = sourceKey(videoPath);
    if (!key.isEmpty()) {
        sourceIdentities.insert(key, identity);
    }
}

// Returns false for a job without clips, even though no clip lacks an identity.
bool ConversionJob::identifiesEverySource() const {
    return !clips.isEmpty() && std::all_of(clips.begin(), clips.end(), [this](const DJIClip& clip) {
        return sourceIdentities.contains(sourceKey(clip.videoFilePath));
    });
}

std::optional<QString> ConversionJob::firstChangedSource() const {
    for (const DJIClip& clip : clips) {
        const QString key = sourceKey(clip.videoFilePath);
        const auto recorded = sourceIdentities.constFind(key);
        const bool identified = recorded != sourceIdentities.cend();
        // A clip with no identity is checked by size alone, and only when the map is empty and the
        // clip has a recorded size; otherwise it is skipped.
        if (!identified && (!sourceIdentities.isEmpty() || !clip.recordedFileSize)) {
            continue; // nothing was recorded to compare with
        }
        struct stat status {};
        if (FileIdentity::lstatResult(QFile::encodeName(key).constData(), status) != 0) {
            // A vanished file counts as changed only for identified clips. Other lstat errors, and
            // a missing size-only clip, are skipped rather than reported.
            if (identified && (errno == ENOENT || errno == ENOTDIR)) {
                return lastPathComponent(key);
            }
            continue;
        }
        // For example, a clip recorded at 1 000 bytes with an empty map is reported when lstat now
        // gives 1 200.
        const bool changed = identified ? SourceIdentity::fromStatus(status) != *recorded
                                        : qint64(status.st_size) != *clip.recordedFileSize;
        if (changed) {
            return lastPathComponent(key);
        }
    }
    return std::nullopt;
}

QList<QUrl> ConversionJob::actualOutputURLs() const {
    QList<QUrl> urls;
    for (const QString& path : actualOutputPathStrings) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// Replaces the list, storing each URL's local path; this is the reverse of actualOutputURLs.
void ConversionJob::setActualOutputURLs(const QList<QUrl>& urls) {
    actualOutputPathStrings.clear();
    for (const QUrl& url : urls) {
        actualOutputPathStrings.append(url.toLocalFile());
    }
}

std::optional<QUrl> ConversionJob::resolvedSourceFolderURL() {
    if (!sourceBookmarkData) {
        return QUrl::fromLocalFile(sourceFolderPathString);
    }
    const auto path = resolveBookmark(*sourceBookmarkData);
    if (!path) {
        return std::nullopt;
    }
    // The resolved path replaces the stored one, so later reads of sourceFolderPathString follow
    // the bookmark.
    sourceFolderPathString = *path;
    return QUrl::fromLocalFile(*path);
}

std::optional<QUrl> ConversionJob::resolvedOutputFolderURL() {
    if (!outputBookmarkData) {
        // Without a bookmark, the folder is the destination's parent. Unlike the source variant,
        // no stored path is updated.
        return QUrl::fromLocalFile(QFileInfo(destinationPathString).path());
    }
    const auto path = resolveBookmark(*outputBookmarkData);
    if (!path) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(*path);
}

QString ConversionJob::outputFileName() const {
    const QString extension = ConversionSettings::containerExtension(settings.outputContainer);
    const QString name = lastPathComponent(destinationPathString);
    // Only the name is lowercased. With extension "mp4", the destination "Flight.MP4" is kept as
    // is. "Flight" falls back to outputFilename, or to folderName when that is empty, plus ".mp4".
    if (name.toLower().endsWith(QLatin1Char('.') + extension)) {
        return name;
    }
    const QString base = settings.outputFilename.isEmpty() ? folderName : settings.outputFilename;
    return base + QLatin1Char('.') + extension;
}

double ConversionJob::totalDuration() const {
    double seconds = 0;
    for (const DJIClip& clip : clips) {
        seconds += clip.duration().seconds();
    }
    return seconds;
}

std::optional<qint64> ConversionJob::expectedFrameCount() const {
    // No clips, or any clip without stream info or a positive frame rate, gives no count at all
    // rather than a partial one.
    if (clips.isEmpty()) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (const DJIClip& clip : clips) {
        if (!clip.streamInfo) {
            return std::nullopt;
        }
        // For example, 10.02 s at 29.97 frames per second is 300.2994 frames, counted as 300.
        const auto rate = clip.streamInfo->video.frameRate();
        // A missing, zero, negative or NaN rate fails this test, since any comparison with NaN is
        // false.
        if (!rate || !(*rate > 0)) {
            return std::nullopt;
        }
        // Halves away from zero: half a frame at the end still gets written.
        const double frames = std::round(clip.duration().seconds() * *rate);
        // A corrupt duration must not turn into an overflowing count.
        if (!std::isfinite(frames) || std::abs(frames) >= 9.0e18) {
            return std::nullopt;
        }
        // The 9.0e18 bound checked above lies below the qint64 maximum of about 9.22e18, so this
        // cast is defined. The running sum can still overflow across clips and is checked here.
        if (__builtin_add_overflow(total, qint64(frames), &total)) {
            return std::nullopt;
        }
    }
    return total;
}

QJsonObject ConversionJob::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), JsonForm::uuidText(id)},
        {QStringLiteral("folderName"), folderName},
        {QStringLiteral("sourceFolderPathString"), sourceFolderPathString},
        {QStringLiteral("clips"), JsonForm::recordArray(clips)},
        {QStringLiteral("settings"), settings.toJson()},
        {QStringLiteral("destinationPathString"), destinationPathString},
        {QStringLiteral("createdAt"), JsonForm::dateText(createdAt)},
        {QStringLiteral("status"), status.toJson()},
        {QStringLiteral("progress"), JsonForm::storableNumber(progress)},
        {QStringLiteral("verificationStatus"), verificationStatus.toJson()},
        {QStringLiteral("verificationProgress"), JsonForm::storableNumber(verificationProgress)},
        {QStringLiteral("actualOutputPathStrings"),
         QJsonArray::fromStringList(actualOutputPathStrings)},
    };
    // The fields written with insertIfPresent are exactly the ones fromJson reads with optional
    // readers; sourceIdentities is neither written nor read here.
    JsonForm::insertIfPresent(object, QStringLiteral("startedAt"), startedAt);
    JsonForm::insertIfPresent(object, QStringLiteral("sourceBookmarkData"), sourceBookmarkData);
    JsonForm::insertIfPresent(object, QStringLiteral("outputBookmarkData"), outputBookmarkData);
    JsonForm::insertIfPresent(object, QStringLiteral("watchIdentitySnapshot"),
                              watchIdentitySnapshot);
    JsonForm::insertIfPresent(object, QStringLiteral("watchAdmissionPending"),
                              watchAdmissionPending);
    JsonForm::insertIfPresent(object, QStringLiteral("watchAdmissionRequiresStart"),
                              watchAdmissionRequiresStart);
    JsonForm::insertIfPresent(object, QStringLiteral("watchAdmissionError"), watchAdmissionError);
    JsonForm::insertIfPresent(object, QStringLiteral("verificationResult"), verificationResult);
    JsonForm::insertIfPresent(object, QStringLiteral("sourceTargetResult"), sourceTargetResult);
    JsonForm::insertIfPresent(object, QStringLiteral("appliedTimecode"), appliedTimecode);
    return object;
}

Decoded<ConversionJob> ConversionJob::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    ConversionJob job;
    job.id = reader.uuid(QStringLiteral("id"));
    job.folderName = reader.string(QStringLiteral("folderName"));
    job.sourceFolderPathString = reader.string(QStringLiteral("sourceFolderPathString"));
    job.clips = reader.records<DJIClip>(QStringLiteral("clips"));
    job.settings = reader.record<ConversionSettings>(QStringLiteral("settings"));
    job.destinationPathString = reader.string(QStringLiteral("destinationPathString"));
    job.createdAt = reader.date(QStringLiteral("createdAt"));
    job.status = reader.record<JobStatus>(QStringLiteral("status"));
    job.progress = reader.number(QStringLiteral("progress"));
    job.startedAt = reader.optionalDate(QStringLiteral("startedAt"));
    job.sourceBookmarkData = reader.optionalBytes(QStringLiteral("sourceBookmarkData"));
    job.outputBookmarkData = reader.optionalBytes(QStringLiteral("outputBookmarkData"));
    job.watchIdentitySnapshot =
        reader.optionalRecord<WatchIdentitySnapshot>(QStringLiteral("watchIdentitySnapshot"));
    job.watchAdmissionPending = reader.optionalBoolean(QStringLiteral("watchAdmissionPending"));
    job.watchAdmissionRequiresStart =
        reader.optionalBoolean(QStringLiteral("watchAdmissionRequiresStart"));
    job.watchAdmissionError = reader.optionalString(QStringLiteral("watchAdmissionError"));
    job.verificationStatus =
        reader.record<VerificationStatus>(QStringLiteral("verificationStatus"));
    job.verificationResult =
        reader.optionalRecord<VerificationResult>(QStringLiteral("verificationResult"));
    job.sourceTargetResult =
        reader.optionalRecord<SourceTargetResult>(QStringLiteral("sourceTargetResult"));
    job.verificationProgress = reader.number(QStringLiteral("verificationProgress"));
    job.actualOutputPathStrings = readStrings(reader, QStringLiteral("actualOutputPathStrings"));
    job.appliedTimecode = reader.optionalString(QStringLiteral("appliedTimecode"));
    // Every field is read before this single check, which returns the reader's error in place of
    // the job.
    if (!reader.ok()) {
        return reader.error();
    }
    return job;
}
