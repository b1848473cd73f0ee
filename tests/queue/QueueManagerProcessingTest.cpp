/*
 * Exercises a full processing run of the queue manager: which job errors count as transient, the
 * order in which runnable jobs are joined, held jobs, jobs added mid-run, per-job failures, the
 * free-space preflight, the single retry, and Stop at each phase. Most tests build a QueueRig, add
 * clip jobs, call runToEnd and then check job statuses, console lines, the visible output files
 * and leftover staging folders. Several tests put a shell-script ffmpeg on the path through
 * ToolStandIn, to fail, hang or mark that it ran, and the file lives as long as that object.
 */
#include "QueueRunSupport.h"

#include "../media/ToolStandIn.h"

#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace QueueTest;
using namespace QueueRun;
using QuorvelTest::MediaFixture;
using QuorvelTest::ToolStandIn;

namespace {

using FFmpegError = FFmpegWrapper::FFmpegError;
using GuardError = StreamParameterGuard::GuardError;

// A queue whose output folder and card live in one temporary folder.
struct QueueRig {
    Fixture f;
    MediaFixture card;
    // Members initialize in declaration order, so card exists before its folder is made here, and
    // f exists before the queue is opened below.
    QString out = card.makeFolder(QStringLiteral("out"));
    // The queue is opened once, at construction, with f's services as they are then, so a test
    // that changes f.services must reopen it (as the sleep and space tests do).
    std::unique_ptr<QueueManager> queue = f.open();

    // The job is returned as the queue's last entry rather than the local copy, so the caller sees
    // the id and fields the queue holds.
    ConversionJob add(const QString& clip, const QString& name) {
        ConversionJob job = clipJob(card, clip, out, name);
        queue->addJob(job);
        return queue->jobs().last();
    }
    JobStatus::Type status(qsizetype index) const { return jobAt(*queue, index).status.type(); }
};

// An ffmpeg that fails its first `failures` runs, then is the real one.
QByteArray failingFirst(const QString& counter, int failures) {
    // The counter file holds the number of earlier runs, with 0 when it is missing. Each run
    // writes n+1 back and fails with "disk hiccup n" on stderr while n < failures. With failures =
    // 2, run 1 (n=0) and run 2 (n=1) fail and run 3 execs the real ffmpeg.
    return QStringLiteral("n=$(cat '%1' 2>/dev/null || echo 0)\n"
                          "echo $((n+1)) > '%1'\n"
                          "if [ \"$n\" -lt %2 ]; then echo \"disk hiccup $n\" >&2; exit 1; fi\n"
                          "exec /usr/bin/ffmpeg \"$@\"\n")
        .arg(counter)
        .arg(failures)
        .toUtf8();
}

} // namespace

// Each case pairs an error with the answer isTransient must give. Only a failed conversion, a
// failed probe, EIO and a launch error are expected to be retried.
TEST(QueueProcessing, OnlyErrorsThatMayPassAreRetried) {
    const struct {
        QueueManager::JobError error;
        bool transient;
    } cases[] = {
        {OutputPublication::Conflict{QStringLiteral("/o/clip.mp4")}, false},
        {FFmpegError::conversionFailed(QStringLiteral("x")), true},
        {FFmpegError::invalidInput(QStringLiteral("x")), false},
        {FFmpegError::sourceIdentityChanged(QStringLiteral("x")), false},
        {FFmpegError::dataStreamLayoutMismatch(QStringLiteral("x")), false},
        {FFmpegError::ffmpegNotFound(), false},
        {FFmpegError::cancelled(), false},
        {GuardError::probeFailed(QStringLiteral("x")), true},
        {GuardError::noVideoStream(QStringLiteral("x")), false},
        {GuardError::malformedProbeOutput(QStringLiteral("x")), false},
        {GuardError::incompatible(QStringLiteral("x")), false},
        {PosixError::fromErrno(EIO), true},
        {FFmpegWrapper::LaunchError{QStringLiteral("no such file")}, true},
    };
    // The describe text goes with a failing check so the case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(QueueManager::isTransient(c.error), c.transient)
            << QueueManager::describe(c.error).toStdString();
    }
}

