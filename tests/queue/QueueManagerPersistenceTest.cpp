/*
 * Covers how the queue saves itself to a JSON file in its storage folder and what it brings back
 * on the next open. Opening keeps unfinished jobs and resets interrupted ones to pending. It also
 * fails jobs whose bookmarked folders no longer resolve, and reports the outcome in one console
 * line without writing. A file it cannot parse is copied to a queue-recovery file and left in
 * place until the next save overwrites it. If that copy fails, every save is refused. Save
 * failures set an error and warn once until a save succeeds, and the job counters read the status
 * alone.
 */
#include "QueueTestSupport.h"

#include "Platform/Bookmark.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace QueueTest;

namespace {

// Returns status types in queue order, so a restore can be compared as one list.
QList<JobStatus::Type> statuses(const QueueManager& queue) {
    QList<JobStatus::Type> out;
    for (const ConversionJob& j : queue.jobs()) {
        out.append(j.status.type());
    }
    return out;
}

// Lists only recovery copies, whose names are built from a UUID.
QStringList recoveryCopies(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("queue-recovery-*.json")}, QDir::Files);
}

} // namespace

TEST(QueuePersistence, FirstLaunchCreatesTheFolderAndStartsEmptyAndSilent) {
    Fixture f;
    auto queue = f.open();
    // The folder is made on open, but the queue file only on the first save.
    EXPECT_TRUE(QDir(f.storage()).exists());
    EXPECT_EQ(queue->queueFilePath(), f.queueFile());
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(queue->restoredJobCount(), 0);
    EXPECT_TRUE(queue->consoleLines().isEmpty());
    EXPECT_FALSE(QFile::exists(f.queueFile()));
    EXPECT_EQ(queue->recoveryState(), std::nullopt);
}

