#include "Queue/QueueManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

// The whole file as a list of jobs, or why it cannot be one. A single job
// that does not read makes the whole file unreadable: nothing is dropped
// silently.
Result<QList<ConversionJob>, QString> decodeJobs(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return QStringLiteral("The queue file is not valid JSON (%1 at offset %2).")
            .arg(parseError.errorString())
            .arg(parseError.offset);
    }
    if (!document.isArray()) {
        return QStringLiteral("The queue file does not hold a list of jobs.");
    }
    QList<ConversionJob> jobs;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            return QStringLiteral("Job %1 of the queue file is not an object.").arg(i + 1);
        }
        auto job = ConversionJob::fromJson(array.at(i).toObject());
        if (!job.ok()) {
            return QStringLiteral("Job %1 of the queue file cannot be read: %2")
                .arg(i + 1)
                .arg(job.error().message);
        }
        jobs.append(std::move(job).value());
    }
    return jobs;
}

} // namespace

void QueueManager::loadQueue() {
    if (!m_queueFilePath) {
        return;
    }
    const auto bytes = QueueFileIO::readAll(*m_queueFilePath);
    if (!bytes.ok()) {
        if (bytes.error().kind != QueueFileError::Kind::missing) {
            recoverUnreadableQueue(*m_queueFilePath, bytes.error().message());
        }
        return;
    }
    auto decoded = decodeJobs(bytes.value());
    if (!decoded.ok()) {
        recoverUnreadableQueue(*m_queueFilePath, decoded.error());
        return;
    }

    QList<ConversionJob> kept;
    for (ConversionJob& job : decoded.value()) {
        const JobStatus::Type type = job.status.type();
        if (type == JobStatus::Type::completed ||
            (type == JobStatus::Type::cancelled && !isTrue(job.watchAdmissionPending))) {
            continue;
        }
        kept.append(std::move(job));
    }
    for (ConversionJob& job : kept) {
        const JobStatus::Type type = job.status.type();
        if (type == JobStatus::Type::preparing || type == JobStatus::Type::active) {
            job.status = JobStatus::pending();
            job.progress = 0.0;
        }
        if (job.sourceBookmarkData && !job.resolvedSourceFolderURL()) {
            job.status =
                JobStatus::failed(QStringLiteral("Cannot access source folder (permission lost)"));
            log(QStringLiteral("Job '") + job.outputFileName() +
                QStringLiteral("' failed: Cannot access source folder"));
        }
        if (job.outputBookmarkData && !job.resolvedOutputFolderURL()) {
            job.status =
                JobStatus::failed(QStringLiteral("Cannot access output folder (permission lost)"));
            log(QStringLiteral("Job '") + job.outputFileName() +
                QStringLiteral("' failed: Cannot access output folder"));
        }
    }
    m_jobs = std::move(kept);
    emit jobsChanged();
    m_restoredJobCount = pendingJobCount();
    m_restoredJobIds.clear();
    for (const ConversionJob& job : m_jobs) {
        if (job.status.type() == JobStatus::Type::pending)
            m_restoredJobIds.insert(job.id);
    }
    if (m_jobs.isEmpty()) {
        return;
    }
    const int failed = failedJobCount();
    if (failed > 0) {
        log(QStringLiteral("Restored %1 job(s), %2 failed (permission issues)")
                .arg(m_restoredJobCount)
                .arg(failed));
    } else {
        log(QStringLiteral("Restored %1 job(s) from previous session").arg(m_jobs.size()));
    }
}

