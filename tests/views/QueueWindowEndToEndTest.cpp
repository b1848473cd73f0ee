/*
 * Runs the whole main window against a scanned fixture card and the real joining and verification
 * work, driven only by clicks: choose the source, tick recordings, add them, start, then run again
 * and stop part-way. Window finds the queue section, footer and add button once ShellFixture has
 * built the window. It reads row status and summary text through the same presenters the views
 * use. waitUntil polls a condition while letting events run, so the queue and verification can
 * move on between checks.
 */
#include "ViewsTestSupport.h"

#include "MediaFixture.h"
#include "Views/Models/QueueRowPresenter.h"
#include "Views/Models/VerificationPresenter.h"
#include "Views/QueueFooter.h"
#include "Views/QueueSection.h"
#include "Views/RecordingsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>

#include <gtest/gtest.h>

using ViewsTest::ShellFixture;
using State = MainWindow::RecordingsState;

namespace {

// Polls every 20 ms and returns false once more than the limit (60 s by default) has passed. qWait
// handles events between checks, so the queue keeps working.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The main window over the real queue and the real ffmpeg, driven by clicks.
struct Window {
    ShellFixture f;
    // Set only after the scan, once the list page exists.
    RecordingsList* recordings = nullptr;
    // These initialisers run after f, so the window already exists when findChild searches it.
    QueueSection* queueSection = f.window().findChild<QueueSection*>();
    QueueFooter* footer = f.window().findChild<QueueFooter*>();
    // Found by the object name "addToQueue".
    QAbstractButton* add = f.window().findChild<QAbstractButton*>("addToQueue");

    QueueModel& rows() const { return *queueSection->model(); }
    QString statusOf(int row) const { return QueueRowPresenter::statusText(*rows().job(row)); }
    // Concatenates the runs' text and drops their colour roles.
    QString summary() const {
        QString text;
        for (const FooterPresenter::TextRun& run : footer->summary()->runs())
            text += run.text;
        return text;
    }
    // Ticks every recording on the list that is not selected yet.
    void selectAll() {
        QAbstractItemModel& model = *recordings->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            // Rows that are already selected are skipped, since a checkbox click toggles and would
            // clear them.
            if (index.data(RecordingsListModel::SelectedRole).toBool())
                continue;
            const QRect rect = recordings->listView()->visualRect(index);
            QTest::mouseClick(recordings->listView()->viewport(), Qt::LeftButton, {},
                              RecordingRowDelegate::checkboxRect(rect).center().toPoint());
        }
    }
    // Finished means no run is in progress and no job is pending, preparing, active or still being
    // verified.
    bool allFinished() const {
        if (f.queue->isProcessing())
            return false;
        for (const ConversionJob& job : f.queue->jobs()) {
            const JobStatus::Type status = job.status.type();
            if (status == JobStatus::Type::pending || status == JobStatus::Type::preparing ||
                status == JobStatus::Type::active ||
                job.verificationStatus.type() == VerificationStatus::Type::verifying)
                return false;
        }
        return true;
    }
};

} // namespace

