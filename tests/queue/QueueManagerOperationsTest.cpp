/*
 * Exercises the queue's editing operations: adding, removing, clearing, retrying, holding and
 * stopping jobs. Each test builds an Ops, which opens a queue over a fixture folder and creates an
 * "out" folder for destinations. The test then drives the public calls and reads back job fields,
 * console lines and what a fresh open of the same fixture restores. Adding and retrying both send
 * a job through the same free-name rule, which also counts a telemetry job's SRT sidecar. Held
 * jobs carry a flag that is cleared by the user's Start, or by a retry whose save succeeds.
 */
#include "QueueRunSupport.h"

#include <gtest/gtest.h>

using namespace QueueTest;
using namespace QueueRun;

namespace {

// Members are built in declaration order, so f must come before queue, which opens it, and before
// out, which uses its folder.
struct Ops {
    Fixture f;
    std::unique_ptr<QueueManager> queue = f.open();
    QString out = f.dir.filePath(QStringLiteral("out"));

    Ops() { QDir().mkpath(out); }
    QString at(const QString& name) const { return out + QLatin1Char('/') + name; }
    // Returns the id of the job that addJob appended last, so later calls can address it by id.
    QUuid add(ConversionJob j) {
        queue->addJob(j);
        return queue->jobs().last().id;
    }
    // Returns only the file name, since every destination here sits in out.
    QString destination(qsizetype index) const {
        return QFileInfo(queue->jobs().at(index).destinationPathString).fileName();
    }
};

// Gives the job one clip with an SRT file, which makes its sidecar name part of the conflict
// check.
ConversionJob withTelemetry(ConversionJob j) {
    DJIClip clip;
    clip.videoFilePath = QStringLiteral("/cards/DCIM/DJI_0001.MP4");
    clip.srtFilePath = QStringLiteral("/cards/DCIM/DJI_0001.SRT");
    j.clips = {clip};
    return j;
}

// A held job waits for the user's Start before a run may take it.
ConversionJob held(const QString& destination) {
    ConversionJob j = job(destination);
    j.watchAdmissionRequiresStart = true;
    return j;
}

} // namespace

TEST(QueueOperations, AddingNamesEachJobApart) {
    Ops o;
    writeFile(o.at("taken.mp4"), "existing");
    writeFile(o.at("flight.SRT"), "existing sidecar");
    o.add(job(o.at("clip.mp4")));
    o.add(job(o.at("clip.mp4")));
    o.add(job(o.at("taken.mp4")));
    o.add(job(o.at("taken.mp4")));
    // The sidecar's name counts for a job with telemetry only.
    o.add(withTelemetry(job(o.at("flight.mp4"))));
    o.add(job(o.at("flight.mp4")));

    // Expected names: the second clip.mp4 clashes with the first job. Both taken.mp4 jobs clash
    // with the file on disk, then with each other. The telemetry flight job avoids flight.SRT by
    // becoming flight (1).mp4. The plain flight job keeps flight.mp4, since only telemetry jobs
    // reserve the sidecar name.
    QStringList names;
    for (qsizetype i = 0; i < o.queue->jobs().size(); ++i) {
        names << o.destination(i);
    }
    EXPECT_EQ(names, (QStringList{"clip.mp4", "clip (1).mp4", "taken (1).mp4", "taken (2).mp4",
                                  "flight (1).mp4", "flight.mp4"}));
    const QStringList lines = messages(*o.queue);
    // The rename line comes before its matching "Added job" line.
    EXPECT_EQ(lines.mid(0, 3),
              (QStringList{"Added job: clip.mp4", "Renamed output to avoid conflict: clip (1).mp4",
                           "Added job: clip (1).mp4"}));
    EXPECT_FALSE(o.queue->isProcessing()) << "adding never starts a run";
    // Renaming leaves the existing file's contents as they were.
    EXPECT_EQ(QueueTest::readFile(o.at("taken.mp4")), "existing");
    EXPECT_EQ(o.f.open()->jobs().size(), 6) << "each add is saved";
}