TEST(QueueProcessing, ARunJoinsEveryRunnableJobInOrderAndVerifiesEach) {
    QueueRig r;
    r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("first"));
    ConversionJob held = clipJob(r.card, QStringLiteral("b/DJI_0002.MP4"), r.out, "held");
    // This flag keeps the job pending through the run, so it is skipped rather than started, as
    // the status check on index 1 confirms.
    held.watchAdmissionRequiresStart = true;
    r.queue->addJob(held);
    r.add(QStringLiteral("c/DJI_0003.MP4"), QStringLiteral("second"));
    // Clearing the console leaves only this run's lines for the checks below.
    r.queue->clearConsole();

    runToEnd(*r.queue);

    EXPECT_EQ(linesStartingWith(*r.queue, "--- Starting job: "),
              (QStringList{"--- Starting job: first.mp4 ---", "--- Starting job: second.mp4 ---"}));
    // Indices 0 and 2 are the runnable jobs; 1 is the held one.
    for (qsizetype i : {0, 2}) {
        const ConversionJob& job = jobAt(*r.queue, i);
        EXPECT_EQ(job.status, JobStatus::completed());
        EXPECT_EQ(job.progress, 1.0);
        EXPECT_EQ(job.verificationStatus, VerificationStatus::verified());
        EXPECT_EQ(job.actualOutputPathStrings, QStringList{job.destinationPathString});
        EXPECT_FALSE(job.isFinishing);
    }
    EXPECT_EQ(r.status(1), JobStatus::Type::pending) << "a held job waits for Start";
    EXPECT_EQ(visibleFiles(r.out), (QStringList{"first.mp4", "second.mp4"}));
    // A finished run leaves no staging folder in the output folder.
    EXPECT_TRUE(stagingFolders(r.out).isEmpty());
    const QStringList lines = messages(*r.queue);
    EXPECT_EQ(lines.first(), "=== Queue processing started ===");
    EXPECT_EQ(lines.last(), "=== Queue processing complete ===");
    EXPECT_EQ(linesStartingWith(*r.queue, "SUCCESS: ").size(), 2);
    EXPECT_EQ(linesStartingWith(*r.queue, "✓ first.mp4: All checks passed").size(), 1);
    EXPECT_FALSE(r.queue->isProcessing());
    EXPECT_EQ(r.queue->currentJobId(), std::nullopt);
    EXPECT_EQ(r.queue->currentJobEstimate(), std::nullopt);
    EXPECT_EQ(r.queue->activeMetrics(), std::nullopt);
    EXPECT_GT(r.queue->sessionBytesDone(), 0);

    // The saved queue holds the outcome.
    const auto reopened = r.f.open();
    ASSERT_EQ(reopened->jobs().size(), 1) << "completed jobs are not restored";
    EXPECT_EQ(reopened->jobs().first().folderName, "held");
}

TEST(QueueProcessing, ARunWithNothingRunnableEndsAtOnce) {
    QueueRig r;
    QList<int> released;
    // The acquire side returns handle 7 and the release side records whatever handle it gets, so
    // the test can check the pairing.
    r.f.services.sleepAssertion = {[] { return 7; },
                                   [&](int handle) {
                                       released << handle;
                                   }};
    // Reopened so the new sleep service is used; the rig's first queue was opened before it was
    // set.
    r.queue = r.f.open();
    ConversionJob held = job(r.out + "/held.mp4");
    held.watchAdmissionRequiresStart = true;
    r.queue->addJob(held);
    r.queue->clearConsole();

    runToEnd(*r.queue);

    EXPECT_EQ(messages(*r.queue),
              (QStringList{"Sleep prevention enabled", "=== Queue processing started ===",
                           "Sleep prevention disabled", "=== Queue processing complete ==="}));
    // Released exactly once, with the handle that was acquired, even though no job ran.
    EXPECT_EQ(released, QList<int>{7});
    EXPECT_EQ(r.status(0), JobStatus::Type::pending);
}