TEST(QueuePersistence, RestoreKeepsUnfinishedWorkAndCountsIt) {
    // Restore keeps a cancelled job only while its admission is still pending.
    auto cancelledAwaiting = job("/o/c.mp4", JobStatus::cancelled());
    cancelledAwaiting.watchAdmissionPending = true;
    auto cancelledNotAwaiting = job("/o/d.mp4", JobStatus::cancelled());
    cancelledNotAwaiting.watchAdmissionPending = false;
    auto active = job("/o/e.mp4", JobStatus::active());
    active.progress = 0.7;
    auto preparing = job("/o/p.mp4", JobStatus::preparing());
    preparing.progress = 0.2;

    struct Case {
        const char* name;
        QList<ConversionJob> stored;
        QList<JobStatus::Type> restored;
        int restoredJobCount;
        QStringList console;
    };
    using T = JobStatus::Type;
    // Completed jobs, and cancelled jobs not awaiting admission, are dropped. Failed jobs are kept
    // but are neither counted nor included in the line's first number. A cancelled job awaiting
    // admission is named in the line but left out of restoredJobCount, giving 5 against 4. The
    // failed form mentions permission issues whatever the stored reason, even "disk".
    const Case cases[] = {
        {"only completed jobs", {job("/o/a.mp4", JobStatus::completed())}, {}, 0, {}},
        {"three pending and one failed",
         {job("/o/1.mp4"), job("/o/2.mp4", JobStatus::failed("disk")), job("/o/3.mp4"),
          job("/o/4.mp4")},
         {T::pending, T::failed, T::pending, T::pending},
         3,
         {"Restored 3 job(s), 1 failed (permission issues)"}},
        {"cancelled awaiting admission counts in the plain line only",
         {job("/o/1.mp4"), job("/o/2.mp4"), cancelledAwaiting, job("/o/3.mp4"), job("/o/4.mp4"),
          cancelledNotAwaiting, job("/o/x.mp4", JobStatus::cancelled()),
          job("/o/y.mp4", JobStatus::completed())},
         {T::pending, T::pending, T::cancelled, T::pending, T::pending},
         4,
         {"Restored 5 job(s) from previous session"}},
        {"interrupted jobs come back pending",
         {active, preparing},
         {T::pending, T::pending},
         2,
         {"Restored 2 job(s) from previous session"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const QByteArray stored = encode(c.stored);
        f.writeQueue(stored);
        auto queue = f.open();
        EXPECT_EQ(statuses(*queue), c.restored) << c.name;
        EXPECT_EQ(queue->restoredJobCount(), c.restoredJobCount) << c.name;
        EXPECT_EQ(messages(*queue), c.console) << c.name;
        for (const ConversionJob& j : queue->jobs()) {
            if (j.status.type() == T::pending) {
                // Interrupted jobs lose their progress when they come back as pending.
                EXPECT_EQ(j.progress, 0.0) << c.name;
            }
        }
        // The restore itself writes nothing.
        EXPECT_EQ(readFile(f.queueFile()), stored) << c.name;
    }
}

TEST(QueuePersistence, RestoreFailsJobsWhoseFoldersNoLongerResolve) {
    Fixture f;
    const QString alive = f.dir.filePath("alive");
    const QString gone = f.dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(alive));
    ASSERT_TRUE(QDir().mkpath(gone));
    // Both bookmarks are made while their folders exist. gone is deleted after the file is
    // written, so its bookmark no longer resolves on open.
    const QByteArray aliveMark = Bookmark::createData(alive);
    const QByteArray goneMark = Bookmark::createData(gone);
    ASSERT_FALSE(goneMark.isEmpty());

    auto sourceGone = job("/o/source.mp4");
    sourceGone.sourceBookmarkData = goneMark;
    // A job that had already failed is failed again, with the folder as the reason.
    auto failedBefore = job("/o/before.mp4", JobStatus::failed("ffmpeg crashed"));
    failedBefore.sourceBookmarkData = goneMark;
    auto bothGone = job("/o/both.mp4");
    bothGone.sourceBookmarkData = goneMark;
    bothGone.outputBookmarkData = goneMark;
    auto fine = job("/o/fine.mp4");
    // The stored path disagrees with the bookmark, and restore replaces it with the bookmark's
    // canonical folder.
    fine.sourceFolderPathString = "/somewhere/else";
    fine.sourceBookmarkData = aliveMark;
    fine.outputBookmarkData = aliveMark;
    auto noBookmarks = job("/o/plain.mp4");
    f.writeQueue(encode({sourceGone, failedBefore, bothGone, fine, noBookmarks}));
    ASSERT_TRUE(QDir(gone).removeRecursively());

    auto queue = f.open();
    const auto& jobs = queue->jobs();
    ASSERT_EQ(jobs.size(), 5);
    EXPECT_EQ(jobs[0].status, JobStatus::failed("Cannot access source folder (permission lost)"));
    EXPECT_EQ(jobs[1].status, JobStatus::failed("Cannot access source folder (permission lost)"));
    // Both checks run for this job: the console gets a line for each, and the output-folder reason
    // is the one left in the status.
    EXPECT_EQ(jobs[2].status, JobStatus::failed("Cannot access output folder (permission lost)"));
    EXPECT_EQ(jobs[3].status, JobStatus::pending());
    EXPECT_EQ(jobs[3].sourceFolderPathString, QFileInfo(alive).canonicalFilePath());
    EXPECT_EQ(jobs[4].status, JobStatus::pending());
    // Only the two jobs still pending are counted; the three failed ones appear in the console
    // line instead.
    EXPECT_EQ(queue->restoredJobCount(), 2);
    EXPECT_EQ(messages(*queue), (QStringList{"Job 'source.mp4' failed: Cannot access source folder",
                                             "Job 'before.mp4' failed: Cannot access source folder",
                                             "Job 'both.mp4' failed: Cannot access source folder",
                                             "Job 'both.mp4' failed: Cannot access output folder",
                                             "Restored 2 job(s), 3 failed (permission issues)"}));
}

TEST(QueuePersistence, UnreadableFilesAreCopiedAsideAndThenOverwritten) {
    QJsonObject badJob = job("/o/a.mp4").toJson();
    badJob.remove("progress");
    QJsonObject lowerCaseContainer = job("/o/b.mp4").toJson();
    QJsonObject settings = lowerCaseContainer["settings"].toObject();
    settings["outputContainer"] = "mp4";
    lowerCaseContainer["settings"] = settings;
    QJsonObject wrongType = job("/o/c.mp4").toJson();
    wrongType["progress"] = "half";
    const QByteArray valid = encode({job("/o/ok.mp4")});
    // The inputs are: empty bytes, an object instead of an array, an array of numbers and a
    // truncated valid file. They also include one good job beside one missing "progress", a
    // lower-case container value and a text progress. A single bad job rejects the whole file.
    const QByteArray cases[] = {
        "",
        "{}",
        "[1, 2]",
        valid.left(valid.size() / 2),
        QJsonDocument(QJsonArray{job("/o/ok.mp4").toJson(), badJob}).toJson(),
        QJsonDocument(QJsonArray{lowerCaseContainer}).toJson(),
        QJsonDocument(QJsonArray{wrongType}).toJson(),
    };
    // Captures the reason and the copy's path; the copy name carries an upper-case UUID.
    const QRegularExpression warning(
        QStringLiteral("^Warning: Could not load queue \\((.+)\\)\\. Original preserved at "
                       "(.+/queue-recovery-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                       "[0-9A-F]{12}\\.json)\\. New queue work will persist\\.$"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QByteArray& bytes : cases) {
        Fixture f;
        f.writeQueue(bytes);
        auto queue = f.open();
        EXPECT_TRUE(queue->jobs().isEmpty()) << bytes.constData();
        ASSERT_EQ(queue->consoleLines().size(), 1) << bytes.constData();
        const auto match = warning.match(messages(*queue).first());
        ASSERT_TRUE(match.hasMatch()) << messages(*queue).first().toStdString();
        const QString copy = match.captured(2);
        EXPECT_EQ(readFile(copy), bytes);
        EXPECT_EQ(readFile(f.queueFile()), bytes); // left where it was
        ASSERT_TRUE(queue->recoveryState().has_value());
        // writesAllowed is true because the copy succeeded.
        EXPECT_EQ(*queue->recoveryState(),
                  (QueueRecoveryState{f.queueFile(), copy, match.captured(1), true}));

        // With the copy made, a save replaces the bad file with an empty array and leaves the copy
        // untouched.
        EXPECT_TRUE(queue->saveQueue());
        EXPECT_EQ(readFile(f.queueFile()).trimmed(), "[\n]");
        EXPECT_EQ(readFile(copy), bytes);
    }
}

TEST(QueuePersistence, UnknownStatusTextsAreNoReasonToRecover) {
    Fixture f;
    QJsonObject future = job("/o/a.mp4").toJson();
    // A status type the code does not know is read as pending and does not trigger recovery.
    future["status"] = QJsonObject{{"type", "paused"}};
    f.writeQueue(QJsonDocument(QJsonArray{future}).toJson());
    auto queue = f.open();
    EXPECT_EQ(statuses(*queue), QList<JobStatus::Type>{JobStatus::Type::pending});
    EXPECT_EQ(queue->recoveryState(), std::nullopt);
}

TEST(QueuePersistence, EachLaunchWithoutASaveMakesAnotherCopy) {
    Fixture f;
    // No save happens, so each open still sees the bad file and copies it again.
    f.writeQueue("not json");
    f.open();
    f.open();
    EXPECT_EQ(recoveryCopies(f.storage()).size(), 2);
}

TEST(QueuePersistence, AFailedCopyBlocksEveryWriteForTheRun) {
    Fixture f;
    // Replaces the copy step with one that always fails.
    f.preserve = [](const QString&, const QString&) -> Result<Done, QueueFileError> {
        return QueueFileError{QueueFileError::Kind::copyFailed, QStringLiteral("Disk full.")};
    };
    f.writeQueue("{}");
    auto queue = f.open();
    ASSERT_TRUE(queue->recoveryState().has_value());
    const QueueRecoveryState state = *queue->recoveryState();
    // No copy exists, so there is no preserved path and writes are blocked.
    EXPECT_EQ(state.preservedPath, std::nullopt);
    EXPECT_FALSE(state.writesAllowed);
    EXPECT_TRUE(state.reason.endsWith(" Preservation failed: Disk full."))
        << state.reason.toStdString();
    // The part before the suffix is the parse error, which the console line shows in parentheses.
    const QString reason = state.reason.left(state.reason.indexOf(" Preservation failed: "));
    EXPECT_EQ(messages(*queue),
              QStringList{"Warning: Could not load queue (" + reason +
                          ") or preserve it (Disk full.). Original retained at " + f.queueFile() +
                          ". Queue persistence is blocked; new work is temporary."});

    queue->replaceJobs({job("/o/new.mp4")});
    // Blocked saves fail without touching the file, setting persistenceError or adding console
    // lines.
    EXPECT_FALSE(queue->saveQueue());
    EXPECT_FALSE(queue->saveQueue());
    EXPECT_EQ(queue->persistenceError(), std::nullopt);
    EXPECT_EQ(readFile(f.queueFile()), "{}");
    EXPECT_EQ(queue->consoleLines().size(), 1);
}

TEST(QueuePersistence, AQueueFileThatIsAFolderCannotBeCopiedEither) {
    Fixture f;
    // A folder at the queue file's path can neither be read as a queue nor copied.
    ASSERT_TRUE(QDir().mkpath(f.queueFile()));
    auto queue = f.open();
    ASSERT_TRUE(queue->recoveryState().has_value());
    EXPECT_FALSE(queue->recoveryState()->writesAllowed);
    EXPECT_FALSE(queue->saveQueue());
    EXPECT_TRUE(QFileInfo(f.queueFile()).isDir());
    EXPECT_TRUE(recoveryCopies(f.storage()).isEmpty());
}

TEST(QueuePersistence, FailingSavesWarnOnceUntilOneSucceeds) {
    Fixture f;
    bool failing = true;
    int writes = 0;
    // Counts every write attempt and fails while failing is set, otherwise writing through the
    // real default.
    f.write = [&](const QByteArray& bytes, const QString& path) -> Result<Done, QueueFileError> {
        ++writes;
        if (failing) {
            return QueueFileError{QueueFileError::Kind::writeFailed, QStringLiteral("No space.")};
        }
        return QueueManager::defaultWriteQueue(bytes, path);
    };
    auto queue = f.open();
    // Each save still attempts a write, but only the first failure logs a warning.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(queue->saveQueue());
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(queue->persistenceError(), "Queue may not persist: No space.");
    EXPECT_EQ(messages(*queue), QStringList{"Warning: Failed to save queue - No space."});

    failing = false;
    // A success clears the error, so the next failure warns again, making two lines.
    EXPECT_TRUE(queue->saveQueue());
    EXPECT_EQ(queue->persistenceError(), std::nullopt);
    failing = true;
    EXPECT_FALSE(queue->saveQueue());
    EXPECT_EQ(queue->consoleLines().size(), 2);
}

TEST(QueuePersistence, WithoutAStorageFolderNothingPersists) {
    Fixture f;
    // A plain file at the storage path stops the folder from being created.
    writeFile(f.storage(), "a file where the folder should be");
    auto queue = f.open();
    EXPECT_EQ(queue->queueFilePath(), std::nullopt);
    ASSERT_EQ(queue->consoleLines().size(), 1);
    EXPECT_TRUE(messages(*queue).first().startsWith(
        "Warning: Cannot create app folder - queue will not persist: "));
    // With no path, the save fails at once with a fixed error and logs nothing more.
    EXPECT_FALSE(queue->saveQueue());
    EXPECT_EQ(queue->persistenceError(), "Queue storage unavailable; changes are temporary.");
    EXPECT_EQ(queue->consoleLines().size(), 1);
}

TEST(QueuePersistence, SavedFileIsASortedOwnerOnlyArrayThatRestores) {
    Fixture f;
    auto queue = f.open();
    auto first = job("/o/a.mp4");
    first.timecodeStringOverride = "01:00:00:00"; // in memory only
    queue->replaceJobs({first, job("/o/b.mp4", JobStatus::failed("boom"))});
    ASSERT_TRUE(queue->saveQueue());

    const QByteArray bytes = readFile(f.queueFile());
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    ASSERT_TRUE(document.isArray());
    EXPECT_EQ(document.array().size(), 2);
    // Four-space indentation shows that the output is pretty-printed.
    EXPECT_TRUE(bytes.contains("\n    ")); // pretty-printed
    EXPECT_FALSE(bytes.contains("timecodeStringOverride"));
    // QJsonObject returns its keys sorted anyway, so it is the byte positions below that show the
    // file's own order.
    const QStringList keys = document.array()[0].toObject().keys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_LT(bytes.indexOf("\"actualOutputPathStrings\""), bytes.indexOf("\"clips\""));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(f.queueFile()).constData(), &info), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto again = f.open();
    ASSERT_EQ(again->jobs().size(), 2);
    // Ids and failure reasons survive the round trip, but the in-memory override does not.
    EXPECT_EQ(again->jobs()[0].id, first.id);
    EXPECT_EQ(again->jobs()[1].status, JobStatus::failed("boom"));
    EXPECT_EQ(again->jobs()[0].timecodeStringOverride, std::nullopt);
}

