/*
 * Runs the conversion queue one job at a time as coroutines. processQueue keeps picking the first
 * runnable job in the store, awaits processJob on a copy of it and requests a save, until no job
 * is runnable or the app is quitting. processJob moves a job through preparing, active and a final
 * status: it resolves folders, opens security-scoped access, checks free space, runs the join with
 * at most one retry for transient errors, and auto-verifies a success. endJob ends each path of
 * processJob that set m_currentJobId, except the paths where the queue was destroyed during an
 * await. A QPointer to the queue is checked after each await, because the queue can be destroyed
 * while the coroutine is suspended.
 */
#include "Queue/QueueManager.h"

#include "Core/TempDirectoryManager.h"
#include "Queue/DurationText.h"
#include "Queue/QueueJobRules.h"
#include "Queue/SourceBytes.h"
#include "Queue/SpeedTracker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUrl>

namespace {

using QueueJobRules::isRunnable;
using QueueJobRules::post;

} // namespace

// Every alternative of the JobError variant offers message(), so one generic visitor serves them
// all.
QString QueueManager::describe(const JobError& error) {
    return std::visit([](const auto& e) { return e.message(); }, error);
}

// Decides whether a failed join gets its single retry in processJob. A tool error qualifies only
// as conversionFailed and a guard error only as probeFailed. Any other alternative qualifies
// unless it is a publication conflict.
bool QueueManager::isTransient(const JobError& error) {
    using Kind = FFmpegWrapper::FFmpegError::Kind;
    if (const auto* tool = std::get_if<FFmpegWrapper::FFmpegError>(&error)) {
        return tool->kind == Kind::conversionFailed;
    }
    if (const auto* guard = std::get_if<StreamParameterGuard::GuardError>(&error)) {
        return guard->kind == StreamParameterGuard::GuardError::Kind::probeFailed;
    }
    // A taken name stays taken; file-system, copy and launch errors may pass.
    return !std::holds_alternative<OutputPublication::Conflict>(error);
}

// True only when the id is the current job and that job is still listed with active status; a
// removed job or one in any other status gives false.
bool QueueManager::isCurrentActiveJob(const QUuid& jobId) const {
    if (m_currentJobId != jobId) {
        return false;
    }
    const auto index = indexOfJob(jobId);
    return index && m_store.jobs().at(*index).status.type() == JobStatus::Type::active;
}

// Bundles the callbacks of one join attempt. Progress, copy progress and metrics carry the ticket,
// so reports from a superseded attempt are dropped; the log relay takes no ticket and keeps every
// line.
QueueManager::JoinRelays QueueManager::makeJoinRelays(const RelayTicket& ticket, double weight,
                                                      double totalDuration,
                                                      const QString& stagedOutput) {
    JoinRelays relays;
    relays.progress = joinProgressRelay(ticket.jobId, weight, ticket);
    relays.copyProgress = copyProgressRelay(ticket.jobId, ticket);
    relays.metrics = metricsRelay(totalDuration, stagedOutput, ticket);
    relays.log = makeJobLogRelay(ticket.jobId);
    return relays;
}

std::function<void(const QString&)> QueueManager::makeJobLogRelay(const QUuid& jobId) {
    Q_UNUSED(jobId);
    const QPointer<QueueManager> self(this);
    // Log lines are a record, not live state: every line of every attempt is
    // written, in order, also once its job has ended (a tool's closing lines
    // arrive then). Only progress and metrics of an ended attempt are dropped.
    QThread* const home = thread(); // compared only: never touched from elsewhere
    // Captures a QPointer rather than this, so a line that arrives after the queue is destroyed is
    // never written through a dangling pointer. The home thread is captured once here and compared
    // on each call.
    return [self, home](const QString& line) {
        // On the queue's own thread the line is written at once, so the
        // console keeps the order in which the tools spoke.
        if (QThread::currentThread() == home && self) {
            self->log(line);
        } else {
            // From another thread, or once the queue is gone, the line is handed to post together
            // with the guarded pointer.
            post(self, [line](QueueManager& queue) { queue.log(line); });
        }
    };
}

