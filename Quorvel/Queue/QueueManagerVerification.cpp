/*
 * Verifies converted outputs against their sources and records the outcome on the job.
 * autoVerifyFast runs the fast checks after a conversion and escalates to thoroughVerify when the
 * worst result is a warning or a failure. Both go through beginVerification, which marks the job
 * as verifying and sets m_isVerifying, and then finishVerification. That stores the result, logs a
 * summary and clears m_isVerifying once no listed job is still verifying. verificationStatus folds
 * a result into a verified, warning or failed status.
 */
#include "Queue/QueueManager.h"

#include "Queue/QueueJobRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

namespace {

using QueueJobRules::post;

QString severityMark(CheckSeverity severity) {
    switch (severity) {
    case CheckSeverity::pass:
    case CheckSeverity::info:
        return QStringLiteral("✓");
    case CheckSeverity::warning:
        return QStringLiteral("⚠");
    case CheckSeverity::fail:
        return QStringLiteral("✗");
    }
    // Reached only for a value outside the listed enumerators, which is shown as a pass.
    return QStringLiteral("✓");
}

// Returns a pointer into result.checks, valid only while that result lives and its checks are
// unchanged.
const VerificationCheck* firstOfKind(const SourceTargetResult& result,
                                     VerificationCheck::Kind kind) {
    for (const VerificationCheck& check : result.checks) {
        if (check.kind == kind) {
            return &check;
        }
    }
    return nullptr;
}

} // namespace

SourceTargetVerifier::SourceTargetInput
QueueManager::makeVerificationInput(const ConversionJob& job) {
    SourceTargetVerifier::SourceTargetInput input;
    for (const DJIClip& clip : job.clips) {
        input.sourceSegments.append(clip.videoFilePath);
        input.sourceParams.push_back(clip.streamInfo);
    }
    const QList<QUrl> outputs = job.actualOutputURLs();
    // The first recorded output is checked when one exists; otherwise the planned destination path
    // is used.
    input.outputURL = outputs.isEmpty() ? QDir::cleanPath(job.destinationPathString)
                                        : outputs.first().toLocalFile();
    if (!job.clips.isEmpty()) {
        const DJIClip& first = job.clips.first();
        // Audio presence and the GoPro family are judged from the first clip only.
        input.hasAudio = first.streamInfo && first.streamInfo->audio.has_value();
        input.isGoProFamily = first.family == DJIFilenameParser::CameraFamily::goPro;
        if (input.isGoProFamily && first.streamInfo) {
            input.sourceGpmdIndex = first.streamInfo->dataStreamIndex;
        }
    }
    input.appliedTimecode = job.appliedTimecode;
    return input;
}

VerificationStatus QueueManager::verificationStatus(const SourceTargetResult& result) {
    using Kind = VerificationCheck::Kind;
    if (result.tier == SourceTargetResult::Tier::thorough) {
        // A passing byte-exact hash outweighs structural warnings, but not a
        // wrong timecode or telemetry that did not come through.
        const VerificationCheck* hash = firstOfKind(result, Kind::hashMatch);
        const VerificationCheck* timecode = firstOfKind(result, Kind::timecodeWriteback);
        const bool telemetryKept =
            std::all_of(result.checks.begin(), result.checks.end(), [](const VerificationCheck& c) {
                return c.kind != Kind::gpmdParity || c.severity == CheckSeverity::pass;
            });
        if (hash && hash->severity == CheckSeverity::pass &&
            (!timecode || timecode->severity != CheckSeverity::fail) && telemetryKept) {
            return VerificationStatus::verified();
        }
    }
    // Otherwise the worst severity decides: info counts as verified, and a failure without detail
    // gets an empty message.
    switch (result.worstSeverity()) {
    case CheckSeverity::pass:
    case CheckSeverity::info:
        return VerificationStatus::verified();
    case CheckSeverity::warning:
        return VerificationStatus::warning(result.summary());
    case CheckSeverity::fail:
        return VerificationStatus::failed(result.firstFailureDetail().value_or(QString()));
    }
    return VerificationStatus::verified();
}

void QueueManager::applyVerificationResult(const SourceTargetResult& result, const QUuid& jobID) {
    updateJob(jobID, [&result](ConversionJob& job) {
        job.sourceTargetResult = result;
        job.verificationStatus = verificationStatus(result);
        job.isDeepVerifying = false;
    });
}

void QueueManager::logVerificationSummary(const SourceTargetResult& result,
                                          const QString& jobName) {
    log(severityMark(result.worstSeverity()) + QLatin1Char(' ') + jobName + QStringLiteral(": ") +
        result.summary());
}

void QueueManager::beginVerification(const QUuid& jobID, bool deep) {
    // Only the latest job is remembered here; finishVerification clears it.
    m_currentVerificationJobId = jobID;
    if (!m_isVerifying) {
        m_isVerifying = true;
        emit isVerifyingChanged();
    }
    updateJob(jobID, [deep](ConversionJob& listed) {
        listed.verificationStatus = VerificationStatus::verifying();
        listed.verificationProgress = 0.0;
        listed.isDeepVerifying = deep;
    });
}