TEST(QueueProcessing, AJobAddedDuringARunIsJoinedInTheSameRun) {
    QueueRig r;
    r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("first"));
    const ConversionJob later = clipJob(r.card, QStringLiteral("b/DJI_0002.MP4"), r.out, "later");
    bool added = false;
    // Using the queue as the context object ties the connection to the queue's lifetime; the added
    // flag makes sure the job is added only once, on the first change after the first job turns
    // active.
    QObject::connect(r.queue.get(), &QueueManager::jobsChanged, r.queue.get(), [&] {
        if (!added && r.queue->jobs().first().status.type() == JobStatus::Type::active) {
            added = true;
            r.queue->addJob(later);
        }
    });

    runToEnd(*r.queue);

    EXPECT_EQ(linesStartingWith(*r.queue, "--- Starting job: "),
              (QStringList{"--- Starting job: first.mp4 ---", "--- Starting job: later.mp4 ---"}));
    EXPECT_EQ(r.status(1), JobStatus::Type::completed);
}

TEST(QueueProcessing, FailuresEndTheirJobAndTheRunGoesOn) {
    QueueRig r;
    // The output name is taken after the job was queued.
    r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("taken"));
    // Written after addJob, so the name was free when the job was queued and is taken by the time
    // it runs.
    r.card.writeFile(QStringLiteral("out/taken.mp4"), "someone else's file");
    // The output folder is gone by the time the job runs.
    ConversionJob lost = clipJob(r.card, QStringLiteral("b/DJI_0002.MP4"),
                                 r.card.path(QStringLiteral("gone")), QStringLiteral("lost"));
    r.queue->addJob(lost);
    // Pieces that cannot be joined losslessly.
    QuorvelTest::ClipSpec wide;
    // c2 differs from c1, made with the default spec, only in the width set here.
    wide.width = 320;
    const QString c1 = r.card.makeClip(QStringLiteral("c/DJI_0001.MP4"));
    const QString c2 = r.card.makeClip(QStringLiteral("d/DJI_0002.MP4"), wide);
    ConversionJob mixed = clipJob(r.card, QStringLiteral("e/DJI_0003.MP4"), r.out, "mixed");
    // The clips of the two scanned folders are joined into one job, so its pieces differ in size.
    mixed.clips = scan(QFileInfo(c1).absolutePath()).first().clips +
                  scan(QFileInfo(c2).absolutePath()).first().clips;
    r.queue->addJob(mixed);
    r.add(QStringLiteral("f/DJI_0004.MP4"), QStringLiteral("fine"));

    runToEnd(*r.queue);

    EXPECT_EQ(jobAt(*r.queue, 0).status,
              JobStatus::failed("Output already exists: taken.mp4. Nothing was replaced. Retry to "
                                "use an available output name."));
    EXPECT_EQ(
        jobAt(*r.queue, 1).status,
        JobStatus::failed("Cannot access output folder - permission denied or bookmark expired"));
    EXPECT_EQ(r.status(2), JobStatus::Type::failed);
    EXPECT_EQ(r.status(3), JobStatus::Type::completed);
    // Neither a taken name nor incompatible pieces may produce a retry line.
    EXPECT_TRUE(linesStartingWith(*r.queue, "Transient error on ").isEmpty())
        << "a taken name and incompatible pieces are not retried";
    EXPECT_EQ(linesStartingWith(*r.queue, "FAILED: Cannot access output folder for ").size(), 1);
    EXPECT_EQ(QueueTest::readFile(r.out + "/taken.mp4"), "someone else's file");
    EXPECT_EQ(visibleFiles(r.out), (QStringList{"fine.mp4", "taken.mp4"}));
    EXPECT_TRUE(stagingFolders(r.out).isEmpty());
    // Each output folder the run opened has been released by the end.
    EXPECT_TRUE(r.queue->accessedFolders().isEmpty()) << "every folder opened is closed again";
}

TEST(QueueProcessing, NotEnoughSpaceFailsThePreflight) {
    QueueRig r;
    // Every volume reports 1000 bytes free, too little for any clip, and the name "Card" that the
    // message is expected to use.
    r.f.services.volumes.availableCapacity = [](const QString&) -> std::optional<qint64> {
        return 1000;
    };
    r.f.services.volumes.volumeName = [](const QString&) -> std::optional<QString> {
        return QStringLiteral("Card");
    };
    // Reopened so the queue picks up both volume services.
    r.queue = r.f.open();
    r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("big"));

    runToEnd(*r.queue);

    const ConversionJob& job = jobAt(*r.queue, 0);
    ASSERT_EQ(job.status.type(), JobStatus::Type::failed);
    EXPECT_TRUE(job.status.message().startsWith("Not enough space on Card"))
        << job.status.message().toStdString();
    EXPECT_EQ(linesStartingWith(*r.queue, "FAILED preflight: Not enough space on Card").size(), 1);
    // The estimate is still logged once for a job that then fails its preflight.
    EXPECT_EQ(linesStartingWith(*r.queue, "Estimated time: ").size(), 1);
    EXPECT_TRUE(visibleFiles(r.out).isEmpty());
}