TEST(QueueOperations, RemovingAndClearingLeaveRunningJobsAlone) {
    Ops o;
    const QUuid running = o.add(job(o.at("running.mp4"), JobStatus::active()));
    const QUuid done = o.add(job(o.at("done.mp4"), JobStatus::completed()));
    o.add(job(o.at("failed.mp4"), JobStatus::failed("x")));
    const QUuid waiting = o.add(job(o.at("waiting.mp4")));
    o.queue->clearConsole();

    // A running job and an unknown id are both ignored, with no console line.
    o.queue->removeJob(running);
    o.queue->removeJob(QUuid::createUuid());
    EXPECT_EQ(o.queue->jobs().size(), 4);
    EXPECT_TRUE(o.queue->consoleLines().isEmpty());

    o.queue->removeJob(done);
    EXPECT_EQ(messages(*o.queue), QStringList{"Removed job: done.mp4"});

    // clearQueue removes every job that is not running, which here means the failed one and the
    // waiting one, since done was removed above.
    o.queue->clearQueue();
    ASSERT_EQ(o.queue->jobs().size(), 1);
    EXPECT_EQ(o.queue->jobs().first().id, running);
    EXPECT_EQ(messages(*o.queue).last(), "Cleared 2 jobs from the queue");
    EXPECT_EQ(o.f.open()->jobs().first().status, JobStatus::pending())
        << "only the running job was saved; it comes back pending";

    o.queue->clearConsole();
    o.queue->clearQueue(); // only the running job is left: nothing at all happens
    EXPECT_TRUE(o.queue->consoleLines().isEmpty());

    // Clearing a single job gives the singular wording.
    o.add(job(o.at("one.mp4"), JobStatus::cancelled()));
    o.queue->clearConsole();
    o.queue->clearQueue();
    EXPECT_EQ(messages(*o.queue), QStringList{"Cleared 1 job from the queue"});

    o.add(job(o.at("a.mp4"), JobStatus::cancelled()));
    o.add(held(o.at("b.mp4")));
    o.queue->clearConsole();
    // Of the running, cancelled and held jobs, clearPendingJobs drops one and logs nothing.
    o.queue->clearPendingJobs();
    EXPECT_EQ(o.queue->jobs().size(), 2);
    EXPECT_TRUE(o.queue->consoleLines().isEmpty());
    // clearFinishedJobs removes the cancelled job and logs on every call, even the second one,
    // which finds nothing.
    o.queue->clearFinishedJobs();
    o.queue->clearFinishedJobs();
    EXPECT_EQ(messages(*o.queue), (QStringList{"Cleared finished jobs", "Cleared finished jobs"}));
    EXPECT_EQ(o.queue->jobs().size(), 1);
    Q_UNUSED(waiting);
}

TEST(QueueOperations, RetryingFindsAFreeNameAndMakesTheJobRunnable) {
    Ops o;
    // A failed run that had already published its output.
    ConversionJob published = job(o.at("clip.mp4"), JobStatus::failed("sidecar taken"));
    // The published output stays reserved for this job, so its retry cannot reuse clip.mp4.
    published.actualOutputPathStrings = {o.at("clip.mp4")};
    published.progress = 0.6;
    const QUuid a = o.add(published);
    // A cancelled job with telemetry whose sidecar name is now taken.
    const QUuid b = o.add(withTelemetry(job(o.at("flight.mp4"), JobStatus::cancelled())));
    writeFile(o.at("flight.SRT"), "someone else's");
    // A cancelled job released from its hold by the retry.
    ConversionJob stopped = held(o.at("held.mp4"));
    stopped.status = JobStatus::cancelled();
    const QUuid c = o.add(stopped);
    const QUuid finished = o.add(job(o.at("done.mp4"), JobStatus::completed()));
    o.queue->clearConsole();

    // The completed job is left as it is by retryJob and logs nothing.
    for (const QUuid& id : {a, b, c, finished}) {
        o.queue->retryJob(id);
    }

    // clip.mp4 is held by the job's own earlier output, and b's sidecar name is now on disk, so
    // both get (1). The held job's name is free.
    EXPECT_EQ(o.destination(0), "clip (1).mp4");
    EXPECT_EQ(o.destination(1), "flight (1).mp4");
    EXPECT_EQ(o.destination(2), "held.mp4");
    for (qsizetype i : {0, 1, 2}) {
        const ConversionJob& j = o.queue->jobs().at(i);
        EXPECT_EQ(j.status, JobStatus::pending()) << i;
        EXPECT_EQ(j.progress, 0.0);
        EXPECT_EQ(j.watchAdmissionRequiresStart, std::nullopt);
    }
    // The list of earlier outputs survives the retry, even though progress is reset.
    EXPECT_EQ(o.queue->jobs().at(0).actualOutputPathStrings, QStringList{o.at("clip.mp4")});
    EXPECT_EQ(o.queue->jobs().at(3).status, JobStatus::completed());
    EXPECT_EQ(messages(*o.queue),
              (QStringList{"Retrying job: clip (1).mp4", "Retrying job: flight (1).mp4",
                           "Retrying job: held.mp4"}));
}

