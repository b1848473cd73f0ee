#include "Discovery/DJIFolderReader.h"

#include "Core/LogText.h"
#include "Core/WorkerPools.h"
#include "Discovery/ScalarTextOrder.h"
#include "Media/StreamParameterGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace DJIFolderReader {

namespace {

const QString kChangedWhileReading = QStringLiteral("File changed while reading metadata");
const QString kInvalidDuration = QStringLiteral("Could not read a valid duration");
const QString kNotRegularFile =
    QStringLiteral("Not a regular file (a pipe or device named like a video)");

// A pipe or device is never handed to ffprobe: opening a pipe waits for a
// writer that may never come, and a device may never end. Folders and what
// cannot be read at all are left to the probe, which fails at once.
bool isPipeOrDevice(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ||
            S_ISSOCK(status.st_mode));
}

// Discovery waits on the file system and on ffprobe, either of which can hang
// on a dead card or network mount. A whole scan holds its thread for minutes,
// and the main window and every watch folder may scan at once, so scans get a
// pool of their own rather than the small one for single blocking steps: a
// stuck card must not hold up a join's probes or a verification.
QThreadPool& discoveryPool() {
    return WorkerPools::current(WorkerPools::Pool::discovery);
}

// Names of a listing whose bytes are not valid UTF-8: the listed (lossy)
// name -> the name shown with its bad bytes escaped. Such a name cannot be
// turned back into the bytes on disk, so its file can never be opened by it.
using UndecodableNames = QHash<QString, QString>;

// The direct entries of a folder, in the order the file system gives them,
// without hidden names; nothing when the folder cannot be read.
std::optional<QStringList> listFolder(const QString& folder,
                                      UndecodableNames* undecodable = nullptr) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                            ::closedir);
    if (!dir) {
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const QByteArray raw(entry->d_name);
        names.append(QFile::decodeName(raw));
        if (undecodable && !LogText::isValidUtf8(raw)) {
            undecodable->insert(names.last(), LogText::escapeBytes(raw));
        }
    }
    return names;
}

QString childPath(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

bool isVideoName(const QString& name) {
    const auto parsed = DJIFilenameParser::parse(name);
    return parsed && parsed->mediaKind == DJIFilenameParser::MediaKind::video;
}

const QSet<QString>& mediaExtensions() {
    static const QSet<QString> extensions{QStringLiteral("mp4"), QStringLiteral("mov"),
                                          QStringLiteral("srt"), QStringLiteral("lrf")};
    return extensions;
}

// Companion files by lower-cased stem: those of every media folder of the
// discovery, and those of each folder on its own.
struct CompanionMaps {
    QHash<QString, QString> shared;
    QHash<QString, QHash<QString, QString>> byFolder;

    void add(const QString& folder, const QString& stem, const QString& path) {
        shared.insert(stem, path);
        byFolder[folder].insert(stem, path);
    }
    // A video's own folder wins: with DJI_0001 in both 100MEDIA and 101MEDIA,
    // each recording keeps its own telemetry. Only a video whose folder has no
    // companion of that stem borrows one from another folder.
    std::optional<QString> find(const QString& folder, const QString& stem) const {
        const auto own = byFolder.constFind(folder);
        if (own != byFolder.cend()) {
            const auto hit = own->constFind(stem);
            if (hit != own->cend()) {
                return *hit;
            }
        }
        const auto hit = shared.constFind(stem);
        if (hit != shared.cend()) {
            return *hit;
        }
        return std::nullopt;
    }
};

struct VideoEntry {
    QString folder;
    QString path;
    DJIFilenameParser::Parsed parsed;
    std::optional<QString> badName; // why the file cannot be opened by its name
};

bool sameGeneration(const std::optional<WatchFileGeneration>& a,
                    const std::optional<WatchFileGeneration>& b) {
    return a == b;
}

// "1.000000" -> 1000000/1000000: the decimal text read exactly, no floating point.
MediaTime durationFromText(const QString& text) {
    static constexpr int kMaxFractionDigits = 6;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty() || fraction.size() > 18) {
        return {};
    }
    fraction =
        fraction.left(kMaxFractionDigits).leftJustified(kMaxFractionDigits, QLatin1Char('0'));
    for (const QChar c : whole + fraction) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return {};
        }
    }
    bool okWhole = false;
    bool okFraction = false;
    const qint64 seconds = whole.toLongLong(&okWhole);
    const qint64 micros = fraction.toLongLong(&okFraction);
    qint64 value = 0;
    if (!okWhole || !okFraction || __builtin_mul_overflow(seconds, qint64(1'000'000), &value) ||
        __builtin_add_overflow(value, micros, &value)) {
        return {};
    }
    return MediaTime{value, 1'000'000};
}

