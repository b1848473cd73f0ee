/*
 * Turns one snapshot of the queue's numbers into the footer's texts, colours, bar segments, button
 * state and recovery notice. Counts::of is the only function here that reads the QueueManager. The
 * rest depend only on their arguments, so equal input gives equal output. A caller takes Counts
 * once and passes it to summary, outcomeSegments and startStop.
 */
#include "Views/Models/FooterPresenter.h"

#include "Queue/DurationText.h"
#include "Queue/QueueManager.h"
#include "Queue/QueueRecoveryState.h"
#include "Queue/SlowSpeedWarning.h"

namespace FooterPresenter {

using Role = Palette::Role;

Counts Counts::of(const QueueManager& queue) {
    Counts counts;
    counts.total = int(queue.jobs().size());
    counts.pending = queue.pendingJobCount();
    counts.completed = queue.completedJobCount();
    counts.failed = queue.failedJobCount();
    counts.stopped = queue.cancelledJobCount();
    // Completed jobs are counted again, split by verification outcome.
    counts.verificationPassed = queue.completedJobCount(VerificationOutcome::passed);
    counts.verificationOutstanding = queue.completedJobCount(VerificationOutcome::pending);
    counts.verificationFailed = queue.completedJobCount(VerificationOutcome::failed);
    // workRemains is set when any job is pending, preparing or active.
    for (const ConversionJob& job : queue.jobs()) {
        const auto type = job.status.type();
        if (type == JobStatus::Type::pending || type == JobStatus::Type::preparing ||
            type == JobStatus::Type::active) {
            counts.workRemains = true;
        }
    }
    counts.processing = queue.isProcessing();
    // activeProgress stays empty when there is no active job.
    if (const auto active = queue.activeJob()) {
        counts.activeProgress = active->progress;
    }
    return counts;
}

bool isQueueFinished(const Counts& counts) {
    // Example: total 3, no pending, preparing or active job, and not processing means finished.
    // Any one of these failing means not finished.
    return counts.total > 0 && !counts.workRemains && !counts.processing;
}

QList<TextRun> summary(const Counts& c) {
    // An empty queue always reads "Queue empty", whether processing or not.
    if (c.total == 0) {
        return {{QStringLiteral("Queue empty"), std::nullopt, Weight::regular}};
    }
    if (!isQueueFinished(c)) {
        // While work remains, the completed count and the total are bold; with 2 of 4 done and
        // none failed it reads "2 of 4 joined · 0 failed".
        return {{QString::number(c.completed), Role::textPrimary, Weight::bold},
                {QStringLiteral(" of "), std::nullopt, Weight::regular},
                {QString::number(c.total), Role::textPrimary, Weight::bold},
                {QStringLiteral(" joined \u00b7 %1 failed").arg(c.failed), std::nullopt,
                 Weight::regular}};
    }
    // A join whose verification failed is not a clean finish: the outcome bar
    // shows it red, so the line must not claim all is well.
    if (c.failed == 0 && c.stopped == 0 && c.verificationFailed == 0) {
        // This is reached only with nothing failed, stopped or failed in verification, for example
        // "✓ 3 of 3 joined, 0 failed".
        return {{QStringLiteral("\u2713 %1 of %2 joined, 0 failed").arg(c.completed).arg(c.total),
                 Role::green, Weight::semibold}};
    }
    QString text = QStringLiteral("%1 of %2 joined").arg(c.completed).arg(c.total);
    // Each part is added only when its count is above zero, in the order stopped, failed, failed
    // verification.
    if (c.stopped > 0) {
        text += QStringLiteral(" \u00b7 %1 stopped").arg(c.stopped);
    }
    if (c.failed > 0) {
        text += QStringLiteral(" \u00b7 %1 failed").arg(c.failed);
    }
    if (c.verificationFailed > 0) {
        text += QStringLiteral(" \u00b7 %1 failed verification").arg(c.verificationFailed);
    }
    const bool anyFailure = c.failed > 0 || c.verificationFailed > 0;
    // The text is red when a join or a verification failed, and amber when jobs were only stopped.
    return {{text, anyFailure ? Role::red : Role::amber, Weight::semibold}};
}

QString plainText(const QList<TextRun>& runs) {
    // Roles and weights are dropped; only the texts are joined.
    QString text;
    for (const TextRun& run : runs) {
        text += run.text;
    }
    return text;
}

QList<Segment> outcomeSegments(const Counts& c) {
    QList<Segment> segments;
    if (c.total == 0) {
        return segments;
    }
    const double total = c.total;
    // Each segment is a share of the total, for example 2 passed of 4 gives 0.5. Zero counts add
    // no segment.
    const auto add = [&](int count, Role role) {
        if (count >= 1) {
            segments.append({count / total, role});
        }
    };
    add(c.verificationPassed, Role::green);
    add(c.verificationOutstanding, Role::accent);
    // Failed joins and failed verifications share one red segment.
    add(c.failed + c.verificationFailed, Role::red);
    add(c.stopped, Role::amber);
    // The running job's progress is divided by the total: a progress of 0.5 in a queue of 4 adds
    // 0.125.
    if (c.processing && c.activeProgress) {
        segments.append({*c.activeProgress / total, Role::accent});
    }
    return segments;
}

std::optional<QString> etaText(const std::optional<double>& secondsLeft) {
    // `!(x > 0)` rejects zero, negative values and NaN alike.
    if (!secondsLeft || !(*secondsLeft > 0)) {
        return std::nullopt;
    }
    return QStringLiteral("\u00b7 ") + formatEstimate(*secondsLeft, QStringLiteral(" left"));
}

QString slowSpeedText(const SlowSpeedWarning& warning) {
    QString phrase;
    // A reason not listed in these cases leaves the phrase empty.
    switch (warning.reason) {
    case SlowSpeedReason::slowDisk:
        phrase = QStringLiteral("Slow disk speed detected");
        break;
    case SlowSpeedReason::externalDrive:
        phrase = QStringLiteral("External drive may be slow");
        break;
    case SlowSpeedReason::networkStorage:
        phrase = QStringLiteral("Network storage latency");
        break;
    case SlowSpeedReason::systemLoad:
        phrase = QStringLiteral("High system activity");
        break;
    case SlowSpeedReason::unknown:
        phrase = QStringLiteral("Slower than expected");
        break;
    }
    return phrase + QStringLiteral(" \u2022 ") + warning.formattedRemaining();
}

StartStop startStop(const Counts& c) {
    // While processing, the button is Stop and always enabled. Otherwise it is Start and enabled
    // only with at least one pending job.
    if (c.processing) {
        return {true, QStringLiteral("Stop"), true};
    }
    return {false, QStringLiteral("Start"), c.pending >= 1};
}

RecoveryNotice recoveryNotice(const QueueRecoveryState& state,
                              const std::optional<QString>& persistenceError) {
    RecoveryNotice notice;
    // Blocked writes take precedence over a persistence error and are shown in red. The other two
    // messages keep the default amber.
    if (!state.writesAllowed) {
        notice.role = Role::red;
        notice.message = QStringLiteral(
            "Previous queue could not be loaded or preserved. Original left untouched. Queue "
            "persistence is blocked; new queue changes are temporary and will not survive "
            "quitting.");
    } else if (persistenceError) {
        notice.message = QStringLiteral("Previous queue could not be loaded. Original saved for "
                                        "recovery. Latest queue changes could not be saved.");
    } else {
        notice.message = QStringLiteral("Previous queue could not be loaded. Original saved for "
                                        "recovery. New queue changes can be saved.");
    }
    notice.messageToolTip = state.reason;
    // The preserved copy's path is used when there is one, and the original's path otherwise.
    notice.retainedPath = state.preservedPath.value_or(state.originalPath);
    notice.revealToolTip = QStringLiteral("Show retained queue at ") + notice.retainedPath;
    return notice;
}

} // namespace FooterPresenter