QCoro::Task<> QueueManager::processQueue() {
    // A call made while a run is under way returns at once, so only one loop drains the queue.
    if (m_isProcessing) {
        co_return;
    }
    const QPointer<QueueManager> self(this);
    m_isProcessing = true;
    emit isProcessingChanged();
    // Session totals restart at zero on each run; estimatedQueueTimeRemaining divides them to get
    // the observed byte rate.
    m_sessionBytesDone = 0;
    m_sessionSecondsDone = 0.0;
    enableSleepPrevention();
    log(QStringLiteral("=== Queue processing started ==="));
    // Quitting stops the loop before the next job is picked, but the job in progress is awaited to
    // its end first.
    while (!m_isQuitting) {
        // The store is searched afresh each round, since jobs can be added, removed or changed
        // while a job runs.
        const auto next = std::find_if(m_store.jobs().cbegin(), m_store.jobs().cend(), isRunnable);
        if (next == m_store.jobs().cend()) {
            break;
        }
        // A copy is taken because processJob spans suspensions, during which the listed jobs may
        // change.
        const ConversionJob job = *next;
        auto processing = processJob(job);
        co_await processing;
        if (!self) {
            co_return; // the queue is gone: nothing is left to record
        }
        requestSave();
    }
    disableSleepPrevention();
    m_isProcessing = false;
    emit isProcessingChanged();
    log(QStringLiteral("=== Queue processing complete ==="));
    requestSave();
}

