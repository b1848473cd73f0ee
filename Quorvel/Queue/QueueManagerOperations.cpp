/*
 * Carries out the queue operations the user triggers: adding, removing, clearing, retrying,
 * releasing held jobs, starting, stopping and quitting. Jobs live in m_store. Each change is
 * followed by requestSave, or by saveQueue where the result matters. processQueue is always
 * reached through a queued invocation guarded by a QPointer, so it runs after the current call has
 * returned.
 */
#include "Queue/QueueManager.h"

#include "Queue/OutputNames.h"
#include "Queue/QueueJobRules.h"
#include "Queue/SpeedTracker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {

using QueueJobRules::hasTelemetry;
using QueueJobRules::sidecarPath;

// A missing flag counts as false.
bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

// Preparing and active jobs are the running ones, and these are never removed.
bool isRunning(const ConversionJob& job) {
    const JobStatus::Type type = job.status.type();
    return type == JobStatus::Type::preparing || type == JobStatus::Type::active;
}

QString plural(int count) {
    return count == 1 ? QString() : QStringLiteral("s");
}

// The first name of the free-name pattern that no job (but the excluded one)
// and no file takes, for the output and, with telemetry, for its sidecar.
QString freeDestination(const JobStore& store, const JobStore::TakenNames& taken,
                        const QString& first, const std::optional<QUuid>& excluding,
                        bool withSidecar) {
    // Tries first, then OutputNames::candidate(first, 1), then candidate(first, 2), and so on,
    // until the output is free and, with telemetry, its sidecar is free too.
    auto isTaken = [&](const QString& path) {
        return taken.contains(store.outputKey(path), excluding) || OutputNames::isPresent(path);
    };
    auto isFree = [&](const QString& candidate) {
        return !isTaken(candidate) && (!withSidecar || !isTaken(sidecarPath(candidate)));
    };
    QString candidate = first;
    for (int n = 1; !isFree(candidate); ++n) {
        candidate = OutputNames::candidate(first, n);
    }
    return candidate;
}

} // namespace

// With an id, only that job can match. Otherwise any pending job held for an explicit start
// matches, provided its watch admission is no longer pending.
bool QueueManager::isReleasableHeldJob(const ConversionJob& job, const std::optional<QUuid>& id) {
    if (id && job.id != *id) {
        return false;
    }
    return job.status.type() == JobStatus::Type::pending && !isTrue(job.watchAdmissionPending) &&
           isTrue(job.watchAdmissionRequiresStart);
}

bool QueueManager::addJob(ConversionJob job, bool autoStart) {
    return addJobs({std::move(job)}, autoStart);
}

bool QueueManager::addJobs(QList<ConversionJob> jobs, bool autoStart) {
    if (jobs.isEmpty()) {
        return true;
    }
    // Folders are resolved once here, so that every later name check answers from memory.
    m_store.rememberFolders(jobs);
    // Built once for the whole batch, and addPlanned makes each job's name count for the jobs
    // after it. Two jobs aiming at A.mp4: the first keeps it and the second gets candidate 1.
    JobStore::TakenNames taken(m_store);
    for (ConversionJob& job : jobs) {
        // The sidecar's name is tested here too, so a job whose "<stem>.SRT"
        // is already taken gets a free name now rather than failing at
        // publication.
        const QString first = QDir::cleanPath(job.destinationPathString);
        const QString chosen =
            freeDestination(m_store, taken, first, std::nullopt, hasTelemetry(job));
        if (chosen != first) {
            job.destinationPathString = chosen;
            log(QStringLiteral("Renamed output to avoid conflict: ") +
                QFileInfo(chosen).fileName());
        }
        taken.addPlanned(m_store.outputKey(chosen), job.id);
        // A job built from a scan holds the identities the scan read; any
        // other is identified now.
        if (!job.identifiesEverySource()) {
            job.captureSourceIdentities();
        }
        log(QStringLiteral("Added job: ") + job.outputFileName());
    }
    // The jobs are appended only after every name in the batch has been settled.
    m_store.append(std::move(jobs));
    const bool saved = requestSave();
    // processQueue is queued, so it runs only after this call returns, and never while a run is
    // already in progress.
    if (autoStart && !m_isProcessing) {
        const QPointer<QueueManager> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->processQueue();
                }
            },
            Qt::QueuedConnection);
    }
    // This reports the save result, not whether processing was started.
    return saved;
}

void QueueManager::removeJob(const QUuid& id) {
    const ConversionJob* listed = m_store.find(id);
    // Unknown and running jobs are left alone.
    if (!listed || isRunning(*listed)) {
        return;
    }
    const QList<ConversionJob> removed =
        m_store.removeIf([&id](const ConversionJob& job) { return job.id == id; });
    log(QStringLiteral("Removed job: ") + removed.first().outputFileName());
    requestSave();
}

void QueueManager::clearPendingJobs() {
    m_store.removeIf(
        [](const ConversionJob& job) { return job.status.type() == JobStatus::Type::pending; });
    requestSave();
}

void QueueManager::clearFinishedJobs() {
    m_store.removeIf([](const ConversionJob& job) {
        const JobStatus::Type type = job.status.type();
        return type == JobStatus::Type::completed || type == JobStatus::Type::cancelled ||
               type == JobStatus::Type::failed;
    });
    log(QStringLiteral("Cleared finished jobs"));
    requestSave();
}

