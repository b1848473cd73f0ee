/*
 * Test helpers for the queue: a probe that writes the queue's private run fields directly,
 * builders for sample jobs and their JSON form, file helpers, a console reader that strips time
 * stamps, and a Fixture that opens a QueueManager over a temporary storage folder with injected
 * services. A test builds jobs with job(), encodes them with encode(), stores them with
 * Fixture::writeQueue before open(), and later reads the saved file with readFile, which first
 * waits for background writes to that path.
 */
#pragma once

#include "Queue/QueueManager.h"
#include "Queue/SpeedTracker.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// Reaches the run state that the processing loop owns.
struct QueueManagerTestProbe {
    // Puts the queue into a run state without running the loop; omitted arguments clear the
    // current job and estimate and zero both session totals.
    static void setRun(QueueManager& queue, bool processing, std::optional<QUuid> currentJob = {},
                       std::optional<ConversionEstimate> estimate = {}, qint64 sessionBytes = 0,
                       double sessionSeconds = 0.0) {
        queue.m_isProcessing = processing;
        queue.m_currentJobId = currentJob;
        queue.m_currentJobEstimate = estimate;
        queue.m_sessionBytesDone = sessionBytes;
        queue.m_sessionSecondsDone = sessionSeconds;
    }
    // The relays of a join attempt, and the attempt the queue takes as running.
    static QueueManager::JoinRelays joinRelays(QueueManager& queue, const QUuid& job,
                                               quint64 attempt) {
        // Only the job and attempt vary between calls; the remaining arguments are fixed.
        return queue.makeJoinRelays({job, attempt}, 1.0, 600.0, QStringLiteral("/tmp/out.mp4"));
    }
    static void setRunningAttempt(QueueManager& queue, const QUuid& job, quint64 attempt) {
        // Both fields are set together, and endRunningJob clears the same two, so a test can move
        // the running attempt forward and then end it.
        queue.m_currentJobId = job;
        queue.m_activeRelay = QueueManager::RelayTicket{job, attempt};
    }
    static void endRunningJob(QueueManager& queue) {
        queue.m_currentJobId.reset();
        queue.m_activeRelay.reset();
    }
};

namespace QueueTest {

// Folder, source and creation time are fixed, so jobs built here differ only in destination and
// status.
inline ConversionJob job(const QString& destination, JobStatus status = JobStatus::pending()) {
    ConversionJob j;
    j.folderName = QStringLiteral("DCIM");
    j.sourceFolderPathString = QStringLiteral("/cards/DCIM");
    j.destinationPathString = destination;
    j.createdAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    j.status = std::move(status);
    return j;
}

// The JSON array that tests store as queue.json, one entry per job in list order.
inline QByteArray encode(const QList<ConversionJob>& jobs) {
    QJsonArray array;
    for (const ConversionJob& j : jobs) {
        array.append(j.toJson());
    }
    return QJsonDocument(array).toJson();
}

// An open failure is ignored: the file is left as it was and nothing reports it.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
}

// The file once every save of it that a queue handed on has landed.
inline QByteArray readFile(const QString& path) {
    // Waiting first matters, because a save handed to the background writer may not have reached
    // the file yet, and an immediate read could see older bytes; a missing or unopenable file
    // gives empty bytes.
    BackgroundFileWriter::waitForWritesTo(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The console without its time stamps.
inline QStringList messages(const QueueManager& queue) {
    QStringList out;
    for (const QString& line : queue.consoleLines()) {
        // Cuts after the first "] ": "[12:00:01] Job cancelled: big.mp4" becomes "Job cancelled:
        // big.mp4"; a line without it gives indexOf -1, so mid(1) drops only its first character.
        out.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    }
    return out;
}

// A queue over a temporary storage folder, with its own empty speed history,
// no idle-sleep lock and no diagnostic log.
struct Fixture {
    // Declared before tracker, so it is destroyed after it and the history folder outlives the
    // tracker that writes into it.
    QTemporaryDir dir;
    std::unique_ptr<SpeedTracker> tracker;
    QueueManager::WriteQueue write = &QueueManager::defaultWriteQueue;
    QueueManager::PreserveUnreadableQueue preserve = &QueueManager::defaultPreserveUnreadableQueue;
    QueueManager::Services services;

    Fixture() {
        tracker = std::make_unique<SpeedTracker>(dir.filePath(QStringLiteral("history")));
        services = QueueManager::defaultServices();
        services.speedTracker = tracker.get();
        // The begin returns -1 and the end ignores its argument, so no idle-sleep lock is taken
        // during a test.
        services.sleepAssertion = {[] { return -1; },
                                   [](int) {
                                   }};
        services.diagnosticLog = [](const QString&) {
        };
    }
    QString storage() const { return dir.filePath(QStringLiteral("Quorvel")); }
    QString queueFile() const { return storage() + QStringLiteral("/queue.json"); }
    void writeQueue(const QByteArray& bytes) const {
        // The folder is made first because writeFile would silently write nothing into a missing
        // folder.
        QDir().mkpath(storage());
        writeFile(queueFile(), bytes);
    }
    std::unique_ptr<QueueManager> open() const {
        // Each call makes a new queue over the same storage, so a test can reopen it to see what
        // was saved.
        return std::make_unique<QueueManager>(storage(), write, preserve, services);
    }
};

} // namespace QueueTest
