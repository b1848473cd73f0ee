#pragma once

#include "Core/ConversionJob.h"
#include "Core/ProgressMetrics.h"
#include "Queue/ConversionEstimate.h"
#include "Queue/FreeSpacePreflight.h"
#include "Queue/QueueFileIO.h"
#include "Queue/QueueRecoveryState.h"
#include "Queue/SecurityScopedAccessResult.h"
#include "Queue/SlowSpeedWarning.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <optional>

class SpeedTracker;

// How a completed job's verification ended, for the queue's footer counts.
enum class VerificationOutcome {
    passed,  // verified, or a warning
    pending, // not verified yet, or verifying
    failed,
};

// The job queue: the list of jobs, kept in "queue.json" so that it survives
// quitting, the console every step of the queue writes to, the idle-sleep
// lock held while a run is under way and the folders opened for the job at
// hand. One long-lived object on the GUI thread; the processing loop, the
// editing operations and verification are further members of this type,
// split by concern over QueueManager*.cpp.
class QueueManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(int restoredJobCount READ restoredJobCount CONSTANT)
    Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY isVerifyingChanged)

public:
    // Writes the encoded queue to the file; may fail.
    using WriteQueue =
        std::function<Result<Done, QueueFileError>(const QByteArray& bytes, const QString& path)>;
    // Copies an unreadable queue file aside; may fail.
    using PreserveUnreadableQueue =
        std::function<Result<Done, QueueFileError>(const QString& from, const QString& to)>;

    // The idle-sleep lock: acquire() gives a handle (-1 when refused),
    // release() gives it back.
    struct SleepAssertion {
        std::function<int()> acquire;
        std::function<void(int handle)> release;
    };

    // What the queue asks of the system; tests replace single members.
    struct Services {
        // The speed history; the shared one when none is given.
        SpeedTracker* speedTracker = nullptr;
        SleepAssertion sleepAssertion;
        FreeSpacePreflight::Volumes volumes;
        // The time zone in which camera wall clocks and timecodes are read.
        std::function<QTimeZone()> calendar;
        // Receives every console message unchanged.
        std::function<void(const QString& message)> diagnosticLog;
    };
    static Services defaultServices();

    static constexpr int maxConsoleLines = 5000;

    // The process-wide queue, made on first use in the application's storage folder.
    static QueueManager& shared();

    // Locates "queue.json" in the storage folder (the application's own
    // folder when none is given) and restores the queue from it.
    explicit QueueManager(std::optional<QString> storageDirectory,
                          WriteQueue writeQueue = &QueueManager::defaultWriteQueue,
                          PreserveUnreadableQueue preserveUnreadableQueue =
                              &QueueManager::defaultPreserveUnreadableQueue,
                          Services services = defaultServices(), QObject* parent = nullptr);
    ~QueueManager() override;

    static Result<Done, QueueFileError> defaultWriteQueue(const QByteArray& bytes,
                                                          const QString& path);
    static Result<Done, QueueFileError> defaultPreserveUnreadableQueue(const QString& from,
                                                                       const QString& to);

    // --- the list of jobs -----------------------------------------------------
    const QList<ConversionJob>& jobs() const { return m_jobs; }
    // Replaces the whole list and announces it; the caller saves.
    void replaceJobs(QList<ConversionJob> jobs);
    // Changes one job in place and announces it; false when it is gone.
    bool updateJob(const QUuid& id, const std::function<void(ConversionJob&)>& change);
    std::optional<qsizetype> indexOfJob(const QUuid& id) const;

    // Writes the whole list to "queue.json"; true when the file was written.
    bool saveQueue();

    int pendingJobCount() const;
    int completedJobCount() const;
    int failedJobCount() const;
    int cancelledJobCount() const;
    int completedJobCount(VerificationOutcome verification) const;
    // The first job being prepared or joined.
    std::optional<ConversionJob> activeJob() const;

    // --- state -------------------------------------------------------------
    bool isProcessing() const { return m_isProcessing; }
    bool isVerifying() const { return m_isVerifying; }
    SpeedTracker& speedTracker() const { return *m_speedTracker; }
    const std::optional<QUuid>& currentJobId() const { return m_currentJobId; }
    const std::optional<QUuid>& currentVerificationJobId() const {
        return m_currentVerificationJobId;
    }
    int restoredJobCount() const { return m_restoredJobCount; }
    const std::optional<QString>& persistenceError() const { return m_persistenceError; }
    const std::optional<QueueRecoveryState>& recoveryState() const { return m_recoveryState; }
    const std::optional<QString>& queueFilePath() const { return m_queueFilePath; }

    // --- output names -----------------------------------------------------
    // Whether a job may aim at the file: no other job plans or wrote it, the
    // excluded job did not write it earlier, and nothing occupies it.
    bool isOutputTaken(const QString& path, const std::optional<QUuid>& excludingJob) const;
    // The first free name of the pattern "name (n).ext" not in the taken set
    // (lower-case paths), which it then joins.
    QString uniqueOutputURL(const QString& path, QSet<QString>& taken) const;
    // Moves every pending job into the folder, renamed where needed so that
    // no two jobs and no existing file share a name; saves and logs.
    void repointPendingJobs(const QString& folder);
    // Both folders given and different, ignoring letter case and links.
    static bool canonicalPathsDiffer(const std::optional<QString>& a,
                                     const std::optional<QString>& b);

    // --- preflight and stamping --------------------------------------------
    // None when the volumes can take the job, else the message it fails with.
    std::optional<QString> checkFreeSpace(const ConversionJob& job, const QString& tempDirectory,
                                          const QString& outputDirectory) const;
    QString preflightSummary(const ConversionJob& job, const QString& tempDirectory,
                             const QString& outputDirectory) const;
    // (creation time, start timecode) to stamp into the job's output; logs why.
    std::pair<std::optional<QString>, std::optional<QString>>
    resolveDateAndTimecode(const ConversionJob& job);

    // --- progress and estimates --------------------------------------------
    const std::optional<ProgressMetrics>& activeMetrics() const { return m_activeMetrics; }
    const std::optional<ConversionEstimate>& currentJobEstimate() const {
        return m_currentJobEstimate;
    }
    const std::optional<SlowSpeedWarning>& slowSpeedWarning() const { return m_slowSpeedWarning; }
    qint64 sessionBytesDone() const { return m_sessionBytesDone; }
    double sessionSecondsDone() const { return m_sessionSecondsDone; }

    // Callbacks for a join and its copy phase. Each may be called from any
    // thread; a call only posts its values to the queue's thread, where they
    // are dropped when the queue or the job is gone.
    std::function<void(double fraction, const QString& phase)>
    makeJoinProgressHandler(const QUuid& jobId, double weight);
    std::function<void(double fraction)> makeCopyProgressHandler(const QUuid& jobId);
    std::function<void(const ProgressMetrics& metrics)>
    makeMetricsHandler(double totalDuration, const QString& outputPath);
    std::function<void(const QString& line)> makeLogHandler();

    // Sets or clears the slow-speed warning from one status line of a join.
    void updateSlowSpeedWarning(const ProgressMetrics& metrics, double totalDuration,
                                const QString& outputPath);
    // Seconds the whole queue still needs; none outside a run or when nothing is left.
    std::optional<double> estimatedQueueTimeRemaining(const QDateTime& now) const;

    // --- console -------------------------------------------------------------
    const QStringList& consoleLines() const { return m_consoleLines; }
    // One console line "[time] message", the message mirrored unchanged into
    // the diagnostic log; the oldest lines go beyond maxConsoleLines.
    void log(const QString& message);
    // The console panel's Clear command.
    void clearConsole();

    // --- idle sleep ------------------------------------------------------------
    bool isSleepPrevented() const { return m_isSleepPrevented; }
    // Takes the lock unless held; a refusal is silent and the run goes on.
    void enableSleepPrevention();
    // Gives the lock back at the end of a run, when held.
    void disableSleepPrevention();

    // --- folder access -------------------------------------------------------
    SecurityScopedAccessResult beginSecurityScopedAccess(const QString& folder);
    // Ends access only for a folder whose begin returned started.
    void endSecurityScopedAccess(const QString& folder);
    const QSet<QString>& accessedFolders() const { return m_accessedFolders; }

