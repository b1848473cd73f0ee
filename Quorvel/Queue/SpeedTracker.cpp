/*
 * Keeps a capped, time-stamped list of past join speeds, loads it from a JSON file once in the
 * constructor, and after each successful job appends a record and hands the whole list to a
 * background writer. The query methods fall back in the same order: recent records of the
 * requested format, then all records of that format, then every record, then a fixed default.
 * slowSpeedReason judges a target path by the system's volume facts, or by its mount-style path
 * when there are none.
 */
#include "Queue/SpeedTracker.h"

#include "Platform/AppStorage.h"
#include "Queue/QueueFileIO.h"
#include "Queue/SourceBytes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace {

// The list must not be empty, or this divides 0 by 0; every caller here checks for that first.
double meanMultiplier(const QList<ConversionSpeedRecord>& records) {
    double sum = 0.0;
    for (const ConversionSpeedRecord& r : records) {
        sum += r.speedMultiplier;
    }
    return sum / double(records.size());
}

// Where removable and network volumes are mounted, by their name: the
// counterparts of a "/Volumes/<name>" folder. None for any other path.
std::optional<QString> mountedVolumeName(const QString& path) {
    // cleanPath drops doubled and trailing slashes, so "/media/<user>/Card/DCIM/" splits as "",
    // "media", "<user>", "Card", "DCIM", and index 3 gives "Card".
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    // "", "media", "<user>", "<name>" / "", "run", "media", "<user>", "<name>" / "", "mnt",
    // "<name>"
    auto component = [&](int i) {
        // A path that stops early, such as "/mnt", yields an empty name rather than none.
        return i < parts.size() ? parts.at(i) : QString();
    };
    // An empty first part means the path began with a slash; relative paths never match.
    if (parts.size() >= 2 && parts.at(0).isEmpty()) {
        if (parts.at(1) == QLatin1String("media")) {
            return component(3);
        }
        if (parts.at(1) == QLatin1String("mnt")) {
            return component(2);
        }
        if (parts.size() >= 3 && parts.at(1) == QLatin1String("run") &&
            parts.at(2) == QLatin1String("media")) {
            return component(4);
        }
    }
    return std::nullopt;
}

// Falls back to LOGNAME when USER is unset or empty; both missing gives an empty name.
QString userName() {
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

} // namespace

// Created on the first call with the default storage folder and never deleted.
SpeedTracker& SpeedTracker::shared() {
    static SpeedTracker* instance = new SpeedTracker(std::nullopt);
    return *instance;
}

SpeedTracker::SpeedTracker(std::optional<QString> storageDirectory, QObject* parent)
    : QObject(parent) {
    const QString folder = storageDirectory ? *storageDirectory : AppStorage::directory();
    // Without a data home the folder would be a bare relative name: never
    // write into whatever the working folder happens to be.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        return; // the history lives in memory for this run
    }
    // Only a folder given by the caller is created here; the default one is left to AppStorage.
    if (storageDirectory) {
        QDir().mkpath(folder);
    } else {
        AppStorage::ensureDirectory();
    }
    // Set only once the folder is accepted; without it save() writes nothing.
    m_recordsFilePath = QDir(folder).filePath(QStringLiteral("speed_records.json"));

    BackgroundFileWriter::waitForWritesTo(*m_recordsFilePath);
    const auto bytes = QueueFileIO::readAll(*m_recordsFilePath);
    // A missing or unreadable file leaves the history empty.
    if (!bytes.ok()) {
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return;
    }
    // All or nothing: one non-object or malformed entry returns before m_records is assigned, so
    // nothing from the file is kept.
    QList<ConversionSpeedRecord> loaded;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject()) {
            return;
        }
        auto record = ConversionSpeedRecord::fromJson(value.toObject());
        if (!record.ok()) {
            return;
        }
        loaded.append(std::move(record).value());
    }
    // Not trimmed to maxRecords here; a longer file stays whole until the next recordConversion
    // trims it.
    m_records = std::move(loaded);
}

// The defaulted == compares every field, so the signal fires only on a real change, including to
// or from none.
void SpeedTracker::setCurrentSpeedWarning(const std::optional<SlowSpeedWarning>& warning) {
    if (m_currentSpeedWarning == warning) {
        return;
    }
    m_currentSpeedWarning = warning;
    emit currentSpeedWarningChanged();
}

