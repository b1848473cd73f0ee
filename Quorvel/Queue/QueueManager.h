#pragma once

#include "Core/ConversionJob.h"
#include "Core/ProgressMetrics.h"
#include "Discovery/RecordingStartResolver.h"
#include "Media/FFmpegWrapper.h"
#include "Media/SourceTargetVerifier.h"
#include "Queue/BackgroundFileWriter.h"
#include "Queue/ConversionEstimate.h"
#include "Queue/FreeSpacePreflight.h"
#include "Queue/JobStore.h"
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

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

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
    using WriteQueue = JobStore::WriteQueue;
    // Copies an unreadable queue file aside; may fail.
    using PreserveUnreadableQueue = JobStore::PreserveUnreadableQueue;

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
    const QList<ConversionJob>& jobs() const { return m_store.jobs(); }
    // The list with its row-level change signals, for list models.
    const JobStore& jobStore() const { return m_store; }
    // Replaces the whole list and announces it; the caller saves.
    void replaceJobs(QList<ConversionJob> jobs);
    // Changes one job in place and announces it; false when it is gone.
    bool updateJob(const QUuid& id, const std::function<void(ConversionJob&)>& change);
    std::optional<qsizetype> indexOfJob(const QUuid& id) const;

    // Writes the whole list to "queue.json" now, after every save handed to
    // the writer before it; true when the file was written.
    bool saveQueue();
    // Hands a snapshot of the list to the writer thread, which encodes and
    // writes saves in order and only the newest of a burst; a failure shows
    // as the persistence error. False when the queue cannot be stored at all.
    bool requestSave();
    // Waits until every save handed to the writer is on disk.
    void waitForSaves();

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
    // Runs the joins; the recordings view borrows it for thumbnails.
    FFmpegWrapper& ffmpeg() { return m_ffmpeg; }
    // Verifies published outputs against their sources.
    SourceTargetVerifier& sourceTargetVerifier() { return *m_verifier; }
    const std::optional<QUuid>& currentJobId() const { return m_currentJobId; }
    const std::optional<QUuid>& currentVerificationJobId() const {
        return m_currentVerificationJobId;
    }
    int restoredJobCount() const { return m_store.restoredJobCount(); }
    const std::optional<QString>& persistenceError() const { return m_store.persistenceError(); }
    const std::optional<QueueRecoveryState>& recoveryState() const {
        return m_store.recoveryState();
    }
    const std::optional<QString>& queueFilePath() const { return m_store.queueFile(); }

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
    // Reads the first piece's sidecar and dates on the calling thread.
    std::pair<std::optional<QString>, std::optional<QString>>
    resolveDateAndTimecode(const ConversionJob& job);
    // The recording's start when the job stamps a date or a timecode, else
    // none. Blocking file reads: any thread but the GUI thread.
    static std::optional<RecordingStartResolver::Resolution>
    resolveJobStart(const ConversionJob& job, const QTimeZone& calendar);
    // The same stamp from a start already resolved; reads nothing.
    std::pair<std::optional<QString>, std::optional<QString>>
    stampDateAndTimecode(const ConversionJob& job,
                         const std::optional<RecordingStartResolver::Resolution>& start);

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

    // --- editing operations ----------------------------------------------------
    // Appends the job under a name that no job or file takes (nor its ".SRT"
    // sidecar's name, when a piece has telemetry), recording its sources'
    // identities unless it holds them already (a scan read them); saves.
    // Starts a run only when autoStart is set. Returns the save's result.
    bool addJob(ConversionJob job, bool autoStart = false);
    // addJob for many jobs: one name pass, one insertion, one save. Returns
    // whether the save was handed on (see requestSave).
    bool addJobs(QList<ConversionJob> jobs, bool autoStart = false);
    // A running job (preparing or active) is never removed.
    void removeJob(const QUuid& id);
    void clearPendingJobs();
    // Removes the jobs restored from the previous run that are still
    // pending, and saves; jobs added in this run stay.
    void clearRestoredPendingJobs();
    void clearFinishedJobs();
    // Removes every job but the running ones.
    void clearQueue();
    // A failed or cancelled job becomes pending again under a free name; a
    // held job is released.
    void retryJob(const QUuid& id);
    // Makes held jobs (all, or the one with the id) runnable; undone when the
    // release cannot be saved, so held jobs never run unattended.
    void releaseHeldJobs(const std::optional<QUuid>& id = std::nullopt);
    // Starts a run unless one is under way; the user's Start (automatic
    // false) first releases every held job.
    void startProcessing(bool automatic = false);
    // Stops the running join and cancels the current job and every pending one.
    void stopAll();
    // The application is quitting (called on QCoreApplication::aboutToQuit):
    // the running join is stopped as Stop stops it, its tool ends and its
    // staging folder goes, but the job itself is left as an interrupted one,
    // so the next start restores it as pending; no further job starts. Waits
    // (running the event loop) for the run to end, then saves the queue and
    // waits until the queue and the speed history are on disk.
    void prepareForQuit();
    bool isQuitting() const { return m_isQuitting; }
    // A typed start timecode for the job; run time only, never saved.
    void setTimecodeOverride(const std::optional<QString>& timecode, const QUuid& jobID);
    // Pending, no admission in flight, but kept back for the user's Start;
    // with an id, only the job of that id.
    static bool isReleasableHeldJob(const ConversionJob& job, const std::optional<QUuid>& id);

    // --- watch admission -------------------------------------------------------
    // Records a watch job's recording as admitted in its folder's history:
    // nothing on success, else the failure's description. The queue does not
    // know the watch folders; they hand it this step.
    using AdmissionRecorder =
        std::function<std::optional<QString>(const WatchIdentitySnapshot& snapshot)>;
    // Confirms a watch job's admission in three stored steps: the queue saved
    // with the job awaiting admission, the recording recorded, the mark cleared
    // and the queue saved again. True when confirmed and saved; a failure
    // leaves its text on the job, which keeps awaiting admission.
    bool confirmWatchAdmission(const QUuid& jobID, const AdmissionRecorder& recorder);
    // Holds the awaiting jobs of a removed or disabled watched folder until
    // the user's Start; saves when at least one job was held.
    void holdWatchAdmissions(const QUuid& watchEntryID);
    // The text a job keeps when its recording could not be recorded.
    static void markHistorySaveFailed(ConversionJob& job, const QString& errorDescription);

    // --- processing ----------------------------------------------------------
    // Everything a join step can fail with.
    using JobError = FFmpegWrapper::JoinError;
    static QString describe(const JobError& error);
    // Whether one immediate retry may help.
    static bool isTransient(const JobError& error);

    // One processing run: every runnable job, one at a time, in list order,
    // until none is left. Returns at once when a run is under way.
    QCoro::Task<> processQueue();
    // Preflight, join, then the success or failure path of one job.
    QCoro::Task<> processJob(ConversionJob job);
    // One join attempt: stamps, staging, the join, publication and the
    // telemetry sidecar. The published outputs, or why there are none.
    QCoro::Task<Result<QStringList, JobError>> runJoin(ConversionJob job);
    QCoro::Task<Result<QStringList, JobError>>
    publishJoinedOutput(ConversionJob job, QString staged, QString stagingFolder, bool stagedInTemp,
                        std::function<void(double)> copyProgress);
    // Copies a joined file from the temporary folder into the destination's
    // folder in 8 MiB chunks, then publishes it by an exclusive rename; the
    // source file is removed once published. Blocking; any thread.
    static Result<Done, OutputPublication::Failure>
    publishByCopy(const QString& source, const QString& destination,
                  const std::function<void(double)>& progress);
    QCoro::Task<Result<Done, OutputPublication::Failure>>
    publishByCopyInBackground(QString source, QString destination,
                              std::function<void(double)> progress);
    // Writes the stitched ".SRT" sidecar beside the published output. Only a
    // sidecar name taken meanwhile fails it; every other problem is logged.
    QCoro::Task<Result<Done, OutputPublication::Conflict>> stitchTelemetry(ConversionJob job);

    // --- verification --------------------------------------------------------
    // The fast checks of a completed job, escalated to the byte-exact hash
    // when they warn or fail.
    QCoro::Task<> autoVerifyFast(QUuid jobID);
    QCoro::Task<> thoroughVerify(QUuid jobID, QString reason = QStringLiteral("manual"));
    static SourceTargetVerifier::SourceTargetInput makeVerificationInput(const ConversionJob& job);
    // The job's verification state for a result.
    static VerificationStatus verificationStatus(const SourceTargetResult& result);
    void applyVerificationResult(const SourceTargetResult& result, const QUuid& jobID);
    void logVerificationSummary(const SourceTargetResult& result, const QString& jobName);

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
    // The console's line-level changes, each followed by consoleChanged().
    void consoleLineAppended(const QString& line);
    void consoleLinesDropped(int count); // from the front
    void consoleCleared();

