/*
 * Covers how the queue manager turns progress, metrics and log reports into job state, and how it
 * estimates the time left for the queue. The handlers it hands out post their updates instead of
 * applying them, so each check first drains posted events; they must stay callable from another
 * thread, for an unknown job and after the queue is destroyed. The estimate tests feed a run's
 * throughput, a running job and a speed history through the test probe and check the arithmetic.
 */
#include "QueueTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace QueueTest;

namespace {

// Handler updates arrive as posted events; this delivers those queued for the current thread so
// their effect can be checked.
void drainPostedCalls() {
    QCoreApplication::sendPostedEvents();
}

ProgressMetrics metrics(double progress, std::optional<QString> speed) {
    ProgressMetrics m;
    m.progress = progress;
    m.speed = std::move(speed);
    return m;
}

// A job whose single piece is a sparse file of the given size.
ConversionJob
sizedJob(const QString& folder, const QString& name, qint64 bytes,
         ConversionSettings::OutputContainer container = ConversionSettings::OutputContainer::mp4) {
    // resize makes a sparse file of the given size; if the file cannot be opened the job is still
    // returned, with a missing piece.
    DJIClip clip;
    clip.videoFilePath = folder + "/" + name;
    QFile file(clip.videoFilePath);
    if (file.open(QIODevice::WriteOnly)) {
        file.resize(bytes);
    }
    auto j = job(folder + "/out-" + name);
    j.settings.outputContainer = container;
    j.clips = {clip};
    return j;
}

} // namespace

TEST(QueueProgress, JoinAndCopyHandlersWeighTheirFractions) {
    Fixture f;
    auto queue = f.open();
    const auto staged = job("/o/a.mp4");
    const auto direct = job("/o/b.mp4");
    queue->replaceJobs({staged, direct});
    auto progressOf = [&](const ConversionJob& j) {
        return queue->jobs()[*queue->indexOfJob(j.id)].progress;
    };

    // The join is weighted at half the job, so join progress maps to 0.5 × fraction and the copy
    // handler fills the rest: copy 0.5 gives 0.5 + 0.5 × 0.5 = 0.75.
    auto join = queue->makeJoinProgressHandler(staged.id, 0.5);
    auto copy = queue->makeCopyProgressHandler(staged.id);
    join(1.0, "Join complete");
    EXPECT_EQ(progressOf(staged), 0.0); // only posted so far
    drainPostedCalls();
    EXPECT_EQ(progressOf(staged), 0.5);
    for (auto [fraction, expected] : {std::pair{0.0, 0.5}, {0.5, 0.75}, {1.0, 1.0}}) {
        copy(fraction);
        drainPostedCalls();
        EXPECT_EQ(progressOf(staged), expected);
    }
    // With a weight of 1.0 the join fraction passes through unchanged.
    queue->makeJoinProgressHandler(direct.id, 1.0)(0.6, "");
    drainPostedCalls();
    EXPECT_EQ(progressOf(direct), 0.6);

    // From another thread, for a job that is gone, and after the queue is gone.
    QThread* worker = QThread::create([&] { join(0.2, "Frame 1"); });
    worker->start();
    worker->wait();
    delete worker;
    drainPostedCalls();
    EXPECT_EQ(progressOf(staged), 0.1);
    // An id that matches no job changes nothing.
    queue->makeJoinProgressHandler(QUuid::createUuid(), 1.0)(0.3, "");
    auto log = queue->makeLogHandler();
    log("FFmpeg: hello");
    drainPostedCalls();
    EXPECT_EQ(messages(*queue), QStringList{"FFmpeg: hello"});
    // The handlers outlive the queue; calling them afterwards must not crash.
    queue.reset();
    join(0.9, "");
    log("late");
    drainPostedCalls(); // nothing to apply it to, and no crash
}

TEST(QueueProgress, SlowSpeedRuleAgainstAnEmptyHistory) {
    Fixture f;
    auto queue = f.open();
    const QString output = f.dir.filePath("staged.mp4");
    // Half of 600 s left at 0.2x is 300 / 0.2 = 1500 s remaining.
    const SlowSpeedWarning slow{0.2, 15.0, 1500.0, SpeedTracker::slowSpeedReason(output)};

    struct Step {
        const char* name;
        ProgressMetrics metrics;
        std::optional<SlowSpeedWarning> expected;
    };
    // All steps share one queue, so a step that decides nothing leaves the previous step's warning
    // in place; "4.5x" clears it, and the last two set new ones.
    const Step steps[] = {
        {"slow after 10 %", metrics(0.5, "0.2x"), slow},
        {"exactly 10 % decides nothing", metrics(0.1, "9x"), slow},
        {"no speed decides nothing", metrics(0.8, std::nullopt), slow},
        {"unreadable speed decides nothing", metrics(0.8, "0.2 x"), slow},
        {"not a finite number decides nothing", metrics(0.8, "infx"), slow},
        {"4.5x is not below 0.3 x 15", metrics(0.5, "4.5x"), std::nullopt},
        {"stalled join", metrics(0.5, "0x"),
         SlowSpeedWarning{0.0, 15.0, 0.0, SpeedTracker::slowSpeedReason(output)}},
        {"progress past the end never gives negative time", metrics(1.5, "1x"),
         SlowSpeedWarning{1.0, 15.0, 0.0, SpeedTracker::slowSpeedReason(output)}},
    };
    for (const Step& s : steps) {
        // Each step judges against the same 600 s duration and output path.
        queue->updateSlowSpeedWarning(s.metrics, 600.0, output);
        EXPECT_EQ(queue->slowSpeedWarning(), s.expected) << s.name;
        // The tracker must report the same warning as the queue.
        EXPECT_EQ(f.tracker->currentSpeedWarning(), s.expected) << s.name;
    }
}