signals:
    void jobsChanged();
    void isProcessingChanged();
    void isVerifyingChanged();
    void recoveryStateChanged();
    void activeMetricsChanged();
    void currentJobEstimateChanged();
    void slowSpeedWarningChanged();
    void persistenceErrorChanged();
    void consoleChanged();

private:
    // Tests set up the state of a processing run through this.
    friend struct QueueManagerTestProbe;

    void locateQueueFile(const std::optional<QString>& storageDirectory);
    void loadQueue();
    void recoverUnreadableQueue(const QString& queueFile, const QString& reason);
    void setSlowSpeedWarning(const std::optional<SlowSpeedWarning>& warning);
    void setJobProgress(const QUuid& jobId, double progress);

    // --- stored state ---------------------------------------------------------
    QList<ConversionJob> m_jobs;
    bool m_isProcessing = false;
    int m_restoredJobCount = 0;
    qint64 m_sessionBytesDone = 0;    // bytes of the jobs completed in this run
    double m_sessionSecondsDone = 0.; // seconds those jobs took
    SpeedTracker* m_speedTracker = nullptr;
    std::optional<QUuid> m_currentJobId;
    std::optional<QUuid> m_currentVerificationJobId;
    bool m_isVerifying = false;
    std::optional<SlowSpeedWarning> m_slowSpeedWarning;
    std::optional<ConversionEstimate> m_currentJobEstimate;
    std::optional<ProgressMetrics> m_activeMetrics;
    QStringList m_consoleLines;
    int m_sleepAssertion = -1;
    bool m_isSleepPrevented = false;
    QSet<QString> m_accessedFolders;
    std::optional<QString> m_persistenceError;
    std::optional<QueueRecoveryState> m_recoveryState;
    const WriteQueue m_writeQueue;
    const PreserveUnreadableQueue m_preserveUnreadableQueue;
    const Services m_services;
    std::optional<QString> m_queueFilePath;
};