void QueueManager::recoverUnreadableQueue(const QString& queueFile, const QString& reason) {
    const QString copy = QFileInfo(queueFile).absoluteDir().filePath(
        QStringLiteral("queue-recovery-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
    const auto preserved = m_preserveUnreadableQueue(queueFile, copy);
    if (preserved.ok()) {
        m_recoveryState = QueueRecoveryState{queueFile, copy, reason, true};
        emit recoveryStateChanged();
        log(QStringLiteral("Warning: Could not load queue (") + reason +
            QStringLiteral("). Original preserved at ") + copy +
            QStringLiteral(". New queue work will persist."));
        return;
    }
    const QString second = preserved.error().message();
    m_recoveryState = QueueRecoveryState{
        queueFile, std::nullopt, reason + QStringLiteral(" Preservation failed: ") + second, false};
    emit recoveryStateChanged();
    log(QStringLiteral("Warning: Could not load queue (") + reason +
        QStringLiteral(") or preserve it (") + second + QStringLiteral("). Original retained at ") +
        queueFile + QStringLiteral(". Queue persistence is blocked; new work is temporary."));
}

bool QueueManager::saveQueue() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_recoveryState && !m_recoveryState->writesAllowed) {
        return false;
    }
    auto setError = [this](const std::optional<QString>& error) {
        if (m_persistenceError != error) {
            m_persistenceError = error;
            emit persistenceErrorChanged();
        }
    };
    if (!m_queueFilePath) {
        setError(QStringLiteral("Queue storage unavailable; changes are temporary."));
        return false;
    }
    QJsonArray array;
    for (const ConversionJob& job : m_jobs) {
        array.append(job.toJson()); // QJsonObject keeps its keys sorted
    }
    const auto written =
        m_writeQueue(QJsonDocument(array).toJson(QJsonDocument::Indented), *m_queueFilePath);
    if (written.ok()) {
        setError(std::nullopt);
        return true;
    }
    // One warning per run of failures: the first success clears the error.
    if (!m_persistenceError) {
        setError(QStringLiteral("Queue may not persist: ") + written.error().message());
        log(QStringLiteral("Warning: Failed to save queue - ") + written.error().message());
    }
    return false;
}

void QueueManager::replaceJobs(QList<ConversionJob> jobs) {
    m_jobs = std::move(jobs);
    emit jobsChanged();
}

bool QueueManager::updateJob(const QUuid& id, const std::function<void(ConversionJob&)>& change) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto index = indexOfJob(id);
    if (!index) {
        return false;
    }
    change(m_jobs[*index]);
    emit jobsChanged();
    return true;
}

std::optional<qsizetype> QueueManager::indexOfJob(const QUuid& id) const {
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

namespace {

int countOf(const QList<ConversionJob>& jobs, JobStatus::Type type) {
    return int(std::count_if(jobs.begin(), jobs.end(),
                             [type](const ConversionJob& j) { return j.status.type() == type; }));
}

VerificationOutcome outcomeOf(const VerificationStatus& status) {
    switch (status.type()) {
    case VerificationStatus::Type::verified:
    case VerificationStatus::Type::warning:
        return VerificationOutcome::passed;
    case VerificationStatus::Type::unverified:
    case VerificationStatus::Type::verifying:
        return VerificationOutcome::pending;
    case VerificationStatus::Type::failed:
        return VerificationOutcome::failed;
    }
    return VerificationOutcome::pending;
}

} // namespace

int QueueManager::pendingJobCount() const {
    return countOf(m_jobs, JobStatus::Type::pending);
}
int QueueManager::completedJobCount() const {
    return countOf(m_jobs, JobStatus::Type::completed);
}
int QueueManager::failedJobCount() const {
    return countOf(m_jobs, JobStatus::Type::failed);
}
int QueueManager::cancelledJobCount() const {
    return countOf(m_jobs, JobStatus::Type::cancelled);
}

int QueueManager::completedJobCount(VerificationOutcome verification) const {
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [verification](const ConversionJob& j) {
        return j.status.type() == JobStatus::Type::completed &&
               outcomeOf(j.verificationStatus) == verification;
    }));
}

std::optional<ConversionJob> QueueManager::activeJob() const {
    for (const ConversionJob& job : m_jobs) {
        const JobStatus::Type type = job.status.type();
        if (type == JobStatus::Type::preparing || type == JobStatus::Type::active) {
            return job;
        }
    }
    return std::nullopt;
}

void QueueManager::clearRestoredPendingJobs() {
    // Jobs added or admitted in this run are not the banner's to clear.
    const qsizetype removed = m_jobs.removeIf([this](const ConversionJob& job) {
        return job.status.type() == JobStatus::Type::pending && m_restoredJobIds.contains(job.id);
    });
    m_restoredJobIds.clear();
    if (removed == 0)
        return;
    emit jobsChanged();
    saveQueue();
}