TEST(QueuePersistence, CountsCompareTheStatusOnly) {
    Fixture f;
    auto queue = f.open();
    auto completed = [](VerificationStatus v) {
        auto j = job("/o/x.mp4", JobStatus::completed());
        j.verificationStatus = v;
        return j;
    };
    auto failedButVerified = job("/o/f.mp4", JobStatus::failed("x"));
    failedButVerified.verificationStatus = VerificationStatus::verified();
    const auto preparing = job("/o/p.mp4", JobStatus::preparing());
    queue->replaceJobs(
        {job("/o/1.mp4"), completed(VerificationStatus::verified()),
         completed(VerificationStatus::warning("w")), completed(VerificationStatus::unverified()),
         completed(VerificationStatus::verifying()), completed(VerificationStatus::failed("f")),
         failedButVerified, job("/o/c.mp4", JobStatus::cancelled()), preparing,
         job("/o/a.mp4", JobStatus::active())});
    // Only 1.mp4 is pending; the preparing and active jobs are not counted.
    EXPECT_EQ(queue->pendingJobCount(), 1);
    // All five completed jobs count whatever their verification state, while the failed job marked
    // verified counts only as failed.
    EXPECT_EQ(queue->completedJobCount(), 5);
    EXPECT_EQ(queue->failedJobCount(), 1);
    EXPECT_EQ(queue->cancelledJobCount(), 1);
    // Verified and warning pass (2), unverified and verifying are pending (2), and failed
    // verification fails (1).
    EXPECT_EQ(queue->completedJobCount(VerificationOutcome::passed), 2);
    EXPECT_EQ(queue->completedJobCount(VerificationOutcome::pending), 2);
    EXPECT_EQ(queue->completedJobCount(VerificationOutcome::failed), 1);
    ASSERT_TRUE(queue->activeJob().has_value());
    // activeJob returns the preparing job, which sits at index 8, ahead of the active one at 9.
    EXPECT_EQ(queue->activeJob()->id, preparing.id);
    EXPECT_EQ(queue->indexOfJob(preparing.id), 8);
    EXPECT_EQ(queue->indexOfJob(QUuid::createUuid()), std::nullopt);
}
