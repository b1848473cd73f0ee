#include "QueueRunSupport.h"

#include <gtest/gtest.h>

using namespace QueueTest;
using namespace QueueRun;

// Stop pressed while a job is prepared, before its free-space preflight has
// answered, on a volume too small for it: Stop decides, not the preflight.
TEST(QueueStopWhilePreparing, StopDuringAFailingPreflightCancelsTheJob) {
    Fixture f;
    QuorvelTest::MediaFixture card;
    const QString out = card.makeFolder(QStringLiteral("out"));
    QueueManager* running = nullptr;
    bool stopped = false;
    f.services.volumes.availableCapacity = [&](const QString&) -> std::optional<qint64> {
        if (!stopped && running) {
            stopped = true;
            running->stopAll(); // the user's Stop, while the volume is asked
        }
        return 1000;
    };
    f.services.volumes.volumeName = [](const QString&) -> std::optional<QString> {
        return QStringLiteral("Card");
    };
    auto queue = f.open();
    running = queue.get();
    queue->addJob(clipJob(card, QStringLiteral("a/DJI_0001.MP4"), out, QStringLiteral("big")));
    queue->addJob(clipJob(card, QStringLiteral("b/DJI_0002.MP4"), out, QStringLiteral("next")));

    runToEnd(*queue);

    ASSERT_TRUE(stopped);
    EXPECT_EQ(jobAt(*queue, 0).status, JobStatus::cancelled());
    EXPECT_EQ(jobAt(*queue, 0).progress, 0.0);
    EXPECT_EQ(jobAt(*queue, 1).status, JobStatus::cancelled());
    EXPECT_TRUE(linesStartingWith(*queue, QStringLiteral("FAILED")).isEmpty())
        << messages(*queue).join('\n').toStdString();
    EXPECT_EQ(linesStartingWith(*queue, QStringLiteral("Job cancelled: ")),
              QStringList{"Job cancelled: big.mp4"});
    EXPECT_TRUE(visibleFiles(out).isEmpty());
    EXPECT_TRUE(queue->accessedFolders().isEmpty());
}