void QueueManager::clearQueue() {
    // Removes pending and finished jobs alike, everything except a running one.
    const int removed =
        int(m_store.removeIf([](const ConversionJob& job) { return !isRunning(job); }).size());
    if (removed == 0) {
        return;
    }
    log(QStringLiteral("Cleared %1 job%2 from the queue").arg(removed).arg(plural(removed)));
    requestSave();
}

void QueueManager::retryJob(const QUuid& id) {
    const ConversionJob* listed = m_store.find(id);
    if (!listed) {
        return;
    }
    const ConversionJob job = *listed;
    switch (job.status.type()) {
    case JobStatus::Type::preparing:
    case JobStatus::Type::active:
    case JobStatus::Type::completed:
        return;
    case JobStatus::Type::pending:
        // Retrying a held pending job means releasing it.
        if (isTrue(job.watchAdmissionRequiresStart)) {
            releaseHeldJobs(id);
        }
        return;
    case JobStatus::Type::failed:
    case JobStatus::Type::cancelled:
        break;
    }
    const JobStore::TakenNames taken(m_store);
    // The retried job's id is passed as the one to exclude, and the sidecar is checked when the
    // job has telemetry.
    const QString chosen = freeDestination(
        m_store, taken, QDir::cleanPath(job.destinationPathString), id, hasTelemetry(job));
    m_store.update(id, [&chosen](ConversionJob& retried) {
        retried.destinationPathString = chosen;
        retried.status = JobStatus::pending();
        // The start requirement is cleared unless watch admission is still pending.
        if (!isTrue(retried.watchAdmissionPending)) {
            retried.watchAdmissionRequiresStart.reset();
        }
        retried.progress = 0.0;
    });
    log(QStringLiteral("Retrying job: ") + m_store.find(id)->outputFileName());
    requestSave();
}

void QueueManager::releaseHeldJobs(const std::optional<QUuid>& id) {
    QList<QUuid> released;
    for (const ConversionJob& job : m_store.jobs()) {
        if (isReleasableHeldJob(job, id)) {
            released.append(job.id);
        }
    }
    if (released.isEmpty()) {
        return;
    }
    auto setHeld = [this, &released](bool held) {
        for (const QUuid& each : released) {
            m_store.update(each, [held](ConversionJob& job) {
                job.watchAdmissionRequiresStart = held ? std::optional<bool>(true) : std::nullopt;
            });
        }
    };
    // The jobs are released first, then stored synchronously so the result can be checked.
    setHeld(false);
    if (!saveQueue()) {
        setHeld(true); // a release that was not stored must not run unattended
    }
}

void QueueManager::startProcessing(bool automatic) {
    if (!automatic) {
        // A manual start releases every held job. An automatic start leaves them held.
        releaseHeldJobs();
    }
    if (m_isProcessing || m_isQuitting || pendingJobCount() < 1) {
        return;
    }
    const QPointer<QueueManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                self->processQueue(); // runs on by itself until no runnable job is left
            }
        },
        Qt::QueuedConnection);
}

void QueueManager::stopAll() {
    // The running ffmpeg is cancelled and the current job is marked cancelled, with progress
    // reset.
    if (m_currentJobId) {
        if (m_store.find(*m_currentJobId)) {
            m_ffmpeg.cancel();
            m_store.update(*m_currentJobId, [](ConversionJob& current) {
                current.status = JobStatus::cancelled();
                current.progress = 0.0;
            });
            log(QStringLiteral("Cancelled active job: ") +
                m_store.find(*m_currentJobId)->outputFileName());
        }
    }
    // Every pending job is then cancelled as well.
    const int cancelled = m_store.updateEach(
        [](const ConversionJob& job) { return job.status.type() == JobStatus::Type::pending; },
        [](ConversionJob& job) { job.status = JobStatus::cancelled(); });
    if (cancelled > 0) {
        log(QStringLiteral("Cancelled %1 pending job%2").arg(cancelled).arg(plural(cancelled)));
    }
    requestSave();
    log(QStringLiteral("=== All queue processing stopped ==="));
}

void QueueManager::prepareForQuit() {
    if (m_isQuitting) {
        return;
    }
    m_isQuitting = true;
    if (m_isProcessing) {
        log(QStringLiteral("Quitting: stopping the running job"));
        m_ffmpeg.cancel();
        // The run ends once its tool has ended and its staging folder is
        // gone; a verification under way runs to its end.
        QElapsedTimer clock;
        clock.start();
        // Pumps events in 20 ms slices for up to 60 seconds, so the running coroutine can finish
        // and clear m_isProcessing.
        while (m_isProcessing && clock.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
    }
    // Saves after the wait, then blocks until both the queue's saves and the speed tracker's saves
    // are done.
    saveQueue();
    waitForSaves();
    m_speedTracker->waitForSaves();
}

void QueueManager::setTimecodeOverride(const std::optional<QString>& timecode, const QUuid& jobID) {
    updateJob(jobID, [&timecode](ConversionJob& job) { job.timecodeStringOverride = timecode; });
}