QCoro::Task<> QueueManager::processJob(ConversionJob job) {
    const QUuid id = job.id;
    const QPointer<QueueManager> self(this);
    {
        // The caller's copy may be stale, so the listed job must still exist and still be
        // runnable.
        const auto index = indexOfJob(id);
        if (!index || !isRunnable(m_store.jobs().at(*index))) {
            co_return;
        }
    }
    // Setting the current id here lets isCurrentActiveJob see this job; endJob clears it again.
    m_currentJobId = id;
    m_activeMetrics.reset();
    emit activeMetricsChanged();
    updateJob(id, [](ConversionJob& listed) {
        listed.status = JobStatus::preparing();
        listed.progress = 0.0;
        listed.startedAt = QDateTime::currentDateTimeUtc();
    });

    const ConversionEstimate estimate =
        m_speedTracker->estimate(job.clips, job.settings.outputContainer);
    m_currentJobEstimate = estimate;
    emit currentJobEstimateChanged();

    const QString name = job.outputFileName();
    const QString destination = QDir::cleanPath(job.destinationPathString);
    log(QStringLiteral("--- Starting job: ") + name + QStringLiteral(" ---"));
    log(QStringLiteral("Folder: ") + job.folderName);
    log(QStringLiteral("Segments: %1").arg(job.clips.size()));
    log(QStringLiteral("Output: ") + destination);
    // The multiplier is printed with no decimals: 2.6 shows as "3x realtime".
    log(QStringLiteral("Estimated time: ") + formatEstimate(estimate.estimatedSeconds) +
        QStringLiteral(" (%1x realtime)").arg(estimate.speedMultiplier, 0, 'f', 0));

    // May renew a stale source bookmark and write the renewed data back to the listed job.
    const QString sourceFolder = resolveSourceFolder(job);
    QString outputFolder;
    // When the output bookmark resolves, the copy may hold renewed bookmark data, which is copied
    // to the listed job; otherwise the folder is the directory that contains the destination file.
    if (const auto resolved = job.resolvedOutputFolderURL()) {
        outputFolder = resolved->toLocalFile();
        updateJob(id, [&job](ConversionJob& listed) {
            listed.outputBookmarkData = job.outputBookmarkData;
        });
    } else {
        outputFolder = QFileInfo(destination).absolutePath();
    }

    // Both accesses are opened before any check, so failPreflight and endJob can close whichever
    // of them was started.
    const SecurityScopedAccessResult sourceAccess = beginSecurityScopedAccess(sourceFolder);
    const SecurityScopedAccessResult outputAccess = beginSecurityScopedAccess(outputFolder);
    // Shared exit for preflight failures: it marks the job failed only while it is still
    // preparing, and it always calls endJob.
    auto failPreflight = [&](const QString& message, const QString& line) {
        // Stop pressed meanwhile decides: the job stays cancelled, and the
        // console says so rather than reporting a failure.
        bool stopped = true;
        updateJob(id, [&message, &stopped](ConversionJob& listed) {
            if (listed.status.type() == JobStatus::Type::preparing) {
                listed.status = JobStatus::failed(message);
                stopped = false;
            }
        });
        if (stopped) {
            // A job removed from the queue in the meantime gets no log line at all.
            if (indexOfJob(id)) {
                log(QStringLiteral("Job cancelled: ") + name);
            }
        } else {
            log(line);
        }
        endJob(id, sourceFolder, sourceAccess, outputFolder, outputAccess);
    };
    if (sourceAccess == SecurityScopedAccessResult::failed) {
        failPreflight(
            QStringLiteral("Cannot access source folder - permission denied or bookmark expired"),
            QStringLiteral("FAILED: Cannot access source folder for ") + name);
        co_return;
    }
    if (outputAccess == SecurityScopedAccessResult::failed) {
        failPreflight(
            QStringLiteral("Cannot access output folder - permission denied or bookmark expired"),
            QStringLiteral("FAILED: Cannot access output folder for ") + name);
        co_return;
    }
    const QString tempDirectory = TempDirectoryManager::shared().effectiveTempDirectory();
    // A message is returned only on a shortage, and that message becomes the job's failure text.
    if (const auto shortage = checkFreeSpace(job, tempDirectory, outputFolder)) {
        failPreflight(*shortage, QStringLiteral("FAILED preflight: ") + *shortage);
        co_return;
    }
    log(QStringLiteral("Preflight OK — ") + preflightSummary(job, tempDirectory, outputFolder));

    QElapsedTimer clock;
    clock.start();
    // Measured once, before any attempt, for the speed tracker and the session totals after a
    // success.
    const qint64 sourceBytes = totalFileSize(job.clips);
    const double mediaSeconds = job.totalDuration();
    // Allows exactly one retry; cleared after the first transient failure.
    bool firstAttempt = true;
    // Stop is final: a job cancelled while it was prepared is not joined.
    if (const auto index = indexOfJob(id);
        !index || m_store.jobs().at(*index).status.type() != JobStatus::Type::preparing) {
        if (index) {
            log(QStringLiteral("Job cancelled: ") + name);
        }
        endJob(id, sourceFolder, sourceAccess, outputFolder, outputAccess);
        co_return;
    }
    // Only from here does the job count as active, which isCurrentActiveJob and the cancellation
    // checks below rely on.
    updateJob(id, [](ConversionJob& listed) { listed.status = JobStatus::active(); });

    // Each pass is one join attempt. Every pass ends in break or co_return, except the single
    // retry's continue.
    while (true) {
        auto joining = runJoin(job);
        auto joined = co_await joining;
        if (!self) {
            co_return;
        }
        // Cancellation or removal during the join is read from the store, because the local copy
        // still holds the status it was picked with.
        const auto index = indexOfJob(id);
        const bool cancelled =
            !index || m_store.jobs().at(*index).status.type() == JobStatus::Type::cancelled;
        if (joined.ok()) {
            const QStringList outputs = joined.value();
            // Stop is final: a job it cancelled keeps its published file as a
            // recorded output but is never marked completed.
            updateJob(id, [&outputs, cancelled](ConversionJob& listed) {
                QList<QUrl> urls;
                for (const QString& path : outputs) {
                    urls.append(QUrl::fromLocalFile(path));
                }
                listed.setActualOutputURLs(urls);
                listed.isFinishing = false;
                if (!cancelled) {
                    listed.status = JobStatus::completed();
                    listed.progress = 1.0;
                }
            });
            if (cancelled) {
                log(QStringLiteral("Job cancelled: ") + name);
                break;
            }
            // When quitting, verification is skipped and the timing and success log follow at
            // once.
            if (!m_isQuitting) {
                auto verifying = autoVerifyFast(id);
                co_await verifying;
                if (!self) {
                    co_return;
                }
            }
            // The clock started before the first attempt, so this time includes a failed first
            // attempt and the fast verification. For example, 120 s of media done in 40 s logs
            // "3.0x realtime".
            const double elapsed = double(clock.nsecsElapsed()) / 1e9;
            if (elapsed > 0.0) {
                m_speedTracker->recordConversion(sourceBytes, job.settings.outputContainer, elapsed,
                                                 mediaSeconds);
                m_sessionBytesDone = saturatingAdd(m_sessionBytesDone, sourceBytes);
                m_sessionSecondsDone += elapsed;
                log(QStringLiteral("SUCCESS: ") + name + QStringLiteral(" - ") +
                    QString::number(mediaSeconds / elapsed, 'f', 1) + QStringLiteral("x realtime"));
            } else {
                log(QStringLiteral("SUCCESS: ") + name);
            }
            break;
        }
        const JobError error = std::move(joined).error();
        if (m_isQuitting && !cancelled) {
            // Left as it was: the saved queue holds an interrupted job, which
            // the next start restores as pending.
            log(QStringLiteral("Job interrupted by quitting: ") + name);
            break;
        }
        // A cancelled job that is still listed is logged; one that was removed is dropped
        // silently.
        if (cancelled) {
            if (index) {
                log(QStringLiteral("Job cancelled: ") + name);
            }
            break;
        }
        // The index is present here, because a missing index counts as cancelled above. If the
        // destination is already among the recorded outputs, the failure came after publication
        // and no retry is made.
        const bool published =
            m_store.jobs().at(*index).actualOutputURLs().contains(QUrl::fromLocalFile(destination));
        if (firstAttempt && !published && isTransient(error)) {
            log(QStringLiteral("Transient error on ") + name +
                QStringLiteral(" (attempt 1/2) — retrying: ") + describe(error));
            firstAttempt = false;
            // Status goes back to active and progress to zero, so the retry's reports start from
            // an empty bar.
            updateJob(id, [](ConversionJob& listed) {
                listed.status = JobStatus::active();
                listed.progress = 0.0;
            });
            continue;
        }
        updateJob(id, [&error](ConversionJob& listed) {
            listed.status = JobStatus::failed(describe(error));
            listed.isFinishing = false;
        });
        log(QStringLiteral("FAILED: ") + name + QStringLiteral(" - ") + describe(error));
        break;
    }
    // Reached after every break; the co_return paths taken after the queue was destroyed skip it.
    endJob(id, sourceFolder, sourceAccess, outputFolder, outputAccess);
}