TEST(QueueWindowEndToEnd, ACardChosenAddedAndStartedByClicksIsJoinedVerifiedAndStoppable) {
    // A DJI recording in three pieces (the first two at the camera's split
    // size, as sparse files) and a single clip.
    QuorvelTest::MediaFixture card;
    for (int i = 0; i < 3; ++i) {
        QuorvelTest::ClipSpec spec;
        // Each piece is timed one second after the one before and named in the split pattern, so
        // the scan groups the three into one recording.
        spec.creationTime = QStringLiteral("2024-03-15T14:30:0%1Z").arg(i);
        const QString piece = card.makeClip(
            QStringLiteral("DCIM/100MEDIA/DJI_2024031514300%1_000%2_D.MP4").arg(i).arg(i + 1),
            spec);
        if (i < 2) {
            // The first two pieces are resized to a full split size as sparse files; the last
            // keeps its made size.
            ASSERT_TRUE(QFile(piece).resize(3'900'000'000));
        }
    }
    card.makeClip(QStringLiteral("DCIM/101MEDIA/DJI_0007.MP4"));

    Window w;
    ASSERT_NE(w.queueSection, nullptr);
    ASSERT_NE(w.footer, nullptr);
    ASSERT_NE(w.add, nullptr);
    w.f.shell->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.f.window()));

    // Choose the card through the folder chooser.
    w.f.chooser.answers.push_back(card.root());
    // The scripted chooser answers with the card root queued above, and exactly one request must
    // reach it.
    QTest::mouseClick(w.f.window().sourceWell()->chooseButton(), Qt::LeftButton);
    ASSERT_EQ(w.f.chooser.requests.size(), 1);
    ASSERT_TRUE(w.f.waitForScan());
    w.recordings = qobject_cast<RecordingsList*>(w.f.window().recordingsPage(State::list));
    ASSERT_NE(w.recordings, nullptr);
    // Two rows: the three-piece recording and the single clip.
    ASSERT_EQ(w.recordings->model()->rowCount(), 2);

    w.selectAll();
    ASSERT_EQ(w.f.shell->viewModel().selectedGroups().size(), 2);
    QTest::mouseClick(w.add, Qt::LeftButton);
    ASSERT_EQ(w.rows().rowCount(), 2);
    EXPECT_EQ(w.statusOf(0), "Queued");

    QTest::mouseClick(w.footer->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.allFinished(); }));
    for (int row = 0; row < 2; ++row) {
        const ConversionJob& job = *w.rows().job(row);
        SCOPED_TRACE(job.outputFileName().toStdString());
        EXPECT_EQ(w.statusOf(row), "Done");
        const VerificationPresenter::Seal seal =
            VerificationPresenter::seal(job.verificationStatus, job.isDeepVerifying);
        EXPECT_EQ(seal.symbol, VerificationPresenter::Symbol::checkmarkSeal);
        EXPECT_EQ(seal.tint, Palette::Role::green);
        ASSERT_EQ(job.actualOutputPathStrings.size(), 1);
        EXPECT_TRUE(QFile::exists(job.actualOutputPathStrings.first()));
    }
    // 3 pieces plus 1 clip across the two joined jobs.
    EXPECT_EQ(w.rows().job(0)->clips.size() + w.rows().job(1)->clips.size(), 4);
    EXPECT_EQ(w.summary(), "✓ 2 of 2 joined, 0 failed");

    // Again, and Stop while the three pieces are being joined.
    QTest::mouseClick(w.queueSection->clearFinishedButton(), Qt::LeftButton);
    ASSERT_EQ(w.rows().rowCount(), 0);
    w.selectAll();
    QTest::mouseClick(w.add, Qt::LeftButton);
    ASSERT_EQ(w.rows().rowCount(), 2);
    // The split job is whichever row holds three clips, so no row order is assumed.
    const int split = w.rows().job(0)->clips.size() == 3 ? 0 : 1;
    bool stopped = false;
    // The handler runs on each jobsChanged. The first time the split row reads "Joining…" it
    // checks the button says Stop and clicks it while the join is under way; stopped keeps it from
    // clicking twice. The footer is the context object, so the connection ends with the footer.
    QObject::connect(w.f.queue.get(), &QueueManager::jobsChanged, w.footer, [&] {
        if (!stopped && w.rows().rowCount() == 2 && w.statusOf(split) == "Joining…") {
            stopped = true;
            EXPECT_EQ(w.footer->startStopButton()->text(), "Stop");
            QTest::mouseClick(w.footer->startStopButton(), Qt::LeftButton);
        }
    });
    // This click starts the run; the handler above stops it.
    QTest::mouseClick(w.footer->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.allFinished(); }));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(w.statusOf(split), "Stopped");
    const QString planned = w.rows().job(split)->destinationPathString;
    // After the stop, nothing exists at the planned path and no hidden staging folder is left
    // beside it.
    EXPECT_FALSE(QFile::exists(planned)) << planned.toStdString();
    EXPECT_TRUE(QDir(QFileInfo(planned).path())
                    .entryList({".quorvel-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "no staging folder is left";
    EXPECT_EQ(w.footer->startStopButton()->text(), "Start");
}
