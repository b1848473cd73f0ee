#pragma once

#include "Queue/BackgroundFileWriter.h"

#include "Core/ConversionSettings.h"
#include "Core/DJIClip.h"
#include "Platform/VolumeFacts.h"
#include "Queue/ConversionEstimate.h"
#include "Queue/ConversionSpeedRecord.h"
#include "Queue/SlowSpeedWarning.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Remembers how fast past joins ran ("speed_records.json", the newest 50)
// and turns that into the queue's expectations: a job's estimate before it
// starts, the byte rate assumed for pending jobs, the average speed a
// running join is judged against, and the likely reason of a slow join.
class SpeedTracker : public QObject {
    Q_OBJECT

public:
    using OutputContainer = ConversionSettings::OutputContainer;

    static constexpr int maxRecords = 50;
    static constexpr double defaultSpeedMultiplier = 15.0;
    static constexpr double defaultBytesPerSecond = 125'829'120.0; // 120 MiB/s
    static constexpr qint64 recentWindowSeconds = 604'800;         // 7 days

    // The process-wide history in the application's storage folder.
    static SpeedTracker& shared();

    // Loads the history from the folder (the application's own when none is
    // given); any fault in the file starts an empty history and leaves the
    // file as it is.
    explicit SpeedTracker(std::optional<QString> storageDirectory, QObject* parent = nullptr);

    const QList<ConversionSpeedRecord>& records() const { return m_records; }
    const std::optional<QString>& recordsFilePath() const { return m_recordsFilePath; }

    const std::optional<SlowSpeedWarning>& currentSpeedWarning() const {
        return m_currentSpeedWarning;
    }
    void setCurrentSpeedWarning(const std::optional<SlowSpeedWarning>& warning);

    // One successful job; ignored unless both durations are positive.
    void recordConversion(qint64 bytes, OutputContainer format, double elapsedSeconds,
                          double mediaSeconds);
    // Encodes the whole history and hands it to the writer thread; a failure
    // is ignored and the next save retries.
    void save();
    // Waits until every save handed on is on disk.
    void waitForSaves();

    ConversionEstimate estimate(const QList<DJIClip>& clips, OutputContainer format) const;
    std::pair<double, EstimateConfidence> expectedSpeed(OutputContainer format) const;
    double expectedBytesPerSecond(OutputContainer format) const;
    // Bytes per second over the records; none without bytes or seconds.
    static std::optional<double> throughput(const QList<ConversionSpeedRecord>& records);
    // The mean multiplier of every record, whatever its format; 15 without history.
    double averageSpeedMultiplier() const;

    // What the system knows of the volume behind a path; replaceable in tests.
    using VolumeFactsSource = std::function<std::optional<VolumeFacts::Facts>(const QString&)>;
    // The file-system type of the volume mounted at a path, if any.
    using FileSystemTypeSource = std::function<std::optional<QString>(const QString& path)>;

    // Why a join writing to the path may run slowly: network storage, an
    // external drive, or unknown.
    static SlowSpeedReason slowSpeedReason(
        const QString& path, const VolumeFactsSource& facts = &VolumeFacts::factsFor,
        const FileSystemTypeSource& fileSystemType = &SpeedTracker::mountedFileSystemType);
    // A volume name that sounds like a share, or whose mount is a network file system.
    static bool isNetworkVolume(const QString& name, const FileSystemTypeSource& fileSystemType =
                                                         &SpeedTracker::mountedFileSystemType);
    static std::optional<QString> mountedFileSystemType(const QString& path);

signals:
    void recordsChanged();
    void currentSpeedWarningChanged();

private:
    QList<ConversionSpeedRecord> recentRecords(OutputContainer format) const;
    QList<ConversionSpeedRecord> recordsOf(OutputContainer format) const;

    QList<ConversionSpeedRecord> m_records;
    quint64 m_saveCount = 0;
    std::optional<SlowSpeedWarning> m_currentSpeedWarning;
    std::optional<QString> m_recordsFilePath;
    // Last: destroyed first, once the last save is on disk.
    std::unique_ptr<BackgroundFileWriter> m_writer = std::make_unique<BackgroundFileWriter>();
};