void SpeedTracker::recordConversion(qint64 bytes, OutputContainer format, double elapsedSeconds,
                                    double mediaSeconds) {
    // Written so that NaN is refused as well.
    if (!(elapsedSeconds > 0.0) || !(mediaSeconds > 0.0) || !std::isfinite(elapsedSeconds) ||
        !std::isfinite(mediaSeconds)) {
        return;
    }
    // Footage seconds per wall-clock second: 600 s of footage joined in 40 s gives 15.
    const double multiplier = mediaSeconds / elapsedSeconds;
    // A tiny positive elapsed time can still push the quotient to infinity.
    if (!std::isfinite(multiplier)) {
        return;
    }
    // Whole seconds, as the file keeps it, so the history reads back unchanged.
    const QDateTime now =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::utc());
    m_records.append(ConversionSpeedRecord{now, bytes, elapsedSeconds, multiplier, format});
    // Records are appended at the end, so the front holds the oldest: with 51 records, the first
    // one is removed.
    if (m_records.size() > maxRecords) {
        m_records.remove(0, m_records.size() - maxRecords);
    }
    // Emitted before saving, so listeners see the new list even when there is no file to write.
    emit recordsChanged();
    save();
}

// Without a file path the history lives only in memory.
void SpeedTracker::save() {
    if (!m_recordsFilePath) {
        return;
    }
    QJsonArray array;
    for (const ConversionSpeedRecord& record : m_records) {
        array.append(record.toJson());
    }
    // The JSON is built on the calling thread; each submission is numbered by a per-tracker
    // counter that starts at 1.
    m_writer->submit(++m_saveCount, QJsonDocument(array).toJson(QJsonDocument::Indented),
                     *m_recordsFilePath, &QueueFileIO::writeAtomically);
}

void SpeedTracker::waitForSaves() {
    m_writer->waitForIdle();
}

QList<ConversionSpeedRecord> SpeedTracker::recentRecords(OutputContainer format) const {
    // Strictly newer than seven days before now; a record exactly on the cutoff is left out.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-recentWindowSeconds);
    QList<ConversionSpeedRecord> out;
    for (const ConversionSpeedRecord& r : m_records) {
        if (r.date > cutoff && r.outputFormat == format) {
            out.append(r);
        }
    }
    return out;
}

QList<ConversionSpeedRecord> SpeedTracker::recordsOf(OutputContainer format) const {
    QList<ConversionSpeedRecord> out;
    for (const ConversionSpeedRecord& r : m_records) {
        if (r.outputFormat == format) {
            out.append(r);
        }
    }
    return out;
}

// High confidence needs three recent records of the format. With only two recent ones and five
// older ones, all seven are averaged at medium. With records of other formats only, their mean is
// used, also medium. An empty history gives 15 at low.
std::pair<double, EstimateConfidence> SpeedTracker::expectedSpeed(OutputContainer format) const {
    const QList<ConversionSpeedRecord> recent = recentRecords(format);
    if (recent.size() >= 3) {
        return {meanMultiplier(recent), EstimateConfidence::high};
    }
    const QList<ConversionSpeedRecord> sameFormat = recordsOf(format);
    if (!sameFormat.isEmpty()) {
        return {meanMultiplier(sameFormat), EstimateConfidence::medium};
    }
    if (m_records.isEmpty()) {
        return {defaultSpeedMultiplier, EstimateConfidence::low};
    }
    return {meanMultiplier(m_records), EstimateConfidence::medium};
}

// Expected seconds are total footage seconds divided by the multiplier: 600 s at 15 gives 40 s.
ConversionEstimate SpeedTracker::estimate(const QList<DJIClip>& clips,
                                          OutputContainer format) const {
    const qint64 totalBytes = totalFileSize(clips);
    double totalDuration = 0.0;
    for (const DJIClip& clip : clips) {
        totalDuration += clip.duration().seconds();
    }
    auto [multiplier, confidence] = expectedSpeed(format);
    // A hand-edited history can hold anything; the estimate stays defined.
    if (!(multiplier > 0.0) || !std::isfinite(multiplier)) {
        multiplier = defaultSpeedMultiplier;
    }
    return ConversionEstimate{totalBytes,        totalDuration,
                              int(clips.size()), totalDuration / multiplier,
                              multiplier,        confidence};
}

