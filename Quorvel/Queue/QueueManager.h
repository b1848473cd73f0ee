#pragma once

#include "Queue/FreeSpacePreflight.h"
#include "Queue/QueueFileIO.h"
#include "Queue/QueueRecoveryState.h"
#include "Queue/SecurityScopedAccessResult.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
        SleepAssertion sleepAssertion;
        FreeSpacePreflight::Volumes volumes;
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

    // --- state -------------------------------------------------------------
    bool isProcessing() const { return m_isProcessing; }
    int restoredJobCount() const { return m_restoredJobCount; }
    const std::optional<QString>& persistenceError() const { return m_persistenceError; }
    const std::optional<QueueRecoveryState>& recoveryState() const { return m_recoveryState; }
    const std::optional<QString>& queueFilePath() const { return m_queueFilePath; }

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
    void isProcessingChanged();
    void persistenceErrorChanged();
    void consoleChanged();

private:
    void locateQueueFile(const std::optional<QString>& storageDirectory);

    // --- stored state (the list of jobs and the run's values follow) --------
    bool m_isProcessing = false;
    int m_restoredJobCount = 0;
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
