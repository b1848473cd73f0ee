#include "QueueRunSupport.h"

#include "../media/ToolStandIn.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace QueueTest;
using namespace QueueRun;
using QuorvelTest::ToolStandIn;

namespace {

bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

// The queue is destroyed while its join's ffmpeg runs (a stand-in that has
// begun writing its output and then waits): the tool is stopped, and the
// run's coroutines, resumed later by the event loop, end without touching the
// destroyed queue and leave nothing at the output name nor any staging folder.
TEST(QueueLifetime, ADestroyedQueueStopsItsJoinAndItsRunEndsQuietly) {
    Fixture f;
    QuorvelTest::MediaFixture card;
    const QString out = card.makeFolder(QStringLiteral("out"));
    const QString pidFile = card.path(QStringLiteral("ffmpeg.pid"));
    ToolStandIn ffmpeg(QStringLiteral("ffmpeg"), QStringLiteral("for last; do :; done\n"
                                                                "printf 'partial' > \"$last\"\n"
                                                                "echo $$ > '%1'\n"
                                                                "exec sleep 30\n")
                                                     .arg(pidFile)
                                                     .toUtf8());
    auto queue = f.open();
    queue->addJob(clipJob(card, QStringLiteral("a/DJI_0001.MP4"), out, QStringLiteral("held")));
    queue->startProcessing();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pidFile) && QFile(pidFile).size() > 0; }));
    const pid_t tool = pid_t(QueueTest::readFile(pidFile).trimmed().toLongLong());
    ASSERT_GT(tool, 0);
    ASSERT_EQ(jobAt(*queue, 0).status, JobStatus::active());

    queue.reset();
    EXPECT_TRUE(waitUntil([&] { return processGone(tool); }, 10000));
    // Every wait of the run comes back through the event loop and ends it.
    EXPECT_TRUE(waitUntil(
        [&] { return stagingFolders(out).isEmpty() && stagingFolders(QDir::tempPath()).isEmpty(); },
        10000));
    QTest::qWait(200);

    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("held.mp4"))));
    EXPECT_TRUE(visibleFiles(out).isEmpty()) << visibleFiles(out).join(' ').toStdString();
    EXPECT_TRUE(stagingFolders(out).isEmpty());
    EXPECT_TRUE(stagingFolders(QDir::tempPath()).isEmpty());
}