TEST(QueueProcessing, ATransientFailureIsRetriedOnceAtOnce) {
    const struct {
        int failures;
        JobStatus::Type outcome;
    } cases[] = {{1, JobStatus::Type::completed}, {2, JobStatus::Type::failed}};
    for (const auto& c : cases) {
        // A fresh temporary folder per case, so the counter starts at 0 each time.
        QTemporaryDir counter;
        ToolStandIn tool(QStringLiteral("ffmpeg"),
                         failingFirst(counter.filePath(QStringLiteral("count")), c.failures));
        QueueRig r;
        r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("flaky"));

        runToEnd(*r.queue);

        const ConversionJob& job = jobAt(*r.queue, 0);
        EXPECT_EQ(job.status.type(), c.outcome) << c.failures;
        const QStringList retries = linesStartingWith(*r.queue, "Transient error on flaky.mp4");
        // A single retry line in both cases: the retry happens once and never again.
        ASSERT_EQ(retries.size(), 1) << c.failures;
        // The tool's own words, its line break shown escaped on the console.
        EXPECT_EQ(retries.first(), "Transient error on flaky.mp4 (attempt 1/2) — retrying: "
                                   "Conversion failed: disk hiccup 0\\n");
        if (c.outcome == JobStatus::Type::failed) {
            EXPECT_EQ(linesStartingWith(*r.queue, "FAILED: flaky.mp4 - "),
                      QStringList{"FAILED: flaky.mp4 - Conversion failed: disk hiccup 1\\n"});
            EXPECT_EQ(job.status.message(), "Conversion failed: disk hiccup 1\n")
                << "the second attempt's error";
        } else {
            EXPECT_EQ(linesStartingWith(*r.queue, "SUCCESS: flaky.mp4").size(), 1);
        }
        EXPECT_TRUE(stagingFolders(r.out).isEmpty());
    }
}

namespace {

// Runs the queue and presses Stop once, when the condition first holds.
template <typename Condition> void runAndStopWhen(QueueRig& r, Condition condition) {
    bool stopped = false;
    QObject::connect(r.queue.get(), &QueueManager::jobsChanged, r.queue.get(), [&] {
        if (!stopped && condition(*r.queue)) {
            stopped = true;
            r.queue->stopAll();
        }
    });
    runToEnd(*r.queue);
    // Fails the test if the condition never held, so a run that never reached the phase cannot
    // pass unnoticed.
    EXPECT_TRUE(stopped);
}

// Reads the first job, so the queue must not be empty.
bool firstJobIs(const QueueManager& queue, JobStatus::Type type) {
    return queue.jobs().first().status.type() == type;
}

} // namespace

TEST(QueueProcessing, StopBeforeTheJoinStartsKeepsFfmpegFromRunning) {
    // While the job is prepared, and once it has passed its preflight.
    for (const JobStatus::Type phase : {JobStatus::Type::preparing, JobStatus::Type::active}) {
        QTemporaryDir marks;
        const QString ran = marks.filePath(QStringLiteral("ran"));
        ToolStandIn tool(
            QStringLiteral("ffmpeg"),
            QStringLiteral("touch '%1'\nexec /usr/bin/ffmpeg \"$@\"\n").arg(ran).toUtf8());
        QueueRig r;
        r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("stopped"));
        r.add(QStringLiteral("b/DJI_0002.MP4"), QStringLiteral("waiting"));

        runAndStopWhen(r, [phase](const QueueManager& q) { return firstJobIs(q, phase); });

        EXPECT_EQ(jobAt(*r.queue, 0).status, JobStatus::cancelled());
        EXPECT_EQ(jobAt(*r.queue, 1).status, JobStatus::cancelled());
        EXPECT_FALSE(QFile::exists(ran)) << "no ffmpeg starts for a stopped job";
        const QStringList lines = messages(*r.queue);
        // The stop lines are found by position, then the next three are checked in order: the
        // active job, the one pending job, then the stop banner.
        const qsizetype stop = lines.indexOf("Cancelled active job: stopped.mp4");
        ASSERT_GE(stop, 0);
        EXPECT_EQ(lines.mid(stop, 3),
                  (QStringList{"Cancelled active job: stopped.mp4", "Cancelled 1 pending job",
                               "=== All queue processing stopped ==="}));
        EXPECT_TRUE(lines.contains("Job cancelled: stopped.mp4"));
        EXPECT_TRUE(linesStartingWith(*r.queue, "FAILED").isEmpty());
        // A stopped run still ends with the normal completion line.
        EXPECT_EQ(lines.last(), "=== Queue processing complete ===");
        EXPECT_TRUE(visibleFiles(r.out).isEmpty());
        EXPECT_TRUE(stagingFolders(r.out).isEmpty());
        EXPECT_TRUE(r.queue->accessedFolders().isEmpty());
    }
}