// Returns the folder to access: the stored path when the bookmark does not resolve, otherwise the
// resolved URL's local path. The job is taken by non-const reference because resolving may update
// its bookmark and path, which are then copied to the listed job.
QString QueueManager::resolveSourceFolder(ConversionJob& job) {
    const auto resolved = job.resolvedSourceFolderURL();
    if (!resolved) {
        return job.sourceFolderPathString; // the stored path, unchanged
    }
    // A stale bookmark was just renewed and the path follows the folder.
    updateJob(job.id, [&job](ConversionJob& listed) {
        listed.sourceBookmarkData = job.sourceBookmarkData;
        listed.sourceFolderPathString = QDir::cleanPath(job.sourceFolderPathString);
    });
    return resolved->toLocalFile();
}

// Clears all state tied to the running job and notifies listeners. It then ends only the accesses
// that beginSecurityScopedAccess reported as started; any other result is left alone.
void QueueManager::endJob(const QUuid& jobId, const QString& sourceFolder,
                          SecurityScopedAccessResult source, const QString& outputFolder,
                          SecurityScopedAccessResult output) {
    m_currentJobId.reset();
    // With the ticket reset, late reports from the ended attempt fail the ticket check in the
    // relays.
    m_activeRelay.reset();
    m_currentJobEstimate.reset();
    emit currentJobEstimateChanged();
    setSlowSpeedWarning(std::nullopt);
    m_activeMetrics.reset();
    emit activeMetricsChanged();
    // isFinishing is cleared on every exit, including failures and cancellations.
    updateJob(jobId, [](ConversionJob& listed) { listed.isFinishing = false; });
    if (source == SecurityScopedAccessResult::started) {
        endSecurityScopedAccess(sourceFolder);
    }
    if (output == SecurityScopedAccessResult::started) {
        endSecurityScopedAccess(outputFolder);
    }
}
