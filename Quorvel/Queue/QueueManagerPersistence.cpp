/*
 * Thin wrappers over the job store for saving, replacing, updating and finding jobs, plus the
 * counts the interface shows. A job's verification status maps to three outcomes: passed, pending
 * and failed.
 */
#include "Queue/QueueManager.h"

#include <QThread>

bool QueueManager::saveQueue() {
    return m_store.save();
}

bool QueueManager::requestSave() {
    return m_store.requestSave();
}

void QueueManager::waitForSaves() {
    m_store.waitForSaves();
}

void QueueManager::replaceJobs(QList<ConversionJob> jobs) {
    m_store.replace(std::move(jobs));
}

bool QueueManager::updateJob(const QUuid& id, const std::function<void(ConversionJob&)>& change) {
    // Job changes are made only on the manager's own thread.
    Q_ASSERT(QThread::currentThread() == thread());
    return m_store.update(id, change);
}

std::optional<qsizetype> QueueManager::indexOfJob(const QUuid& id) const {
    return m_store.indexOf(id);
}

namespace {

VerificationOutcome outcomeOf(const VerificationStatus& status) {
    switch (status.type()) {
    // A warning still counts as passed.
    case VerificationStatus::Type::verified:
    case VerificationStatus::Type::warning:
        return VerificationOutcome::passed;
    case VerificationStatus::Type::unverified:
    case VerificationStatus::Type::verifying:
        return VerificationOutcome::pending;
    case VerificationStatus::Type::failed:
        return VerificationOutcome::failed;
    }
    // Reached only by a value outside the listed cases, which is then treated as pending.
    return VerificationOutcome::pending;
}

} // namespace

int QueueManager::pendingJobCount() const {
    return m_store.count(JobStatus::Type::pending);
}
int QueueManager::completedJobCount() const {
    return m_store.count(JobStatus::Type::completed);
}
int QueueManager::failedJobCount() const {
    return m_store.count(JobStatus::Type::failed);
}
int QueueManager::cancelledJobCount() const {
    return m_store.count(JobStatus::Type::cancelled);
}

// Counts only completed jobs, grouped by their verification outcome.
int QueueManager::completedJobCount(VerificationOutcome verification) const {
    const QList<ConversionJob>& jobs = m_store.jobs();
    return int(std::count_if(jobs.begin(), jobs.end(), [verification](const ConversionJob& j) {
        return j.status.type() == JobStatus::Type::completed &&
               outcomeOf(j.verificationStatus) == verification;
    }));
}

// Returns the first preparing or active job in list order, as a copy.
std::optional<ConversionJob> QueueManager::activeJob() const {
    for (const ConversionJob& job : m_store.jobs()) {
        const JobStatus::Type type = job.status.type();
        if (type == JobStatus::Type::preparing || type == JobStatus::Type::active) {
            return job;
        }
    }
    return std::nullopt;
}

void QueueManager::clearRestoredPendingJobs() {
    // Jobs added or admitted in this run are not the banner's to clear.
    if (m_store.removeRestoredPending().isEmpty()) {
        return;
    }
    saveQueue();
}