TEST(QueueProcessing, StopDuringTheJoinTerminatesFfmpeg) {
    // An ffmpeg that hangs until it is terminated.
    ToolStandIn tool(QStringLiteral("ffmpeg"), "exec sleep 30\n");
    QueueRig r;
    r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("hung"));
    bool armed = false;
    QObject::connect(r.queue.get(), &QueueManager::jobsChanged, r.queue.get(), [&] {
        if (!armed && firstJobIs(*r.queue, JobStatus::Type::active)) {
            armed = true;
            // Stop fires 300 ms after the job turns active, giving the hung tool time to start;
            // the queue is the timer's context.
            QTimer::singleShot(300, r.queue.get(), [&] { r.queue->stopAll(); });
        }
    });
    QElapsedTimer clock;
    clock.start();

    runToEnd(*r.queue);

    // Well under the 30 s the sleep would last, so the tool must have been terminated.
    EXPECT_LT(clock.elapsed(), 10000) << "the tool was terminated, not waited for";
    EXPECT_EQ(jobAt(*r.queue, 0).status, JobStatus::cancelled());
    EXPECT_EQ(linesStartingWith(*r.queue, "Job cancelled: hung.mp4").size(), 1);
    EXPECT_TRUE(linesStartingWith(*r.queue, "FAILED").isEmpty());
    EXPECT_TRUE(linesStartingWith(*r.queue, "Transient error").isEmpty());
    EXPECT_TRUE(visibleFiles(r.out).isEmpty());
    EXPECT_TRUE(stagingFolders(r.out).isEmpty());
    EXPECT_EQ(r.queue->activeMetrics(), std::nullopt);
    // The stopped tool's closing line reaches the console, though its job has ended.
    QCoreApplication::processEvents();
    EXPECT_EQ(linesStartingWith(*r.queue, "FFmpeg exit code: 15").size(), 1)
        << messages(*r.queue).join("\n").toStdString();
}

TEST(QueueProcessing, StopDuringVerificationLetsItFinish) {
    QueueRig r;
    r.add(QStringLiteral("a/DJI_0001.MP4"), QStringLiteral("checked"));
    r.add(QStringLiteral("b/DJI_0002.MP4"), QStringLiteral("waiting"));

    // Stop is pressed once the first job's verification has started.
    runAndStopWhen(r, [](const QueueManager& q) {
        return q.jobs().first().verificationStatus.type() == VerificationStatus::Type::verifying;
    });

    const ConversionJob& first = jobAt(*r.queue, 0);
    EXPECT_EQ(first.status, JobStatus::cancelled());
    // The job is cancelled yet its verification still completes with a verified result.
    EXPECT_EQ(first.verificationStatus, VerificationStatus::verified()) << "its result still lands";
    EXPECT_EQ(first.actualOutputPathStrings, QStringList{first.destinationPathString});
    EXPECT_EQ(jobAt(*r.queue, 1).status, JobStatus::cancelled());
    EXPECT_EQ(visibleFiles(r.out), QStringList{"checked.mp4"});
    EXPECT_FALSE(r.queue->isVerifying());
    // The saved queue has the verification's result.
    const auto saved = QJsonDocument::fromJson(readFile(r.f.queueFile())).array();
    EXPECT_EQ(saved.at(0).toObject()["verificationStatus"].toObject()["type"].toString(),
              "verified");
}

