/*
 * Tests the pure functions that turn queue counts into footer content: the summary text runs with
 * their colour and weight, the outcome bar segments, the time-left and slow-speed texts, the
 * Start/Stop button state and the recovery notice. Each test builds Counts through the counts()
 * helper and compares the result with literal expected values, most of them in case tables traced
 * with SCOPED_TRACE.
 */
#include "Views/Models/FooterPresenter.h"

#include "Queue/QueueRecoveryState.h"
#include "Queue/SlowSpeedWarning.h"

#include <gtest/gtest.h>

namespace {

using namespace FooterPresenter;
using Role = Palette::Role;

// total, pending, completed, failed, stopped, passed, outstanding, verification failed.
Counts counts(int total, int pending, int completed, int failed, int stopped, int passed,
              int outstanding, int verificationFailed, bool processing = false,
              std::optional<double> activeProgress = std::nullopt) {
    // workRemains is derived rather than passed, true when jobs are pending or one is in progress,
    // so the cases cannot contradict each other.
    Counts c;
    c.total = total;
    c.pending = pending;
    c.completed = completed;
    c.failed = failed;
    c.stopped = stopped;
    c.verificationPassed = passed;
    c.verificationOutstanding = outstanding;
    c.verificationFailed = verificationFailed;
    c.workRemains = pending > 0 || activeProgress.has_value();
    c.processing = processing;
    c.activeProgress = activeProgress;
    return c;
}

TEST(FooterPresenter, SummaryLineByQueueState) {
    struct Case {
        const char* name;
        Counts counts;
        const char* text;
        // Colour and weight of the whole line when it is one run.
        std::optional<Role> role;
        Weight weight;
    };
    // When idle, the summary is a single run whose colour comes from the worst outcome: red for
    // any failure or failed verification, amber for stops alone, green when all joined.
    const Case cases[] = {
        {"empty", counts(0, 0, 0, 0, 0, 0, 0, 0), "Queue empty", std::nullopt, Weight::regular},
        {"all joined", counts(3, 0, 3, 0, 0, 3, 0, 0), "✓ 3 of 3 joined, 0 failed", Role::green,
         Weight::semibold},
        {"stopped and failed", counts(5, 0, 2, 1, 2, 2, 0, 0),
         "2 of 5 joined · 2 stopped · 1 failed", Role::red, Weight::semibold},
        {"stopped only", counts(5, 0, 3, 0, 2, 3, 0, 0), "3 of 5 joined · 2 stopped", Role::amber,
         Weight::semibold},
        {"a verification failed", counts(2, 0, 2, 0, 0, 1, 0, 1),
         "2 of 2 joined · 1 failed verification", Role::red, Weight::semibold},
        {"stopped and a verification failed", counts(3, 0, 2, 0, 1, 1, 0, 1),
         "2 of 3 joined · 1 stopped · 1 failed verification", Role::red, Weight::semibold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextRun> runs = summary(c.counts);
        EXPECT_EQ(plainText(runs), QString::fromUtf8(c.text));
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].role, c.role);
        EXPECT_EQ(runs[0].weight, c.weight);
    }
}

TEST(FooterPresenter, RunningSummaryBoldsTheCountsAndShowsZeroFailed) {
    // Between two jobs: nothing active, nothing pending, yet the run goes on.
    for (const Counts& c :
         {counts(4, 1, 2, 0, 0, 0, 2, 0, true, 0.5), counts(2, 0, 2, 0, 0, 2, 0, 0, true)}) {
        const QList<TextRun> runs = summary(c);
        EXPECT_EQ(plainText(runs),
                  QStringLiteral("%1 of %2 joined · 0 failed").arg(c.completed).arg(c.total));
        // Runs are completed count, " of ", total and the rest; only the two numbers are bold and
        // the trailing text has no role, so it uses the default colour.
        ASSERT_EQ(runs.size(), 4);
        EXPECT_EQ(runs[0],
                  (TextRun{QString::number(c.completed), Role::textPrimary, Weight::bold}));
        EXPECT_EQ(runs[2], (TextRun{QString::number(c.total), Role::textPrimary, Weight::bold}));
        EXPECT_EQ(runs[3].role, std::nullopt);
        // Either way the button offers Stop while processing.
        EXPECT_TRUE(startStop(c).isStop);
    }
}

