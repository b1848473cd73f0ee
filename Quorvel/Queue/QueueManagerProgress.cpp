/*
 * Turns progress, metrics and log reports from running work into queue state. The relay factories
 * return callbacks that capture a QPointer and route each report through post. When a ticket is
 * given, a report is applied only while m_activeRelay still equals that ticket, so an ended
 * attempt cannot overwrite the next one. Metrics also drive the slow-speed warning, which compares
 * the reported speed with the tracker's average. estimatedQueueTimeRemaining adds the running
 * job's remaining time to the pending bytes divided by a rate.
 */
#include "Queue/QueueManager.h"

#include "Queue/QueueJobRules.h"
#include "Queue/RemainingTime.h"
#include "Queue/SourceBytes.h"
#include "Queue/SpeedTracker.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace {

using QueueJobRules::isRunnable;
using QueueJobRules::post;

// The speed text of a status line ("2.47x") as a number; none when it is not one.
std::optional<double> speedMultiplier(const QString& speed) {
    QString text = speed;
    // Every 'x' is removed, so "2.47x" becomes "2.47"; text that contains any whitespace is
    // refused rather than trimmed.
    text.remove(QLatin1Char('x'));
    if (text.isEmpty() ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Unparsable and non-finite values both count as having no speed.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void QueueManager::setJobProgress(const QUuid& jobId, double progress) {
    updateJob(jobId, [progress](ConversionJob& job) { job.progress = progress; });
}

// The make* handlers pass no ticket, so their reports are always applied.
std::function<void(double, const QString&)>
QueueManager::makeJoinProgressHandler(const QUuid& jobId, double weight) {
    return joinProgressRelay(jobId, weight, std::nullopt);
}

std::function<void(double)> QueueManager::makeCopyProgressHandler(const QUuid& jobId) {
    return copyProgressRelay(jobId, std::nullopt);
}

std::function<void(const ProgressMetrics&)>
QueueManager::makeMetricsHandler(double totalDuration, const QString& outputPath) {
    return metricsRelay(totalDuration, outputPath, std::nullopt);
}

std::function<void(double, const QString&)>
QueueManager::joinProgressRelay(const QUuid& jobId, double weight,
                                std::optional<RelayTicket> ticket) {
    const QPointer<QueueManager> self(this);
    // The second argument, the status text, is ignored.
    return [self, jobId, weight, ticket](double fraction, const QString&) {
        // The fraction is scaled by the weight before posting: a fraction of 0.5 with a weight of
        // 0.5 sets progress to 0.25.
        post(self, [jobId, ticket, value = fraction * weight](QueueManager& queue) {
            if (!ticket || queue.m_activeRelay == ticket) {
                queue.setJobProgress(jobId, value);
            }
        });
    };
}

std::function<void(double)> QueueManager::copyProgressRelay(const QUuid& jobId,
                                                            std::optional<RelayTicket> ticket) {
    const QPointer<QueueManager> self(this);
    return [self, jobId, ticket](double fraction) {
        // Copy progress fills the second half of the bar: a fraction of 0 maps to 0.5, 0.4 maps to
        // 0.7 and 1 maps to 1.0.
        post(self, [jobId, ticket, value = 0.5 + fraction * (1.0 - 0.5)](QueueManager& queue) {
            if (!ticket || queue.m_activeRelay == ticket) {
                queue.setJobProgress(jobId, value);
            }
        });
    };
}

std::function<void(const ProgressMetrics&)>
QueueManager::metricsRelay(double totalDuration, const QString& outputPath,
                           std::optional<RelayTicket> ticket) {
    const QPointer<QueueManager> self(this);
    return [self, totalDuration, outputPath, ticket](const ProgressMetrics& metrics) {
        post(self, [metrics, totalDuration, outputPath, ticket](QueueManager& queue) {
            if (ticket && queue.m_activeRelay != ticket) {
                return; // a late report of an attempt that has ended
            }
            queue.m_activeMetrics = metrics;
            emit queue.activeMetricsChanged();
            queue.updateSlowSpeedWarning(metrics, totalDuration, outputPath);
        });
    };
}

std::function<void(const QString&)> QueueManager::makeLogHandler() {
    const QPointer<QueueManager> self(this);
    return [self](const QString& line) {
        post(self, [line](QueueManager& queue) { queue.log(line); });
    };
}

// Emits only on a real change, so an equal warning repeated on every metrics report raises no
// signal.
void QueueManager::setSlowSpeedWarning(const std::optional<SlowSpeedWarning>& warning) {
    if (m_slowSpeedWarning != warning) {
        m_slowSpeedWarning = warning;
        emit slowSpeedWarningChanged();
    }
}

void QueueManager::updateSlowSpeedWarning(const ProgressMetrics& metrics, double totalDuration,
                                          const QString& outputPath) {
    // A report without a speed, or with one that does not parse, leaves the current warning as it
    // is.
    if (!metrics.speed) {
        return;
    }
    const std::optional<double> current = speedMultiplier(*metrics.speed);
    if (!current) {
        return;
    }
    const double progress = metrics.progress;
    // Written as a negation so that a NaN progress also returns early.
    if (!(progress > 0.1)) {
        return; // too early to judge; an earlier warning stays
    }
    const double expected = m_speedTracker->averageSpeedMultiplier();
    // Slow means below 30% of the tracker's average: with an average of 2.0x the limit is 0.6x, so
    // 0.5x warns and 0.7x does not.
    if (*current < 0.3 * expected) {
        // Remaining media time divided by the speed: 600 s of media at progress 0.4 and 0.5x gives
        // 600 × 0.6 / 0.5 = 720 s. A speed of zero or below gives 0.
        double remaining = *current > 0.0 ? totalDuration * (1.0 - progress) / *current : 0.0;
        if (!std::isfinite(remaining) || remaining < 0.0) {
            remaining = 0.0;
        }
        const SlowSpeedWarning warning{*current, expected, remaining,
                                       SpeedTracker::slowSpeedReason(outputPath)};
        // The tracker and the queue property are set together so that both report the same
        // warning.
        m_speedTracker->setCurrentSpeedWarning(warning);
        setSlowSpeedWarning(warning);
    } else {
        m_speedTracker->setCurrentSpeedWarning(std::nullopt);
        setSlowSpeedWarning(std::nullopt);
    }
}

// Gives none when not processing, or when the summed time is not positive and finite.
std::optional<double> QueueManager::estimatedQueueTimeRemaining(const QDateTime& now) const {
    if (!m_isProcessing) {
        return std::nullopt;
    }
    double total = 0.0;
    std::optional<ConversionSettings::OutputContainer> format;
    if (const auto index = m_currentJobId ? indexOfJob(*m_currentJobId) : std::nullopt) {
        const ConversionJob& running = m_store.jobs().at(*index);
        format = running.settings.outputContainer;
        // The running job's time is extrapolated from its progress and start time; when that gives
        // nothing, the job's initial estimate is used instead.
        if (const auto left = estimatedTimeRemaining(running.progress, running.startedAt, now)) {
            total = *left;
        } else if (m_currentJobEstimate) {
            total = m_currentJobEstimate->estimatedSeconds;
        }
    }
    qint64 pendingBytes = 0;
    for (const ConversionJob& job : m_store.jobs()) {
        if (job.status.type() != JobStatus::Type::pending) {
            continue;
        }
        // The format for the rate comes from the running job, or else from the first runnable
        // pending job.
        if (!format && isRunnable(job)) {
            format = job.settings.outputContainer;
        }
        pendingBytes = saturatingAdd(pendingBytes, totalFileSize(job.clips));
    }
    if (pendingBytes > 0) {
        // The rate is chosen in this order: bytes per second seen this session, then the tracker's
        // rate for the format, then a default. For example, 6 GB done in 300 s gives 20 MB/s, so 2
        // GB pending adds 100 s.
        double rate = SpeedTracker::defaultBytesPerSecond;
        if (m_sessionSecondsDone > 0.0) {
            rate = double(m_sessionBytesDone) / m_sessionSecondsDone;
        } else if (format) {
            rate = m_speedTracker->expectedBytesPerSecond(*format);
        }
        if (rate > 0.0 && std::isfinite(rate)) {
            total += double(pendingBytes) / rate;
        }
    }
    if (!(total > 0.0) || !std::isfinite(total)) {
        return std::nullopt;
    }
    return total;
}