// A pooled rate, not a mean of per-record rates: 1 GB in 10 s plus 1 GB in 30 s gives 2 GB / 40 s
// = 50 MB/s.
std::optional<double> SpeedTracker::throughput(const QList<ConversionSpeedRecord>& records) {
    qint64 bytes = 0;
    double seconds = 0.0;
    for (const ConversionSpeedRecord& r : records) {
        bytes = saturatingAdd(bytes, r.bytesProcessed);
        seconds += r.durationSeconds;
    }
    if (bytes < 1 || !(seconds > 0.0)) {
        return std::nullopt;
    }
    const double rate = double(bytes) / seconds;
    if (!std::isfinite(rate)) {
        return std::nullopt;
    }
    return rate;
}

// The recent records count only when there are at least three and they give a rate. After that
// come all records of the format, then every record, then 120 MiB/s.
double SpeedTracker::expectedBytesPerSecond(OutputContainer format) const {
    const QList<ConversionSpeedRecord> recent = recentRecords(format);
    if (recent.size() >= 3) {
        if (const auto rate = throughput(recent)) {
            return *rate;
        }
    }
    if (const auto rate = throughput(recordsOf(format))) {
        return *rate;
    }
    if (const auto rate = throughput(m_records)) {
        return *rate;
    }
    return defaultBytesPerSecond;
}

// Ignores the format, so records of every format are mixed.
double SpeedTracker::averageSpeedMultiplier() const {
    return m_records.isEmpty() ? defaultSpeedMultiplier : meanMultiplier(m_records);
}

SlowSpeedReason SpeedTracker::slowSpeedReason(const QString& path, const VolumeFactsSource& facts,
                                              const FileSystemTypeSource& fileSystemType) {
    const std::optional<VolumeFacts::Facts> volume = facts(path);
    if (!volume) {
        // The file is not there yet or the mount table is unreadable: judge by the path.
        const std::optional<QString> name = mountedVolumeName(path);
        if (!name) {
            return SlowSpeedReason::unknown;
        }
        return isNetworkVolume(*name, fileSystemType) ? SlowSpeedReason::networkStorage
                                                      : SlowSpeedReason::externalDrive;
    }
    // Network is checked before removable, so a volume that reports both counts as network
    // storage.
    if (volume->isNetwork) {
        return SlowSpeedReason::networkStorage;
    }
    if (volume->isRemovable) {
        return SlowSpeedReason::externalDrive;
    }
    // A volume mounted where desktops mount plugged-in disks is not the internal one.
    if (const auto name = mountedVolumeName(volume->mountRoot); name && !name->isEmpty()) {
        return SlowSpeedReason::externalDrive;
    }
    return SlowSpeedReason::unknown;
}

// Any hint found as a substring makes the name a share, whatever its case: "NAS_Backup" and
// "Shared" both match. Otherwise the file-system type is asked at each place the name could be
// mounted.
bool SpeedTracker::isNetworkVolume(const QString& name,
                                   const FileSystemTypeSource& fileSystemType) {
    const QString lower = name.toLower();
    for (const char* hint : {"smb", "nfs", "afp", "server", "nas", "share"}) {
        if (lower.contains(QLatin1String(hint))) {
            return true;
        }
    }
    if (name.isEmpty()) {
        return false;
    }
    const QString user = userName();
    QStringList mountPoints;
    // The per-user mount points are tried only when a user name is known; "/mnt/<name>" is always
    // tried.
    if (!user.isEmpty()) {
        mountPoints << QStringLiteral("/media/%1/%2").arg(user, name)
                    << QStringLiteral("/run/media/%1/%2").arg(user, name);
    }
    mountPoints << QStringLiteral("/mnt/") + name;
    for (const QString& mountPoint : mountPoints) {
        const std::optional<QString> type = fileSystemType(mountPoint);
        if (type && VolumeFacts::isNetworkFileSystem(*type)) {
            return true;
        }
    }
    return false;
}

// The type of the mount entry found for the path; none when no entry is found.
std::optional<QString> SpeedTracker::mountedFileSystemType(const QString& path) {
    const auto entry = VolumeFacts::mountFor(path);
    if (!entry) {
        return std::nullopt;
    }
    return entry->fileSystemType;
}
