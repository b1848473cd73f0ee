/*
 * Tests the console stack: consoleLineTint picks a palette role per line, ConsoleModel mirrors the
 * queue manager's console lines as list rows, and ConsoleSection is the collapsible panel over
 * that model. The model gathers logs, clears and front trims from the queue and applies them as
 * one batch at the next turn of the event loop, so each test logs, calls processEvents and
 * compares model.lines() with queue->consoleLines(). The section tests drive its header, Copy All,
 * Clear and Ctrl+C and check which parts show in each state.
 */
#include "ViewsTestSupport.h"

#include "Views/ConsoleSection.h"
#include "Views/DesignControls.h"
#include "Views/Models/ConsoleModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace QueueTest;
using Role = Palette::Role;

namespace {

// The console line without its "[time] " stamp.
QString message(const QString& line) {
    // indexOf finds the first "] ", so only the leading stamp is cut; the +2 skips the bracket and
    // the space.
    return line.mid(line.indexOf(QStringLiteral("] ")) + 2);
}

TEST(ConsoleLineTint, FirstMatchingRuleWins) {
    // The rows show the order: a "$ " command line stays secondary even with "error" in it, a
    // check mark beats a later "error", "done" is green at the start of a line but not after a
    // stamp, and error words match regardless of case.
    const std::pair<const char*, Role> cases[] = {
        {"$ ffmpeg -i a.mp4", Role::textSecondary},
        {"$ ffmpeg error", Role::textSecondary},
        {"[12:00:00] ✓ joined; no error", Role::green},
        {"Done in 3 s", Role::green},
        {"done", Role::green},
        {"[12:00:00] done", Role::textTertiary},
        {"An ERROR occurred", Role::red},
        {"Join Failed", Role::red},
        {"✗ mismatch", Role::red},
        {"Starting job", Role::textTertiary},
    };
    for (const auto& [line, role] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(consoleLineTint(QString::fromUtf8(line)), role);
    }
}

TEST(ConsoleModel, AppliesAppendsAndFrontTrimsOncePerBatch) {
    Fixture fixture;
    auto queue = fixture.open();
    ConsoleModel model(*queue);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    for (int i = 0; i < 3; ++i) {
        queue->log(QStringLiteral("line %1").arg(i));
    }
    EXPECT_EQ(model.rowCount(), 0); // applied at the next turn of the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 3);
    // All three logs arrive as a single rowsInserted.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(model.lines(), queue->consoleLines());

    // Past the cap the oldest go from the front; nothing is reloaded.
    for (int i = 3; i < QueueManager::maxConsoleLines + 2; ++i) {
        queue->log(QStringLiteral("line %1").arg(i));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), QueueManager::maxConsoleLines);
    EXPECT_EQ(model.lines(), queue->consoleLines());
    EXPECT_EQ(message(model.lines().first()), QStringLiteral("line 2"));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(removed.first().at(2).toInt(), 1);
    EXPECT_EQ(reset.size(), 0);

    // A whole console's worth in one turn replaces every line.
    for (int i = 0; i < QueueManager::maxConsoleLines + 10; ++i) {
        queue->log(QStringLiteral("again %1").arg(i));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(model.lines(), queue->consoleLines());

    queue->clearConsole();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ConsoleModel, ClearsAndTrimsWithinOneTurnLeaveExactlyTheQueuesLines) {
    Fixture fixture;
    auto queue = fixture.open();
    ConsoleModel model(*queue);
    // Fatal mode aborts on any mismatch between the model's announced row changes and its
    // contents.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy batches(&model, &ConsoleModel::linesChanged);

    // Identical lines: only the announcements tell which ones left.
    for (int i = 0; i < QueueManager::maxConsoleLines; ++i) {
        queue->log(QStringLiteral("same"));
    }
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        queue->log(QStringLiteral("same"));
    }
    queue->log(QStringLiteral("other"));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.lines(), queue->consoleLines());
    // One linesChanged per turn, so two turns give two.
    EXPECT_EQ(batches.size(), 2);

    // Lines, a Clear and more lines in one turn: only those after the Clear.
    queue->log(QStringLiteral("before"));
    queue->clearConsole();
    queue->log(QStringLiteral("after"));
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(message(model.lines().first()), QStringLiteral("after"));

    // Clear with nothing new after it in the same turn empties the model.
    queue->log(QStringLiteral("gone"));
    queue->clearConsole();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    // Two more turns, two more batches, four in all.
    EXPECT_EQ(batches.size(), 4);
}

TEST(ConsoleSection, HeaderButtonsCopyAllAndClear) {
    Fixture fixture;
    auto queue = fixture.open();
    ConsoleSection console(*queue);
    console.resize(600, 200);
    console.show();

    EXPECT_FALSE(console.isOpen());
    EXPECT_FALSE(console.countText()->isVisible());
    // A click inside the header's top strip toggles the section open.
    QTest::mouseClick(console.header(), Qt::LeftButton, {}, QPoint(300, 8));
    ASSERT_TRUE(console.isOpen());
    EXPECT_TRUE(console.idlePlaceholder()->isVisible());
    EXPECT_EQ(console.idlePlaceholder()->text(), QStringLiteral("— idle —"));
    EXPECT_FALSE(console.copyAllButton()->isVisible());

    queue->log(QStringLiteral("first"));
    queue->log(QStringLiteral("second failed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(console.countText()->text(), QStringLiteral("2 lines"));
    EXPECT_TRUE(console.copyAllButton()->isVisible());
    EXPECT_TRUE(console.lineList()->isVisible());
    EXPECT_FALSE(console.idlePlaceholder()->isVisible());
    // "second failed" holds a failure word, so its row's TintRole is red.
    EXPECT_EQ(console.model()->index(1).data(ConsoleModel::TintRole).toInt(), int(Role::red));

    QTest::mouseClick(console.copyAllButton(), Qt::LeftButton);
    // Copy All joins every console line with a newline.
    EXPECT_EQ(QApplication::clipboard()->text(), queue->consoleLines().join(QLatin1Char('\n')));

    // Selected lines copy whole with Ctrl+C.
    console.lineList()->selectionModel()->select(console.model()->index(1),
                                                 QItemSelectionModel::Select);
    QApplication::clipboard()->clear();
    // Ctrl+C copies the selected row's whole line, stamp included.
    QTest::keyClick(console.lineList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), queue->consoleLines().at(1));

    QTest::mouseClick(console.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(queue->consoleLines().isEmpty());
    EXPECT_TRUE(console.idlePlaceholder()->isVisible());
    EXPECT_FALSE(console.countText()->isVisible());
    EXPECT_FALSE(console.clearButton()->isVisible());

    QTest::mouseClick(console.header(), Qt::LeftButton, {}, QPoint(300, 8));
    EXPECT_FALSE(console.isOpen());
    EXPECT_FALSE(console.lineList()->isVisible());
}

TEST(ConsoleSection, AnOpenConsoleFollowsNewLines) {
    Fixture fixture;
    auto queue = fixture.open();
    ConsoleSection console(*queue);
    console.resize(600, 200);
    console.show();
    for (int i = 0; i < 200; ++i) {
        queue->log(QStringLiteral("line %1").arg(i));
    }
    QCoreApplication::processEvents();
    console.setOpen(true);
    QScrollBar* bar = console.lineList()->verticalScrollBar();
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0); // the user scrolls up; the next line brings the end back
    queue->log(QStringLiteral("newest"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