TEST(QueueOperations, HeldJobsWaitForTheUsersStart) {
    Ops o;
    const QUuid a = o.add(held(o.at("a.mp4")));
    ConversionJob admitting = held(o.at("b.mp4"));
    admitting.watchAdmissionPending = true;
    o.add(admitting);

    // A retry releases only a held job, and only when its release is stored.
    o.f.write = [](const QByteArray&, const QString&) -> Result<Done, QueueFileError> {
        return QueueFileError{QueueFileError::Kind::writeFailed, QStringLiteral("disk full")};
    };
    auto unwritable = o.f.open();
    unwritable->replaceJobs(o.queue->jobs());
    // The save fails, so the release is not kept and the job stays held.
    unwritable->retryJob(a);
    EXPECT_EQ(unwritable->jobs().first().watchAdmissionRequiresStart, true);

    o.queue->retryJob(a);
    EXPECT_EQ(o.queue->jobs().at(0).watchAdmissionRequiresStart, std::nullopt);
    EXPECT_EQ(o.queue->jobs().at(1).watchAdmissionRequiresStart, true)
        << "a job whose admission is pending is not held";
    EXPECT_FALSE(o.queue->isProcessing());

    // An automatic start leaves held jobs held; the run finds nothing to do.
    o.queue->replaceJobs({held(o.at("c.mp4"))});
    // The run ends without starting anything, because its only job is still held.
    o.queue->startProcessing(true);
    ASSERT_TRUE(waitUntil(
        [&] { return messages(*o.queue).contains("=== Queue processing complete ==="); }));
    EXPECT_EQ(o.queue->jobs().first().watchAdmissionRequiresStart, true);
    EXPECT_TRUE(linesStartingWith(*o.queue, "--- Starting job: ").isEmpty());

    // The user's Start releases it and the run takes it up.
    o.queue->clearConsole();
    // false marks the user's Start, which releases the hold, so the run takes the job.
    o.queue->startProcessing(false);
    ASSERT_TRUE(waitUntil(
        [&] { return messages(*o.queue).contains("=== Queue processing complete ==="); }));
    EXPECT_EQ(linesStartingWith(*o.queue, "--- Starting job: "),
              QStringList{"--- Starting job: c.mp4 ---"});
}

TEST(QueueOperations, StopWithoutARunCancelsThePendingJobs) {
    Ops o;
    o.add(job(o.at("a.mp4")));
    o.add(held(o.at("b.mp4")));
    o.add(job(o.at("c.mp4"), JobStatus::failed("x")));
    o.queue->clearConsole();

    // With no run in progress, stopAll turns each pending job, held or not, to cancelled and
    // leaves the failed one as it is.
    o.queue->stopAll();

    EXPECT_EQ(messages(*o.queue),
              (QStringList{"Cancelled 2 pending jobs", "=== All queue processing stopped ==="}));
    EXPECT_EQ(o.queue->jobs().at(0).status, JobStatus::cancelled());
    EXPECT_EQ(o.queue->jobs().at(1).status, JobStatus::cancelled());
    EXPECT_EQ(o.queue->jobs().at(2).status, JobStatus::failed("x"));
    // A fresh open restores only the failed job: the two cancelled ones are in the file but are
    // dropped on restore.
    const auto saved = o.f.open();
    EXPECT_EQ(saved->jobs().size(), 1) << "cancelled jobs are saved, and not restored";

    o.queue->replaceJobs({job(o.at("d.mp4"))});
    o.queue->clearConsole();
    o.queue->stopAll();
    // One cancelled job gives the singular wording.
    EXPECT_EQ(messages(*o.queue).first(), "Cancelled 1 pending job");
}