TEST(QueueProcessing, ReportsOfAnEndedAttemptAreDropped) {
    Fixture f;
    auto queue = f.open();
    ConversionJob j = job(f.dir.filePath("out.mp4"), JobStatus::active());
    queue->replaceJobs({j});
    ProgressMetrics slow;
    slow.progress = 0.5;
    slow.speed = QStringLiteral("0.2x");

    // The first attempt's reports arrive while the second runs, then after the job.
    QueueManagerTestProbe::setRunningAttempt(*queue, j.id, 2);
    auto stale = QueueManagerTestProbe::joinRelays(*queue, j.id, 1);
    stale.progress(0.7, QString());
    stale.metrics(slow);
    QCoreApplication::processEvents();
    // The stale progress and metrics were dropped: progress stays at 0 and no metrics are
    // published.
    EXPECT_EQ(queue->jobs().first().progress, 0.0);
    EXPECT_EQ(queue->activeMetrics(), std::nullopt);

    auto current = QueueManagerTestProbe::joinRelays(*queue, j.id, 2);
    current.progress(0.4, QString());
    current.metrics(slow);
    current.log(QStringLiteral("FFmpeg: working"));
    QCoreApplication::processEvents();
    EXPECT_EQ(queue->jobs().first().progress, 0.4);
    // 0.2x at half way on the current attempt is slow enough to raise a warning.
    EXPECT_TRUE(queue->slowSpeedWarning().has_value());
    EXPECT_EQ(messages(*queue).last(), "FFmpeg: working");

    // Once the job has ended, progress and metrics from any attempt are ignored, but log lines
    // from both attempts are still appended.
    QueueManagerTestProbe::endRunningJob(*queue);
    const qsizetype lines = queue->consoleLines().size();
    current.progress(0.9, QString());
    current.metrics(slow);
    current.log(QStringLiteral("FFmpeg: late"));
    stale.log(QStringLiteral("FFmpeg exit code: 1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(queue->jobs().first().progress, 0.4);
    // Log lines are a record: a tool's closing lines, of any attempt, are kept in order.
    EXPECT_EQ(queue->consoleLines().size(), lines + 2);
    EXPECT_EQ(messages(*queue).mid(lines - 0),
              (QStringList{"FFmpeg: late", "FFmpeg exit code: 1"}));
}

TEST(QueueProcessing, AJobStoppedAfterPublicationIsNeverMarkedCompleted) {
    QueueRig r;
    // The sidecar text is a one-cue subtitle, so the job has telemetry to stitch after the video
    // is published.
    const QString clip = r.card.makeClipWithSidecar(QStringLiteral("a/DJI_0001.MP4"),
                                                    "1\n00:00:00,000 --> 00:00:01,000\nfirst\n\n");
    r.queue->addJob(jobFor(scan(QFileInfo(clip).absolutePath()).first(), r.out, "late"));
    // Stop arrives while the telemetry is stitched, the video already in place.
    bool stopped = false;
    // Stop is pressed when the last console line is the stitching step, which comes after the
    // video is already in place.
    QObject::connect(r.queue.get(), &QueueManager::consoleChanged, r.queue.get(), [&] {
        if (!stopped && r.queue->consoleLines().last().contains("Stitching telemetry")) {
            stopped = true;
            r.queue->stopAll();
        }
    });

    runToEnd(*r.queue);

    ASSERT_TRUE(stopped);
    const ConversionJob& job = jobAt(*r.queue, 0);
    EXPECT_EQ(job.status, JobStatus::cancelled());
    // A stopped job is left unverified even though its video was published.
    EXPECT_EQ(job.verificationStatus, VerificationStatus::unverified());
    EXPECT_EQ(job.actualOutputPathStrings, QStringList{r.out + "/late.mp4"})
        << "the published video is recorded, so a retry takes a new name";
    EXPECT_EQ(linesStartingWith(*r.queue, "Job cancelled: late.mp4").size(), 1);
    EXPECT_TRUE(linesStartingWith(*r.queue, "SUCCESS").isEmpty());
    EXPECT_TRUE(stagingFolders(r.out).isEmpty());

    // Because late.mp4 is recorded as published, the retry picks the next free name.
    r.queue->retryJob(job.id);
    EXPECT_EQ(QFileInfo(jobAt(*r.queue, 0).destinationPathString).fileName(), "late (1).mp4");
}
