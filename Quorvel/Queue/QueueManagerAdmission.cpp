#include "Queue/QueueManager.h"

// The queue's side of admitting a watch folder's recording exactly once.
// Each step is stored before the next begins: while the job is marked as
// awaiting admission it is not runnable, so no recording is joined without
// its history entry, and a history entry whose job is still marked is
// finished by the next attempt (the history keeps an existing admission).

namespace {

bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

bool awaitsAdmission(const ConversionJob& job) {
    return job.status.type() == JobStatus::Type::pending && isTrue(job.watchAdmissionPending);
}

} // namespace

void QueueManager::markHistorySaveFailed(ConversionJob& job, const QString& errorDescription) {
    job.watchAdmissionError =
        QStringLiteral("History save failed. Admission is waiting for storage recovery: ") +
        errorDescription;
}

bool QueueManager::confirmWatchAdmission(const QUuid& jobID, const AdmissionRecorder& recorder) {
    // The job still awaits admission, looked up afresh at every step.
    auto awaiting = [this, &jobID]() -> const ConversionJob* {
        const auto index = indexOfJob(jobID);
        return index && awaitsAdmission(jobs().at(*index)) ? &jobs().at(*index) : nullptr;
    };
    const ConversionJob* job = awaiting();
    if (!job || !job->watchIdentitySnapshot) {
        return false;
    }
    if (!saveQueue()) {
        updateJob(jobID, [](ConversionJob& j) {
            j.watchAdmissionError =
                QStringLiteral("Queue save failed. Admission is waiting for storage recovery.");
        });
        return false;
    }
    job = awaiting();
    if (!job) {
        return false;
    }
    const WatchIdentitySnapshot snapshot = *job->watchIdentitySnapshot;
    if (const auto failure = recorder(snapshot)) {
        // Not saved here: the text reaches the file with the next save.
        updateJob(jobID, [&failure](ConversionJob& j) { markHistorySaveFailed(j, *failure); });
        return false;
    }
    if (!awaiting()) {
        return false;
    }
    updateJob(jobID, [](ConversionJob& j) {
        j.watchAdmissionPending.reset();
        j.watchAdmissionError.reset();
    });
    if (saveQueue()) {
        return true;
    }
    updateJob(jobID, [](ConversionJob& j) {
        j.watchAdmissionPending = true;
        j.watchAdmissionError =
            QStringLiteral("History saved; queue confirmation is waiting for storage recovery.");
    });
    return false;
}

void QueueManager::holdWatchAdmissions(const QUuid& watchEntryID) {
    QList<QUuid> held;
    for (const ConversionJob& job : jobs()) {
        if (job.watchIdentitySnapshot && job.watchIdentitySnapshot->watchEntryID == watchEntryID &&
            isTrue(job.watchAdmissionPending) && job.status.type() != JobStatus::Type::cancelled) {
            held.append(job.id);
        }
    }
    if (held.isEmpty()) {
        return;
    }
    for (const QUuid& id : held) {
        updateJob(id, [](ConversionJob& j) { j.watchAdmissionRequiresStart = true; });
    }
    saveQueue();
}
