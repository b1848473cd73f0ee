/*
 * Checks how the queue decides whether an output name is taken, and how it moves pending jobs to a
 * new folder. A name is taken if another job's destination or any file or link on disk matches it,
 * compared without regard to letter case and through symlinks. Repointing applies that rule to
 * give each moved job a free "name (n)" variant. It also refreshes output bookmarks, logs a count
 * and saves the queue. A static helper compares two optional folder paths after making them
 * canonical.
 */
#include "QueueTestSupport.h"

#include "Platform/Bookmark.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace QueueTest;

namespace {

void touch(const QString& path) {
    writeFile(path, "x");
}

// Lists destinations in queue order, so a whole repoint result can be checked in one comparison.
QStringList destinations(const QueueManager& queue) {
    QStringList out;
    for (const ConversionJob& j : queue.jobs()) {
        out.append(j.destinationPathString);
    }
    return out;
}

} // namespace

TEST(QueueNames, AnAddressIsTakenByAnyJobOrAnythingOnDisk) {
    Fixture f;
    const QString out = f.dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // "alias" is a link to the out folder, so a path through it must match the same job.
    ASSERT_EQ(::symlink(QFile::encodeName(out).constData(),
                        QFile::encodeName(f.dir.filePath("alias")).constData()),
              0);
    // A link whose target does not exist still occupies its name.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(out + "/dangling.mp4").constData()), 0);
    auto queue = f.open();
    auto retried = job(out + "/retry.mp4", JobStatus::failed("x"));
    // The retried job's earlier output stays reserved even when that job itself is excluded.
    retried.actualOutputPathStrings = {out + "/earlier.mp4"};
    queue->replaceJobs({job(out + "/Planned.MP4", JobStatus::completed()), retried});

    struct Case {
        const char* name;
        QString path;
        std::optional<QUuid> excluding;
        bool taken;
    };
    const Case cases[] = {
        {"another job's destination in other letter case", out + "/planned.mp4", {}, true},
        {"another job's destination through a link", f.dir.filePath("alias/Planned.MP4"), {}, true},
        {"the excluded job's own destination", out + "/retry.mp4", retried.id, false},
        {"the excluded job's own earlier output", out + "/earlier.mp4", retried.id, true},
        {"a dangling link on disk", out + "/dangling.mp4", {}, true},
        {"a free name", out + "/free.mp4", {}, false},
        {"a name in a folder that does not exist", f.dir.filePath("none/free.mp4"), {}, false},
    };
    for (const Case& c : cases) {
        // Each case carries its name, so a failure shows which rule broke.
        EXPECT_EQ(queue->isOutputTaken(c.path, c.excluding), c.taken) << c.name;
    }
}

TEST(QueueNames, RepointingRenamesPendingJobsApartAndAroundExistingFiles) {
    Fixture f;
    const QString target = f.dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(target));
    // This existing file forces the first moved clip.mp4 to become "clip (1).mp4".
    touch(target + "/clip.mp4");
    auto queue = f.open();
    auto done = job(target + "/Other.MP4", JobStatus::completed());
    queue->replaceJobs({job("/a/clip.mp4"), done, job("/b/clip.mp4"),
                        job("/c/clip.mp4", JobStatus::failed("x")), job("/d/clip.mp4"),
                        job("/e/other.mp4"), job(target + "/kept.mp4")});

    // Only the five pending jobs move, and the completed and failed ones keep their paths.
    // kept.mp4 already lives in the target and keeps its name. other.mp4 becomes "other (1).mp4"
    // because the completed job's Other.MP4 matches it without regard to case. The three clip.mp4
    // jobs take (1), (2) and (3) in queue order.
    queue->repointPendingJobs(target);
    EXPECT_EQ(destinations(*queue),
              (QStringList{target + "/clip (1).mp4", target + "/Other.MP4",
                           target + "/clip (2).mp4", "/c/clip.mp4", target + "/clip (3).mp4",
                           target + "/other (1).mp4", target + "/kept.mp4"}));
    EXPECT_EQ(messages(*queue), QStringList{"Re-pointed 5 pending jobs to " + target});
    const auto mark = Bookmark::decode(queue->jobs()[0].outputBookmarkData.value_or(QByteArray()));
    ASSERT_TRUE(mark.has_value());
    // The new bookmark resolves to the canonical form of the target.
    EXPECT_EQ(mark->path, QFileInfo(target).canonicalFilePath());
    // The failed job was not moved, so it gets no output bookmark.
    EXPECT_EQ(queue->jobs()[3].outputBookmarkData, std::nullopt);
    // Saved: the next launch sees the moved jobs.
    EXPECT_EQ(destinations(*f.open()).first(), target + "/clip (1).mp4");
}

TEST(QueueNames, RepointingOneJobIsSingularAndNoneIsSilent) {
    Fixture f;
    const QString target = f.dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(target));
    auto queue = f.open();
    auto pending = job("/a/clip.mp4");
    pending.outputBookmarkData = QByteArray("old");
    queue->replaceJobs({job("/x/done.mp4", JobStatus::completed()), pending});
    // No bookmark can be made for a folder that does not exist, so the job's old bookmark is
    // cleared to nothing.
    queue->repointPendingJobs(f.dir.filePath("missing")); // no bookmark can be made there
    EXPECT_EQ(messages(*queue),
              QStringList{"Re-pointed 1 pending job to " + f.dir.filePath("missing")});
    EXPECT_EQ(queue->jobs()[1].outputBookmarkData, std::nullopt);

    // This snapshot is taken before replaceJobs. The file still matching it at the end shows that
    // neither replaceJobs nor the empty repoint wrote to it.
    const QByteArray saved = readFile(f.queueFile());
    queue->replaceJobs({job("/x/done.mp4", JobStatus::completed())});
    queue->clearConsole();
    queue->repointPendingJobs(target);
    EXPECT_TRUE(queue->consoleLines().isEmpty());
    EXPECT_EQ(readFile(f.queueFile()), saved);
}

TEST(QueueNames, FolderComparison) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Out")));
    // Letter case and a trailing "/." do not make paths differ.
    EXPECT_FALSE(QueueManager::canonicalPathsDiffer(dir.filePath("Out"), dir.filePath("OUT/.")));
    // A missing side never counts as a difference, not even against an existing folder.
    EXPECT_FALSE(QueueManager::canonicalPathsDiffer(dir.filePath("Out"), std::nullopt));
    EXPECT_FALSE(QueueManager::canonicalPathsDiffer(std::nullopt, std::nullopt));
    // "In" was never created, yet it still differs from Out.
    EXPECT_TRUE(QueueManager::canonicalPathsDiffer(dir.filePath("Out"), dir.filePath("In")));
}
