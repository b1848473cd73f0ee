#include "Queue/QueueManager.h"

#include "Queue/OutputNames.h"
#include "Queue/QueueJobRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

using QueueJobRules::hasTelemetry;
using QueueJobRules::sidecarPath;

bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

bool isRunning(const ConversionJob& job) {
    const JobStatus::Type type = job.status.type();
    return type == JobStatus::Type::preparing || type == JobStatus::Type::active;
}

QString plural(int count) {
    return count == 1 ? QString() : QStringLiteral("s");
}

// The first name of the free-name pattern that no job (but the excluded one)
// and no file takes, for the output and, with telemetry, for its sidecar.
QString freeDestination(const QueueManager& queue, const QString& first,
                        const std::optional<QUuid>& excluding, bool withSidecar) {
    auto isFree = [&](const QString& candidate) {
        return !queue.isOutputTaken(candidate, excluding) &&
               (!withSidecar || !queue.isOutputTaken(sidecarPath(candidate), excluding));
    };
    QString candidate = first;
    for (int n = 1; !isFree(candidate); ++n) {
        candidate = OutputNames::candidate(first, n);
    }
    return candidate;
}

} // namespace

bool QueueManager::isReleasableHeldJob(const ConversionJob& job, const std::optional<QUuid>& id) {
    if (id && job.id != *id) {
        return false;
    }
    return job.status.type() == JobStatus::Type::pending && !isTrue(job.watchAdmissionPending) &&
           isTrue(job.watchAdmissionRequiresStart);
}

bool QueueManager::addJob(ConversionJob job, bool autoStart) {
    // The sidecar's name is tested here too, so a job whose "<stem>.SRT" is
    // already taken gets a free name now rather than failing at publication.
    const QString first = QDir::cleanPath(job.destinationPathString);
    const QString chosen = freeDestination(*this, first, std::nullopt, hasTelemetry(job));
    if (chosen != first) {
        job.destinationPathString = chosen;
        log(QStringLiteral("Renamed output to avoid conflict: ") + QFileInfo(chosen).fileName());
    }
    job.captureSourceIdentities();
    m_jobs.append(job);
    emit jobsChanged();
    log(QStringLiteral("Added job: ") + job.outputFileName());
    const bool saved = saveQueue();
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
    return saved;
}

void QueueManager::removeJob(const QUuid& id) {
    const auto index = indexOfJob(id);
    if (!index || isRunning(m_jobs.at(*index))) {
        return;
    }
    const ConversionJob removed = m_jobs.takeAt(*index);
    emit jobsChanged();
    log(QStringLiteral("Removed job: ") + removed.outputFileName());
    saveQueue();
}

void QueueManager::clearPendingJobs() {
    m_jobs.removeIf(
        [](const ConversionJob& job) { return job.status.type() == JobStatus::Type::pending; });
    emit jobsChanged();
    saveQueue();
}

void QueueManager::clearFinishedJobs() {
    m_jobs.removeIf([](const ConversionJob& job) {
        const JobStatus::Type type = job.status.type();
        return type == JobStatus::Type::completed || type == JobStatus::Type::cancelled ||
               type == JobStatus::Type::failed;
    });
    emit jobsChanged();
    log(QStringLiteral("Cleared finished jobs"));
    saveQueue();
}

void QueueManager::clearQueue() {
    QList<ConversionJob> kept;
    std::copy_if(m_jobs.begin(), m_jobs.end(), std::back_inserter(kept), isRunning);
    const int removed = int(m_jobs.size() - kept.size());
    if (removed == 0) {
        return;
    }
    m_jobs = std::move(kept);
    emit jobsChanged();
    log(QStringLiteral("Cleared %1 job%2 from the queue").arg(removed).arg(plural(removed)));
    saveQueue();
}

void QueueManager::retryJob(const QUuid& id) {
    const auto index = indexOfJob(id);
    if (!index) {
        return;
    }
    const ConversionJob& job = m_jobs.at(*index);
    switch (job.status.type()) {
    case JobStatus::Type::preparing:
    case JobStatus::Type::active:
    case JobStatus::Type::completed:
        return;
    case JobStatus::Type::pending:
        if (isTrue(job.watchAdmissionRequiresStart)) {
            releaseHeldJobs(id);
        }
        return;
    case JobStatus::Type::failed:
    case JobStatus::Type::cancelled:
        break;
    }
    const QString chosen =
        freeDestination(*this, QDir::cleanPath(job.destinationPathString), id, hasTelemetry(job));
    ConversionJob& retried = m_jobs[*index];
    retried.destinationPathString = chosen;
    retried.status = JobStatus::pending();
    if (!isTrue(retried.watchAdmissionPending)) {
        retried.watchAdmissionRequiresStart.reset();
    }
    retried.progress = 0.0;
    emit jobsChanged();
    log(QStringLiteral("Retrying job: ") + retried.outputFileName());
    saveQueue();
}

void QueueManager::releaseHeldJobs(const std::optional<QUuid>& id) {
    QList<QUuid> released;
    for (const ConversionJob& job : std::as_const(m_jobs)) {
        if (isReleasableHeldJob(job, id)) {
            released.append(job.id);
        }
    }
    if (released.isEmpty()) {
        return;
    }
    auto setHeld = [this, &released](bool held) {
        for (const QUuid& each : released) {
            if (const auto index = indexOfJob(each)) {
                m_jobs[*index].watchAdmissionRequiresStart =
                    held ? std::optional<bool>(true) : std::nullopt;
            }
        }
        emit jobsChanged();
    };
    setHeld(false);
    if (!saveQueue()) {
        setHeld(true); // a release that was not stored must not run unattended
    }
}

void QueueManager::startProcessing(bool automatic) {
    if (!automatic) {
        releaseHeldJobs();
    }
    if (m_isProcessing || pendingJobCount() < 1) {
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
    if (m_currentJobId) {
        if (const auto index = indexOfJob(*m_currentJobId)) {
            m_ffmpeg.cancel();
            ConversionJob& current = m_jobs[*index];
            current.status = JobStatus::cancelled();
            current.progress = 0.0;
            emit jobsChanged();
            log(QStringLiteral("Cancelled active job: ") + current.outputFileName());
        }
    }
    int cancelled = 0;
    for (ConversionJob& job : m_jobs) {
        if (job.status.type() == JobStatus::Type::pending) {
            job.status = JobStatus::cancelled();
            ++cancelled;
        }
    }
    if (cancelled > 0) {
        emit jobsChanged();
        log(QStringLiteral("Cancelled %1 pending job%2").arg(cancelled).arg(plural(cancelled)));
    }
    saveQueue();
    log(QStringLiteral("=== All queue processing stopped ==="));
}

void QueueManager::setTimecodeOverride(const std::optional<QString>& timecode, const QUuid& jobID) {
    updateJob(jobID, [&timecode](ConversionJob& job) { job.timecodeStringOverride = timecode; });
}