void QueueManager::finishVerification(const SourceTargetResult& result, const QUuid& jobID,
                                      const QString& jobName) {
    applyVerificationResult(result, jobID);
    updateJob(jobID, [](ConversionJob& job) { job.verificationProgress = 1.0; });
    logVerificationSummary(result, jobName);
    m_currentVerificationJobId.reset();
    // Other jobs may still be verifying, so the flag follows a scan of the store instead of being
    // cleared outright.
    const bool stillVerifying =
        std::any_of(m_store.jobs().begin(), m_store.jobs().end(), [](const auto& job) {
            return job.verificationStatus.type() == VerificationStatus::Type::verifying;
        });
    if (m_isVerifying != stillVerifying) {
        m_isVerifying = stillVerifying;
        emit isVerifyingChanged();
    }
    requestSave();
}

namespace {

struct VerificationRelays {
    SourceTargetVerifier::Progress progress;
    SourceTargetVerifier::Log log;
};

// A fraction that arrives once the run's result is in is dropped, so the
// finished job keeps its full progress.
VerificationRelays makeVerificationRelays(QueueManager* queue, const QUuid& jobID) {
    const QPointer<QueueManager> self(queue);
    return {[self, jobID](double fraction) {
                post(self, [jobID, fraction](QueueManager& q) {
                    // The status is checked when the fraction is applied, so a fraction posted
                    // before the result but applied after it is dropped.
                    const auto index = q.indexOfJob(jobID);
                    if (index && q.jobs().at(*index).verificationStatus.type() ==
                                     VerificationStatus::Type::verifying) {
                        q.updateJob(jobID, [fraction](ConversionJob& job) {
                            job.verificationProgress = fraction;
                        });
                    }
                });
            },
            [self, home = queue->thread()](const QString& line) {
                // At once on the queue's thread, so the lines stay in order.
                if (QThread::currentThread() == home && self) {
                    self->log(line);
                } else {
                    post(self, [line](QueueManager& q) { q.log(line); });
                }
            }};
}

} // namespace

QCoro::Task<> QueueManager::autoVerifyFast(QUuid jobID) {
    const auto index = indexOfJob(jobID);
    if (!index) {
        co_return;
    }
    // A copy, because the listed jobs may change while the checks are awaited.
    const ConversionJob job = m_store.jobs().at(*index);
    const SourceTargetVerifier::SourceTargetInput input = makeVerificationInput(job);
    beginVerification(jobID, false);
    log(QStringLiteral("--- Auto-verify (fast): ") + job.outputFileName() + QStringLiteral(" ---"));

    QElapsedTimer clock;
    clock.start();
    const VerificationRelays relays = makeVerificationRelays(this, jobID);
    const QPointer<QueueManager> self(this);
    // The local shared_ptr keeps the verifier alive for the whole run, even if the queue is
    // destroyed meanwhile.
    const std::shared_ptr<SourceTargetVerifier> verifier = m_verifier;
    auto checking = verifier->runFastChecks(input, relays.progress, relays.log);
    const QList<VerificationCheck> checks = co_await checking;
    if (!self) {
        co_return;
    }
    SourceTargetResult result;
    result.tier = SourceTargetResult::Tier::fast;
    result.checks = checks;
    result.verifiedAt = QDateTime::currentDateTimeUtc();
    // Duration in seconds, from nanoseconds: 2,500,000,000 ns gives 2.5.
    result.duration = double(clock.nsecsElapsed()) / 1e9;
    finishVerification(result, jobID, job.outputFileName());

    const CheckSeverity worst = result.worstSeverity();
    // Escalation runs after the fast result is already stored, so the job shows the fast outcome
    // until the thorough one replaces it.
    if (worst == CheckSeverity::warning || worst == CheckSeverity::fail) {
        log(QStringLiteral("Auto-escalating to byte-exact hash (fast verify flagged an anomaly)…"));
        auto escalation = thoroughVerify(jobID, QStringLiteral("auto-escalation"));
        co_await escalation;
        // Nothing follows: a queue gone meanwhile is not touched.
    }
}

QCoro::Task<> QueueManager::thoroughVerify(QUuid jobID, QString reason) {
    const auto index = indexOfJob(jobID);
    if (!index) {
        co_return;
    }
    // Non-const because resolveSourceFolder may renew its bookmark and path.
    ConversionJob job = m_store.jobs().at(*index);
    const SourceTargetVerifier::SourceTargetInput input = makeVerificationInput(job);
    const QString sourceFolder = resolveSourceFolder(job);
    // Source access is opened before the run and closed afterwards only when it was reported as
    // started.
    const SecurityScopedAccessResult access = beginSecurityScopedAccess(sourceFolder);
    beginVerification(jobID, true);
    log(QStringLiteral("--- Thorough verify (") + reason + QStringLiteral("): ") +
        job.outputFileName() + QStringLiteral(" ---"));

    const VerificationRelays relays = makeVerificationRelays(this, jobID);
    const QPointer<QueueManager> self(this);
    const std::shared_ptr<SourceTargetVerifier> verifier = m_verifier;
    auto verifying = verifier->verify(input, relays.progress, relays.log);
    const SourceTargetResult result = co_await verifying;
    if (!self) {
        co_return;
    }
    finishVerification(result, jobID, job.outputFileName());
    if (access == SecurityScopedAccessResult::started) {
        endSecurityScopedAccess(sourceFolder);
    }
}
