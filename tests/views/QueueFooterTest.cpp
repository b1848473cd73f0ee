/*
 * Drives a QueueFooter over a queue opened from a test fixture and checks what it shows: the
 * summary text runs and their colour role, the start/stop button's text, kind and enablement, and
 * whether the time-left, slow-speed, persistence and recovery rows are visible. The tests change
 * the queue through replaceJobs, a real run, or a test probe plus a hand-emitted
 * isProcessingChanged, then read the footer straight away. One test passes a reveal callback to
 * capture the path the recovery notice's button asks for. Another calls FileManagerReveal directly
 * with the session bus variable unset and records which URL gets opened.
 */
#include "ViewsTestSupport.h"

#include "Platform/FileManagerReveal.h"
#include "Views/DesignControls.h"
#include "Views/QueueFooter.h"

#include <QLabel>
#include <QSignalSpy>

#include "UrlRecorder.h"

#include <gtest/gtest.h>

using namespace QueueTest;

namespace {

// Joins the summary's styled runs into one string, so tests compare the wording and ignore colour
// roles.
QString summaryText(const QueueFooter& footer) {
    return FooterPresenter::plainText(footer.summary()->runs());
}

TEST(QueueFooter, FollowsTheQueueFromEmptyToFinished) {
    Fixture fixture;
    auto queue = fixture.open();
    QueueFooter footer(*queue);
    footer.show();

    EXPECT_EQ(summaryText(footer), QStringLiteral("Queue empty"));
    EXPECT_EQ(footer.startStopButton()->text(), QStringLiteral("Start"));
    EXPECT_FALSE(footer.startStopButton()->isEnabled());
    EXPECT_FALSE(footer.timeLeft()->isVisible());
    EXPECT_FALSE(footer.slowSpeedRow()->isVisible());
    EXPECT_FALSE(footer.persistenceRow()->isVisible());
    EXPECT_FALSE(footer.recoveryRow()->isVisible());

    // One pending and one completed job: the summary reads 1 of 2 joined with 0 failed, and Start
    // turns on because a pending job remains.
    queue->replaceJobs({job("/out/a.mp4"), job("/out/b.mp4", JobStatus::completed())});
    EXPECT_EQ(summaryText(footer), QStringLiteral("1 of 2 joined · 0 failed"));
    EXPECT_TRUE(footer.startStopButton()->isEnabled());

    ConversionJob done = job("/out/a.mp4", JobStatus::completed());
    done.verificationStatus = VerificationStatus::verified();
    ConversionJob doneToo = job("/out/b.mp4", JobStatus::completed());
    doneToo.verificationStatus = VerificationStatus::warning(QStringLiteral("drift"));
    // Both jobs are completed, one verified and one with a drift warning, and the summary switches
    // to the check-mark form with a comma. A verification warning still counts as joined, and with
    // nothing pending Start turns off.
    queue->replaceJobs({done, doneToo});
    EXPECT_EQ(summaryText(footer), QStringLiteral("✓ 2 of 2 joined, 0 failed"));
    EXPECT_FALSE(footer.startStopButton()->isEnabled());
}

TEST(QueueFooter, StartRunsTheQueueAndReportsAFailedJoin) {
    Fixture fixture;
    auto queue = fixture.open();
    QTemporaryDir out;
    // A job whose pieces do not exist fails at once, without touching any file.
    queue->replaceJobs({job(out.filePath(QStringLiteral("a.mp4")))});
    QueueFooter footer(*queue);
    footer.show();

    // Starting and ending a run each emit isProcessingChanged, so two emissions with isProcessing
    // false mean the run ended; the wait gives up after 20 seconds.
    QSignalSpy processing(queue.get(), &QueueManager::isProcessingChanged);
    QTest::mouseClick(footer.startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return processing.size() >= 2 && !queue->isProcessing(); }, 20000));
    EXPECT_EQ(summaryText(footer), QStringLiteral("0 of 1 joined · 1 failed"));
    // Once any job has failed, the first run of the summary carries the red role.
    EXPECT_EQ(footer.summary()->runs().value(0).role, Palette::Role::red);
    EXPECT_EQ(footer.startStopButton()->text(), QStringLiteral("Start"));
    // Start stays disabled after the failure because no pending job remains.
    EXPECT_FALSE(footer.startStopButton()->isEnabled());
}

TEST(QueueFooter, RunningQueueShowsStop) {
    Fixture fixture;
    auto queue = fixture.open();
    ConversionJob running = job("/out/a.mp4", JobStatus::active());
    running.progress = 0.5;
    queue->replaceJobs({running, job("/out/b.mp4")});
    QueueFooter footer(*queue);
    footer.show();
    // The probe marks the queue as running on the active job without starting real work, and the
    // hand-emitted signal makes the footer read that state. The probe is cleared at the end, so
    // the queue is not torn down mid-run.
    QueueManagerTestProbe::setRun(*queue, true, running.id);
    emit queue->isProcessingChanged();

    EXPECT_EQ(footer.startStopButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(footer.startStopButton()->kind(), QVButton::Kind::stop);
    EXPECT_TRUE(footer.startStopButton()->isEnabled());
    QueueManagerTestProbe::setRun(*queue, false);
}

TEST(QueueFooter, RecoveryNoticeRevealsTheRetainedCopy) {
    Fixture fixture;
    // An unparseable queue file makes open() keep a recovery state, which the footer has to
    // announce.
    fixture.writeQueue("not json");
    auto queue = fixture.open();
    ASSERT_TRUE(queue->recoveryState().has_value());
    QStringList revealed;
    // The callback stands in for the file manager, so clicking the button only records the path.
    QueueFooter footer(*queue, [&](const QString& path) { revealed.append(path); });
    footer.show();

    ASSERT_TRUE(footer.recoveryRow()->isVisible());
    EXPECT_EQ(footer.recoverySymbol()->role(), Palette::Role::amber);
    // The message must be plain text, so it is never read as rich text.
    EXPECT_EQ(footer.recoveryMessage()->textFormat(), Qt::PlainText);
    EXPECT_EQ(footer.recoveryMessage()->text(),
              QStringLiteral("Previous queue could not be loaded. Original saved for recovery. New "
                             "queue changes can be saved."));
    // The full reason is kept out of the message and shown only in its tooltip.
    EXPECT_EQ(footer.recoveryMessage()->toolTip(), queue->recoveryState()->reason);
    const QString copy = queue->recoveryState()->preservedPath.value_or(QString());
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("queue-recovery-")));
    EXPECT_EQ(footer.revealButton()->toolTip(), QStringLiteral("Show retained queue at ") + copy);
    QTest::mouseClick(footer.revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList{copy});
}

TEST(FileManagerReveal, WithoutAFileManagerOpensTheContainingFolderNotTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("queue.json"));
    writeFile(file, "{}");
    // No session bus here, or one without a file manager: both fall back.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QuorvelTest::UrlRecorder catcher({QStringLiteral("file")});
    FileManagerReveal::reveal(file);
    const bool opened = QTest::qWaitFor([&] { return !catcher.opened.isEmpty(); }, 6000);
    ASSERT_TRUE(opened);
    // The one URL opened is the absolute path of the containing folder, not the file itself.
    EXPECT_EQ(catcher.opened,
              QList<QUrl>{QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath())});
}

} // namespace
