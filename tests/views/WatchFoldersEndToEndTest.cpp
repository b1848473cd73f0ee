// The Watch Folders window over a real manager and real coordinators: real
// folder events, ffprobe discovery, histories on disk and the queue.

#include "MediaFixture.h"
#include "Views/Models/ReviewListModel.h"
#include "Views/WatchFolderWidgets.h"
#include "Views/WatchReviewSheet.h"
#include "WatchViewsTestSupport.h"

#include <QFile>
#include <QListView>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using Resolution = ProcessedGroupLedger::Resolution;
using WatchTest::quickSettings;
using WatchTest::waitUntil;
using WatchViewsTest::Watched;

// One three-piece DJI recording, made aside and moved into the folder at
// once. The camera's first two pieces reach its split size (sparse files,
// read like the small clip they extend).
void moveRecordingInto(const QString& folder, bool withCreationTimes) {
    MediaFixture scratch;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("DJI_2024031514300%1_000%2_D.MP4").arg(i).arg(i + 1);
        ClipSpec spec;
        if (withCreationTimes) {
            spec.creationTime = QStringLiteral("2024-03-15T14:30:0%1Z").arg(i);
        }
        const QString path = scratch.makeClip(name, spec);
        if (i < 2) {
            ASSERT_TRUE(QFile(path).resize(3'900'000'000));
        }
    }
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("DJI_2024031514300%1_000%2_D.MP4").arg(i).arg(i + 1);
        ASSERT_EQ(::rename(QFile::encodeName(scratch.path(name)).constData(),
                           QFile::encodeName(folder + "/" + name).constData()),
                  0);
    }
}

bool isSettled(const ConversionJob& job) {
    const auto type = job.status.type();
    return type == JobStatus::Type::completed || type == JobStatus::Type::failed ||
           type == JobStatus::Type::cancelled;
}

TEST(WatchFoldersEndToEnd, ADatedRecordingIsQueuedAndAnUndatedOneWaitsForItsReview) {
    Watched w([](WatchFolderManager::Options&) {});
    w.panel->resize(620, 460);
    w.panel->show();

    // Two watched folders, each tuned to settle quickly, each given the
    // same recording: with capture dates, and without.
    w.add(w.folder("Dated"));
    w.add(w.folder("Undated"));
    ASSERT_EQ(w.panel->rows().size(), 2);
    WatchFolderRow* dated = w.panel->rows().first();
    WatchFolderRow* undated = w.panel->rows().last();
    w.manager->updateSettings(quickSettings(), dated->entry().id);
    w.manager->updateSettings(quickSettings(), undated->entry().id);
    moveRecordingInto(w.folder("Dated"), true);
    moveRecordingInto(w.folder("Undated"), false);

    ASSERT_TRUE(waitUntil([&] { return dated->pillLabel() == "QUEUED 1"; }, 60000))
        << dated->pillLabel().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return undated->reviewLine() == "1 recording(s) need history review"; }, 60000));
    ASSERT_EQ(w.queue->jobs().size(), 1) << "a weak identity waits for the user";
    EXPECT_EQ(w.queue->jobs().first().clips.size(), 3);
    EXPECT_EQ(dated->reviewLine(), "");

    undated->reviewButton()->click();
    WatchReviewSheet* sheet = undated->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->model().rowCount(), 1);
    // Without capture dates the pieces do not chain: the last one, small
    // enough to be final, is the recording that waits; the two at split size
    // wait for a next piece.
    const QModelIndex entry = sheet->model().index(0, 0);
    EXPECT_EQ(entry.data(ReviewListModel::TitleRole).toString(), "DJI_20240315143002_0003_D");
    EXPECT_EQ(entry.data(ReviewListModel::SummaryRole).toString(),
              "1 clips \u00B7 Capture date unavailable");
    EXPECT_EQ(entry.data(ReviewListModel::ReasonRole).toString(),
              "Weak identity: missingCaptureDate");

    QListView* list = sheet->listView();
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {},
        ReviewRecordDelegate::buttonRect(list->visualRect(entry), Resolution::processOnce, list)
            .center());
    ASSERT_TRUE(waitUntil([&] { return w.queue->jobs().size() == 2; }, 60000));
    EXPECT_EQ(sheet->model().rowCount(), 0);
    EXPECT_EQ(undated->reviewLine(), "");
    EXPECT_EQ(w.queue->jobs().last().clips.size(), 1);
    sheet->cancelButton()->click();

    // The queue joins what it was given; nothing is left running at the end.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(w.queue->jobs().cbegin(), w.queue->jobs().cend(), isSettled) &&
                   !w.queue->isProcessing();
        },
        60000));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(w.queue->jobs().size(), 2);
}

} // namespace
