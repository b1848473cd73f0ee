#include "ViewsTestSupport.h"

#include "../queue/QueueRunSupport.h"
#include "Views/ConsoleSection.h"
#include "Views/Models/ConsoleModel.h"
#include "Views/QueueSection.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace QueueRun;
using QuorvelTest::MediaFixture;

// The queue's list and console models over a real run with the real ffmpeg:
// every change arrives as the row change it is, checked by Qt's own tester.
TEST(QueueModels, FollowARealRunRowByRowAndLineByLine) {
    MediaFixture card;
    const QString out = card.makeFolder(QStringLiteral("out"));
    AppTest::ViewModelFixture f;
    QueueManager& queue = *f.queue;
    QueueSection section(*f.vm);
    ConsoleSection console(queue);
    section.resize(900, 300);
    console.resize(900, 200);
    section.show();
    console.show();
    console.setOpen(true);
    QueueModel& rows = *section.model();
    ConsoleModel& lines = *console.model();
    QAbstractItemModelTester rowsTester(&rows,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester linesTester(&lines,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);

    const ConversionJob first = clipJob(card, QStringLiteral("A/DJI_0001.MP4"), out, "first");
    const ConversionJob second = clipJob(card, QStringLiteral("B/DJI_0002.MP4"), out, "second");
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    queue.addJobs({first, second});
    ASSERT_EQ(inserted.size(), 1);
    const QPersistentModelIndex secondRow = rows.index(1);

    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy lineResets(&lines, &QAbstractItemModel::modelReset);
    QSignalSpy lineBatches(&lines, &QAbstractItemModel::rowsInserted);
    runToEnd(queue);
    QCoreApplication::processEvents();

    ASSERT_EQ(jobAt(queue, 0).status.type(), JobStatus::Type::completed);
    ASSERT_EQ(jobAt(queue, 1).status.type(), JobStatus::Type::completed);
    // A run changes rows, never the list.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 0);
    QSet<int> touched;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex top = args.at(0).toModelIndex();
        EXPECT_EQ(top, args.at(1).toModelIndex()) << "one row at a time";
        touched.insert(top.row());
    }
    EXPECT_EQ(touched, (QSet<int>{0, 1}));

    // The console holds what the queue wrote, gathered into fewer batches
    // than lines, and the open console shows the newest.
    EXPECT_EQ(lines.lines(), queue.consoleLines());
    EXPECT_EQ(lineResets.size(), 0);
    EXPECT_LT(lineBatches.size(), queue.consoleLines().size());
    QScrollBar* bar = console.lineList()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A job removed ahead of a row moves the row with its job.
    queue.removeJob(first.id);
    EXPECT_EQ(secondRow.row(), 0);
    EXPECT_EQ(secondRow.data(QueueModel::JobIdRole).toUuid(), second.id);
}
