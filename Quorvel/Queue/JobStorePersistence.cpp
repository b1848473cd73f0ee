/*
 * Loads and saves the job list as a JSON array. `load` reads the file, drops jobs that need no
 * resuming, sets interrupted jobs back to pending (or to completed, unverified, when their
 * published output still stands), fails jobs whose folder bookmarks no longer resolve, and then
 * replaces the list and records which pending jobs came from disk. An unreadable file goes to
 * `recoverUnreadable`, whose outcome decides whether later saves are allowed. Saves are numbered
 * from `m_saveCount`: `save` writes in place after draining the writer, `requestSave` hands a
 * snapshot to the background writer, and `applySaveResult` lets no older outcome overwrite a newer
 * one.
 */
#include "Queue/JobStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>

namespace {

// An absent flag counts as false.
bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

// An interrupted job whose planned output the queue recorded as published,
// and which still stands there.
bool isPublished(const ConversionJob& job) {
    // Matched by exact string, so it only hits when the recorded output was stored in the same
    // cleaned form.
    const QString destination = QDir::cleanPath(job.destinationPathString);
    if (!job.actualOutputPathStrings.contains(destination)) {
        return false;
    }
    // `lstat` looks at the entry itself: a symbolic link at the destination is not a regular file
    // here, even one pointing at a file.
    struct stat status {};
    return ::lstat(QFile::encodeName(destination).constData(), &status) == 0 &&
           S_ISREG(status.st_mode);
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
    // Jobs are numbered from 1 in the messages, and the first bad entry ends the decoding.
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

void JobStore::setStorage(Storage storage) {
    m_storage = std::move(storage);
}

void JobStore::say(const QString& message) const {
    if (m_storage.log) {
        m_storage.log(message);
    }
}

// Without a queue file the list is left as it is. On any read or decode failure `replace` is never
// reached, so the list keeps whatever it held.
void JobStore::load() {
    if (!m_storage.queueFile) {
        return;
    }
    // Waits for writes still pending to this path, so the read sees the last save rather than an
    // older file.
    BackgroundFileWriter::waitForWritesTo(*m_storage.queueFile);
    const auto bytes = QueueFileIO::readAll(*m_storage.queueFile);
    if (!bytes.ok()) {
        // A missing file is an ordinary first launch: an empty queue with no recovery state.
        if (bytes.error().kind != QueueFileError::Kind::missing) {
            recoverUnreadable(*m_storage.queueFile, bytes.error().message());
        }
        return;
    }
    auto decoded = decodeJobs(bytes.value());
    if (!decoded.ok()) {
        recoverUnreadable(*m_storage.queueFile, decoded.error());
        return;
    }

    QList<ConversionJob> kept;
    for (ConversionJob& job : decoded.value()) {
        const JobStatus::Type type = job.status.type();
        // Completed jobs are dropped, and so are cancelled ones unless their watch admission is
        // still pending; failed and pending jobs are kept as they are.
        if (type == JobStatus::Type::completed ||
            (type == JobStatus::Type::cancelled && !isTrue(job.watchAdmissionPending))) {
            continue;
        }
        kept.append(std::move(job));
    }
    for (ConversionJob& job : kept) {
        const JobStatus::Type type = job.status.type();
        // A job left in preparing or active was interrupted by the end of the previous session.
        if (type == JobStatus::Type::preparing || type == JobStatus::Type::active) {
            if (isPublished(job)) {
                // Its output was published before the previous session ended:
                // kept for this run as a finished job that nobody verified.
                job.status = JobStatus::completed();
                job.progress = 1.0;
                job.verificationStatus = VerificationStatus::unverified();
                job.verificationProgress = 0.0;
                say(QStringLiteral("Job '") + job.outputFileName() +
                    QStringLiteral("' was interrupted after its output was published: "
                                   "restored as completed, not verified"));
            } else {
                job.status = JobStatus::pending();
                job.progress = 0.0;
            }
        }
        // Checked after the status reset, so a lost bookmark overrides pending or completed; when
        // both folders fail, the output message is the one kept.
        if (job.sourceBookmarkData && !job.resolvedSourceFolderURL()) {
            job.status =
                JobStatus::failed(QStringLiteral("Cannot access source folder (permission lost)"));
            say(QStringLiteral("Job '") + job.outputFileName() +
                QStringLiteral("' failed: Cannot access source folder"));
        }
        if (job.outputBookmarkData && !job.resolvedOutputFolderURL()) {
            job.status =
                JobStatus::failed(QStringLiteral("Cannot access output folder (permission lost)"));
            say(QStringLiteral("Job '") + job.outputFileName() +
                QStringLiteral("' failed: Cannot access output folder"));
        }
    }
    replace(std::move(kept));
    // Counted after every rewrite, so jobs just failed for lost permissions are not among the
    // restored ones.
    m_restoredJobCount = count(JobStatus::Type::pending);
    m_restoredJobIds.clear();
    for (const ConversionJob& job : m_jobs) {
        if (job.status.type() == JobStatus::Type::pending)
            m_restoredJobIds.insert(job.id);
    }
    // An empty restore logs nothing.
    if (m_jobs.size() == 0) {
        return;
    }
    const int failed = count(JobStatus::Type::failed);
    if (failed > 0) {
        say(QStringLiteral("Restored %1 job(s), %2 failed (permission issues)")
                .arg(m_restoredJobCount)
                .arg(failed));
    } else {
        say(QStringLiteral("Restored %1 job(s) from previous session").arg(m_jobs.size()));
    }
}

// The copy sits beside the queue file under a fresh random name, and the exclusive copy then
// refuses to overwrite anything already there. Only a successful copy lets saves go on; otherwise
// `writesAllowed` is false for the rest of the run, so the unreadable file is never overwritten.
void JobStore::recoverUnreadable(const QString& queueFile, const QString& reason) {
    const QString copy = QFileInfo(queueFile).absoluteDir().filePath(
        QStringLiteral("queue-recovery-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
    const auto preserved = m_storage.preserveUnreadable(queueFile, copy);
    if (preserved.ok()) {
        m_recoveryState = QueueRecoveryState{queueFile, copy, reason, true};
        emit recoveryStateChanged();
        say(QStringLiteral("Warning: Could not load queue (") + reason +
            QStringLiteral("). Original preserved at ") + copy +
            QStringLiteral(". New queue work will persist."));
        return;
    }
    const QString second = preserved.error().message();
    m_recoveryState = QueueRecoveryState{
        queueFile, std::nullopt, reason + QStringLiteral(" Preservation failed: ") + second, false};
    emit recoveryStateChanged();
    say(QStringLiteral("Warning: Could not load queue (") + reason +
        QStringLiteral(") or preserve it (") + second + QStringLiteral("). Original retained at ") +
        queueFile + QStringLiteral(". Queue persistence is blocked; new work is temporary."));
}

// Indented, with sorted keys, so an unchanged list encodes to the same bytes each time.
QByteArray JobStore::encode(const QList<ConversionJob>& jobs) {
    QJsonArray array;
    for (const ConversionJob& job : jobs) {
        array.append(job.toJson()); // QJsonObject keeps its keys sorted
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// A blocked recovery refuses without setting the persistence error, since the recovery state
// already reports it.
bool JobStore::maySave() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_recoveryState && !m_recoveryState->writesAllowed) {
        return false;
    }
    if (!m_storage.queueFile) {
        setPersistenceError(QStringLiteral("Queue storage unavailable; changes are temporary."));
        return false;
    }
    return true;
}

// Emits only on an actual change, so repeated identical failures stay quiet.
void JobStore::setPersistenceError(const std::optional<QString>& error) {
    if (m_persistenceError != error) {
        m_persistenceError = error;
        emit persistenceErrorChanged();
    }
}

// Save numbers only grow. Example: saves 3 and 4 are written, 4 fails and is applied, then 3's
// success arrives late: 3 is below 4, so the error stays.
bool JobStore::applySaveResult(quint64 save, const Result<Done, QueueFileError>& written) {
    if (save < m_appliedSave) {
        return written.ok(); // a newer save has spoken already
    }
    m_appliedSave = save;
    if (written.ok()) {
        setPersistenceError(std::nullopt);
        return true;
    }
    // One warning per run of failures: the first success clears the error.
    if (!m_persistenceError) {
        setPersistenceError(QStringLiteral("Queue may not persist: ") + written.error().message());
        say(QStringLiteral("Warning: Failed to save queue - ") + written.error().message());
    }
    return false;
}

bool JobStore::save() {
    if (!maySave()) {
        return false;
    }
    // Draining the writer first means this synchronous write lands last, and its number, the
    // highest, means its outcome is applied.
    waitForSaves(); // an earlier save never lands after this one
    const quint64 save = ++m_saveCount;
    return applySaveResult(save, m_storage.write(encode(m_jobs), *m_storage.queueFile));
}

bool JobStore::requestSave() {
    if (!maySave()) {
        return false;
    }
    // Numbered on this thread before it is handed on, so the order of the numbers is the order of
    // the requests.
    const quint64 save = ++m_saveCount;
    // Guards the reply that comes back later: the store may be destroyed before the write
    // finishes.
    const QPointer<JobStore> self(this);
    // A copy of the list costs nothing (its jobs are shared until changed);
    // encoding 2,000 jobs does, so that happens on the writer's thread.
    m_writer->submit(
        save, [snapshot = m_jobs] { return encode(snapshot); }, *m_storage.queueFile,
        m_storage.write,
        [self](quint64 done, const Result<Done, QueueFileError>& result) {
            // Back on the store's thread; dropped when the store is gone by then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, done, result] {
                    if (self) {
                        self->applySaveResult(done, result);
                    }
                },
                Qt::QueuedConnection);
        });
    return true;
}

void JobStore::waitForSaves() {
    m_writer->waitForIdle();
}

// The recorded ids are cleared whatever happens; among them only jobs still pending are removed,
// and any job that has started or failed since stays in the list.
QList<ConversionJob> JobStore::removeRestoredPending() {
    const QSet<QUuid> restored = std::exchange(m_restoredJobIds, {});
    return removeIf([&restored](const ConversionJob& job) {
        return job.status.type() == JobStatus::Type::pending && restored.contains(job.id);
    });
}