TEST(FooterPresenter, OutcomeSegments) {
    struct Case {
        const char* name;
        Counts counts;
        QList<Segment> segments;
    };
    // Segments are fractions of the total in a fixed order: passed, outstanding, failures, stops.
    const Case cases[] = {
        {"empty", counts(0, 0, 0, 0, 0, 0, 0, 0), {}},
        {"all passed", counts(3, 0, 3, 0, 0, 3, 0, 0), {{1.0, Role::green}}},
        {"running, two verifying, one at half",
         counts(4, 1, 2, 0, 0, 0, 2, 0, true, 0.5),
         {{0.5, Role::accent}, {0.125, Role::accent}}},
        {"active job at zero still shows",
         counts(2, 0, 0, 0, 0, 0, 0, 0, true, 0.0),
         {{0.0, Role::accent}}},
        {"progress without a run is not drawn", counts(2, 1, 0, 0, 0, 0, 0, 0, false, 0.5), {}},
        {"every kind in order",
         counts(8, 0, 4, 1, 2, 1, 1, 2),
         {{0.125, Role::green}, {0.125, Role::accent}, {0.375, Role::red}, {0.25, Role::amber}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeSegments(c.counts), c.segments);
    }
}

TEST(FooterPresenter, TimeLeftAndSlowSpeedTexts) {
    // Under 60 s reads "< 1 min". 3725 s is 1 h 2 min 5 s, shown as "~1h 2m". 720 s shows as "~12
    // min". No estimate, or 0, gives no text.
    EXPECT_EQ(etaText(59.0), QStringLiteral("· < 1 min left"));
    EXPECT_EQ(etaText(3725.0), QStringLiteral("· ~1h 2m left"));
    EXPECT_EQ(etaText(720.0), QStringLiteral("· ~12 min left"));
    EXPECT_EQ(etaText(std::nullopt), std::nullopt);
    EXPECT_EQ(etaText(0.0), std::nullopt);

    const std::pair<SlowSpeedReason, const char*> reasons[] = {
        {SlowSpeedReason::slowDisk, "Slow disk speed detected • ~1 min remaining"},
        {SlowSpeedReason::externalDrive, "External drive may be slow • ~1 min remaining"},
        {SlowSpeedReason::networkStorage, "Network storage latency • ~1 min remaining"},
        {SlowSpeedReason::systemLoad, "High system activity • ~1 min remaining"},
        {SlowSpeedReason::unknown, "Slower than expected • ~1 min remaining"},
    };
    for (const auto& [reason, text] : reasons) {
        SlowSpeedWarning warning;
        warning.reason = reason;
        // 90 s shows as "~1 min remaining" for every reason; only the prefix changes with the
        // reason.
        warning.estimatedRemaining = 90;
        EXPECT_EQ(slowSpeedText(warning), QString::fromUtf8(text));
    }
}

TEST(FooterPresenter, StartIsEnabledOnlyWithPendingJobs) {
    // Start is disabled with nothing pending, even when stopped or failed jobs exist, and enabled
    // with one pending job; while processing the button reads Stop.
    EXPECT_EQ(startStop(counts(0, 0, 0, 0, 0, 0, 0, 0)), (StartStop{false, "Start", false}));
    EXPECT_EQ(startStop(counts(3, 0, 1, 1, 1, 1, 0, 0)), (StartStop{false, "Start", false}));
    EXPECT_EQ(startStop(counts(3, 1, 1, 1, 0, 1, 0, 0)), (StartStop{false, "Start", true}));
    EXPECT_EQ(startStop(counts(3, 0, 1, 1, 0, 1, 0, 0, true)), (StartStop{true, "Stop", true}));
}

TEST(FooterPresenter, RecoveryNoticeByStateAndPersistenceError) {
    QueueRecoveryState preserved{QStringLiteral("/s/queue.json"),
                                 QStringLiteral("/s/queue-recovery-1.json"),
                                 QStringLiteral("Bad JSON."), true};
    QueueRecoveryState blocked{QStringLiteral("/s/queue.json"), std::nullopt,
                               QStringLiteral("Bad JSON. Preservation failed: disk full."), false};
    const QString error = QStringLiteral("Queue may not persist: disk full");

    // A preserved original gives an amber notice whose reveal path points at the recovery copy.
    const RecoveryNotice saved = recoveryNotice(preserved, std::nullopt);
    EXPECT_EQ(saved.role, Role::amber);
    EXPECT_EQ(saved.message,
              QStringLiteral("Previous queue could not be loaded. Original saved for "
                             "recovery. New queue changes can be saved."));
    EXPECT_EQ(saved.retainedPath, QStringLiteral("/s/queue-recovery-1.json"));
    EXPECT_EQ(saved.revealToolTip,
              QStringLiteral("Show retained queue at /s/queue-recovery-1.json"));
    EXPECT_EQ(saved.messageToolTip, QStringLiteral("Bad JSON."));

    // A persistence error changes only the last sentence of the amber message.
    const RecoveryNotice unsaved = recoveryNotice(preserved, error);
    EXPECT_EQ(unsaved.role, Role::amber);
    EXPECT_EQ(unsaved.message,
              QStringLiteral("Previous queue could not be loaded. Original saved "
                             "for recovery. Latest queue changes could not be saved."));

    // When the original could not be preserved, the notice is red with the same text whether or
    // not persistence also failed, and the retained path falls back to the original queue file.
    for (const auto& persistence : {std::optional<QString>(), std::optional<QString>(error)}) {
        const RecoveryNotice notice = recoveryNotice(blocked, persistence);
        EXPECT_EQ(notice.role, Role::red);
        EXPECT_EQ(notice.message,
                  QStringLiteral("Previous queue could not be loaded or preserved. Original left "
                                 "untouched. Queue persistence is blocked; new queue changes are "
                                 "temporary and will not survive quitting."));
        EXPECT_EQ(notice.retainedPath, QStringLiteral("/s/queue.json"));
        EXPECT_EQ(notice.messageToolTip,
                  QStringLiteral("Bad JSON. Preservation failed: disk full."));
    }
}

} // namespace