TEST(QueueProgress, MetricsHandlerPublishesAndJudgesTheSpeed) {
    Fixture f;
    auto queue = f.open();
    // The handler takes the duration and the output path; 0.5 at 0.2x of 600 s gives the same 1500
    // s as the rule above.
    queue->makeMetricsHandler(600.0, f.dir.filePath("staged.mp4"))(metrics(0.5, "0.2x"));
    drainPostedCalls();
    ASSERT_TRUE(queue->activeMetrics().has_value());
    EXPECT_EQ(queue->activeMetrics()->speed, "0.2x");
    ASSERT_TRUE(queue->slowSpeedWarning().has_value());
    EXPECT_EQ(queue->slowSpeedWarning()->estimatedRemaining, 1500.0);
}

TEST(QueueProgress, QueueTimeRemaining) {
    Fixture f;
    auto queue = f.open();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString folder = f.dir.path();

    // Not processing: nothing, whatever is pending.
    queue->replaceJobs({sizedJob(folder, "a.MP4", 1'258'291'200)});
    EXPECT_EQ(queue->estimatedQueueTimeRemaining(now), std::nullopt);

    // No running job, no throughput yet, empty history: 120 MiB/s.
    QueueManagerTestProbe::setRun(*queue, true);
    EXPECT_EQ(queue->estimatedQueueTimeRemaining(now), 10.0);

    // This run's throughput wins over the history.
    QueueManagerTestProbe::setRun(*queue, true, {}, {}, 1'000, 10.0);
    EXPECT_DOUBLE_EQ(*queue->estimatedQueueTimeRemaining(now), 12'582'912.0);

    // A running job too early to extrapolate falls back on its estimate.
    auto running = job("/o/run.mp4", JobStatus::active());
    running.progress = 0.02;
    running.startedAt = now.addSecs(-10);
    // Replacing the jobs drops the sized job, so only the running one counts from here.
    queue->replaceJobs({running});
    const ConversionEstimate estimate{0, 0, 1, 90.0, 15.0, EstimateConfidence::low};
    QueueManagerTestProbe::setRun(*queue, true, running.id, estimate);
    // 2 % after 10 s is too little to go on, so the estimate's 90 s is used, and without an
    // estimate there is no answer.
    EXPECT_EQ(queue->estimatedQueueTimeRemaining(now), 90.0);
    QueueManagerTestProbe::setRun(*queue, true, running.id);
    EXPECT_EQ(queue->estimatedQueueTimeRemaining(now), std::nullopt);
    running.progress = 0.25;
    running.startedAt = now.addSecs(-100);
    queue->replaceJobs({running});
    // 25 % in 100 s extrapolates to 400 s in all, leaving 300 s.
    EXPECT_EQ(queue->estimatedQueueTimeRemaining(now), 300.0);
}

TEST(QueueProgress, HeldJobsCountAndUseTheDefaultRateWithoutARunnableFormat) {
    Fixture f;
    // A history that would give MOV jobs a very different rate.
    for (int i = 0; i < 3; ++i) {
        // Three MOV records of 1000 bytes in 10 s give a MOV rate of 100 B/s.
        f.tracker->recordConversion(1'000, ConversionSettings::OutputContainer::mov, 10.0, 10.0);
    }
    auto queue = f.open();
    auto held =
        sizedJob(f.dir.path(), "h.MP4", 629'145'600, ConversionSettings::OutputContainer::mov);
    held.watchAdmissionRequiresStart = true;
    auto awaiting =
        sizedJob(f.dir.path(), "w.MP4", 629'145'600, ConversionSettings::OutputContainer::mov);
    awaiting.watchAdmissionPending = true;
    queue->replaceJobs({held, awaiting});
    QueueManagerTestProbe::setRun(*queue, true);
    // Both jobs are 600 MiB and still count: 1200 MiB at the 120 MiB/s default is 10 s, ignoring
    // the MOV history.
    EXPECT_EQ(queue->estimatedQueueTimeRemaining(QDateTime::currentDateTimeUtc()), 10.0);

    // A runnable MOV job brings the history's MOV rate in.
    auto runnable =
        sizedJob(f.dir.path(), "r.MP4", 1'000, ConversionSettings::OutputContainer::mov);
    queue->replaceJobs({held, awaiting, runnable});
    // Once a runnable MOV job exists, the 100 B/s history rate applies to the held and waiting
    // bytes as well.
    EXPECT_DOUBLE_EQ(*queue->estimatedQueueTimeRemaining(QDateTime::currentDateTimeUtc()),
                     (2.0 * 629'145'600 + 1'000) / 100.0);
}