private:
    // Tests set up the state of a processing run through this.
    friend struct QueueManagerTestProbe;

    // "queue.json" in the storage folder; none (and a warning) without one.
    std::optional<QString> locateQueueFile(const std::optional<QString>& storageDirectory);
    void setSlowSpeedWarning(const std::optional<SlowSpeedWarning>& warning);
    void setJobProgress(const QUuid& jobId, double progress);

    // Which join attempt of which job a relayed report belongs to. Reports of
    // an attempt that is no longer the running one are dropped, so a finished
    // or idle queue never shows a stale value.
    struct RelayTicket {
        QUuid jobId;
        quint64 attempt = 0;
        bool operator==(const RelayTicket&) const = default;
    };
    struct JoinRelays {
        std::function<void(double, const QString&)> progress;
        std::function<void(double)> copyProgress;
        std::function<void(const ProgressMetrics&)> metrics;
        std::function<void(const QString&)> log;
    };
    JoinRelays makeJoinRelays(const RelayTicket& ticket, double weight, double totalDuration,
                              const QString& stagedOutput);
    // The handlers above, limited to one attempt when a ticket is given.
    std::function<void(double, const QString&)>
    joinProgressRelay(const QUuid& jobId, double weight, std::optional<RelayTicket> ticket);
    std::function<void(double)> copyProgressRelay(const QUuid& jobId,
                                                  std::optional<RelayTicket> ticket);
    std::function<void(const ProgressMetrics&)> metricsRelay(double totalDuration,
                                                             const QString& outputPath,
                                                             std::optional<RelayTicket> ticket);
    std::function<void(const QString&)> makeJobLogRelay(const QUuid& jobId);
    // The job is still the one this run works on and Stop has not cancelled it.
    bool isCurrentActiveJob(const QUuid& jobId) const;
    void endJob(const QUuid& jobId, const QString& sourceFolder, SecurityScopedAccessResult source,
                const QString& outputFolder, SecurityScopedAccessResult output);
    // The job's source folder, its bookmark renewed in the listed job.
    QString resolveSourceFolder(ConversionJob& job);
    void beginVerification(const QUuid& jobID, bool deep);
    void finishVerification(const SourceTargetResult& result, const QUuid& jobID,
                            const QString& jobName);

    // --- stored state ---------------------------------------------------------
    JobStore m_store;
    bool m_isProcessing = false;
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
    const Services m_services;
    FFmpegWrapper m_ffmpeg;
    // Shared with a verification in flight, which may outlive the queue.
    std::shared_ptr<SourceTargetVerifier> m_verifier = std::make_shared<SourceTargetVerifier>();
    std::optional<RelayTicket> m_activeRelay;
    quint64 m_joinAttempts = 0;
    bool m_isQuitting = false;
};