std::optional<QDateTime> creationDateFromText(const QString& text) {
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

// The folder a path resolves to, by device and inode; its clean path when
// that cannot be read.
QString folderKey(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        return QStringLiteral("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool isDirectory(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool containsMedia(const QString& folder) {
    const std::optional<QStringList> names = listFolder(folder);
    return names && std::any_of(names->cbegin(), names->cend(), isVideoName);
}

QStringList mediaFolders(const QString& root) {
    if (containsMedia(root)) {
        return {root};
    }
    QStringList parents;
    const QString dcim = childPath(root, QStringLiteral("DCIM"));
    if (isDirectory(dcim)) {
        parents.append(dcim);
    }
    parents.append(root);

    QStringList taken;
    QSet<QString> seen;
    for (const QString& parent : parents) {
        for (const QString& name : listFolder(parent).value_or(QStringList())) {
            const QString candidate = childPath(parent, name);
            if (!isDirectory(candidate) || !containsMedia(candidate)) {
                continue;
            }
            // A folder reached twice (a link to a sibling, as a card copied onto
            // a disk with links may have) is read once: the same videos under
            // two paths would otherwise become recordings of their own.
            const QString key = folderKey(candidate);
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            taken.append(candidate);
        }
    }
    if (taken.isEmpty()) {
        return {root};
    }
    std::stable_sort(taken.begin(), taken.end(), [](const QString& a, const QString& b) {
        return ScalarTextOrder::precedes(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return taken;
}

std::optional<WatchFileGeneration> fileGeneration(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    WatchFileGeneration generation;
    generation.sample = FileStabilityGate::sampleOf(status);
    generation.identifier =
        QStringLiteral("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
    return generation;
}

Result<ProbedMetadata, QString> probeMetadataBlocking(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    using StreamParameterGuard::GuardError;
    // One run serves both the duration and creation date (the format section)
    // and the stream facts, so a card costs one tool run per video.
    Result<QByteArray, GuardError> run =
        StreamParameterGuard::runFFprobe(StreamParameterGuard::probeArguments(path), name);
    if (!run.ok()) {
        return run.error().message();
    }
    const QByteArray& output = run.value();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(output, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return GuardError::malformedProbeOutput(name + QStringLiteral(": ") +
                                                parseError.errorString())
            .message();
    }
    const QJsonObject format = document.object().value(QStringLiteral("format")).toObject();
    ProbedMetadata metadata;
    // A missing or unreadable duration is an invalid time, which discovery
    // reports as such; only a failed run is an error of the probe.
    metadata.duration = durationFromText(format.value(QStringLiteral("duration")).toString());
    const QJsonValue created =
        format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("creation_time"));
    if (created.isString()) {
        metadata.creationDate = creationDateFromText(created.toString());
    }
    auto streams = StreamParameterGuard::streamInfoFromJson(output, name);
    if (streams.ok()) {
        metadata.streamInfo = std::move(streams).value();
    }
    return metadata;
}

// g++ 12 destroys temporaries that live across a co_await twice, so every
// future is made in a statement of its own before it is awaited.
QCoro::Task<Result<ProbedMetadata, QString>> probeMetadata(QString path, FFmpegWrapper* ffmpeg) {
    Q_UNUSED(ffmpeg);
    QFuture<Result<ProbedMetadata, QString>> probing =
        QtConcurrent::run(&discoveryPool(), [path] { return probeMetadataBlocking(path); });
    auto result = co_await probing;
    co_return result;
}

QCoro::Task<Result<StreamParameterGuard::SegmentStreamInfo, StreamParameterGuard::GuardError>>
probeStreamInfo(QString path, FFmpegWrapper* ffmpeg) {
    Q_UNUSED(ffmpeg);
    QFuture<Result<StreamParameterGuard::SegmentStreamInfo, StreamParameterGuard::GuardError>>
        probing = QtConcurrent::run(&discoveryPool(),
                                    [path] { return StreamParameterGuard::probe(path); });
    auto result = co_await probing;
    co_return result;
}

Discovery discoverBlocking(const QString& root, const MetadataProbe& metadataProbe) {
    Discovery result;
    QList<VideoEntry> videos;
    CompanionMaps telemetry;
    CompanionMaps proxies;

    for (const QString& folder : mediaFolders(root)) {
        UndecodableNames undecodable;
        for (const QString& name : listFolder(folder, &undecodable).value_or(QStringList())) {
            const auto parsed = DJIFilenameParser::parse(name);
            const auto shown = undecodable.constFind(name);
            if (!parsed) {
                if (mediaExtensions().contains(QFileInfo(name).suffix().toLower())) {
                    result.skippedNonDJI.append(shown == undecodable.cend() ? name : *shown);
                }
                continue;
            }
            const QString path = childPath(folder, name);
            std::optional<QString> badName;
            if (shown != undecodable.cend()) {
                badName = QStringLiteral("file name is not valid UTF-8: ") + *shown;
            }
            if (badName && (parsed->mediaKind == DJIFilenameParser::MediaKind::telemetry ||
                            parsed->mediaKind == DJIFilenameParser::MediaKind::proxy)) {
                // A companion that cannot be opened by the name we hold is not
                // paired; the error says why its recording lacks it.
                result.errors.append(ClipParseError{QUuid::createUuid(), path, *badName});
                continue;
            }
            switch (parsed->mediaKind) {
            case DJIFilenameParser::MediaKind::video:
                videos.append({folder, path, *parsed, badName});
                break;
            case DJIFilenameParser::MediaKind::telemetry:
                telemetry.add(folder, parsed->stem.toLower(), path);
                break;
            case DJIFilenameParser::MediaKind::proxy:
                proxies.add(folder, parsed->stem.toLower(), path);
                break;
            case DJIFilenameParser::MediaKind::other:
                break;
            }
        }
    }
    if (videos.isEmpty()) {
        result.groups = buildGroups({}, SizesByPath{});
        return result;
    }

    QList<DJIClip> clips;
    SizesByPath sizes;
    for (const VideoEntry& video : videos) {
        auto fail = [&](const QString& message) {
            result.errors.append(ClipParseError{QUuid::createUuid(), video.path, message});
        };
        auto retry = [&] {
            if (!result.retryPaths.contains(video.path)) {
                result.retryPaths.append(video.path);
            }
        };
        if (video.badName) {
            // No tool could open it by the name we hold; say why instead.
            fail(*video.badName);
            continue;
        }
        if (isPipeOrDevice(video.path)) {
            fail(kNotRegularFile);
            continue;
        }
        const std::optional<WatchFileGeneration> before = fileGeneration(video.path);
        Result<ProbedMetadata, QString> probed =
            metadataProbe ? metadataProbe(video.path) : probeMetadataBlocking(video.path);

        std::optional<QString> probeFailure;
        if (!probed.ok()) {
            probeFailure = probed.error();
        } else {
            const MediaTime& duration = probed.value().duration;
            if (!duration.isValid() || !(duration.seconds() > 0)) {
                probeFailure = kInvalidDuration;
            }
        }
        if (probeFailure) {
            fail(*probeFailure);
            if (!sameGeneration(before, fileGeneration(video.path))) {
                retry();
            }
            continue;
        }
        if (!before) {
            fail(kChangedWhileReading);
            retry();
            continue;
        }
        const std::optional<WatchFileGeneration> after = fileGeneration(video.path);
        if (!after || *after != *before) {
            fail(kChangedWhileReading);
            retry();
            continue;
        }

        const ProbedMetadata& metadata = probed.value();
        const QString stem = video.parsed.stem.toLower();
        DJIClip clip;
        clip.id = QUuid::createUuid();
        clip.videoFilePath = video.path;
        clip.srtFilePath = telemetry.find(video.folder, stem);
        clip.lrfFilePath = proxies.find(video.folder, stem);
        clip.index = video.parsed.index;
        clip.variantSuffix = video.parsed.variantSuffix;
        clip.filenameTimestamp = video.parsed.timestamp;
        clip.stem = video.parsed.stem;
        clip.family = video.parsed.family;
        clip.recordingNumber = video.parsed.recordingNumber;
        clip.creationDate = metadata.creationDate;
        clip.durationValue = metadata.duration.value;
        clip.durationTimescale = metadata.duration.timescale;
        clip.streamInfo = metadata.streamInfo;
        clip.recordedFileSize = before->sample.size;
        clips.append(clip);
        result.metadataGenerations.insert(video.path, *before);
        sizes.insert(video.path, before->sample.size);
    }
    result.groups = buildGroups(clips, sizes);
    return result;
}

QCoro::Task<Discovery> discover(QString root, FFmpegWrapper* ffmpeg, MetadataProbe metadataProbe) {
    Q_UNUSED(ffmpeg);
    QFuture<Discovery> scanning = QtConcurrent::run(
        &discoveryPool(), [root, metadataProbe] { return discoverBlocking(root, metadataProbe); });
    Discovery result = co_await scanning;
    co_return result;
}

} // namespace DJIFolderReader
