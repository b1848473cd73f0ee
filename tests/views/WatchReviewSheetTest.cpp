#include "Views/WatchReviewSheet.h"

#include "Views/Models/ReviewListModel.h"
#include "Views/WatchFolderWidgets.h"
#include "WatchViewsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QListView>

#include <gtest/gtest.h>

namespace {

using Record = WatchFolderCoordinator::ReviewRecord;
using Resolution = ProcessedGroupLedger::Resolution;
using WatchTest::waitUntil;
using WatchViewsTest::Watched;

// One DJI clip per record, with stem, relative path and the weak-identity reason filled in, so the
// sheet's title and reason columns have values to show.
Record record(const QString& stem) {
    Record r;
    r.group.clips.append(WatchTest::clip("/card/" + stem + ".MP4", 1));
    WatchRecordingDescriptor::Clip clip;
    clip.cameraFamily = "dji";
    clip.stem = stem;
    clip.relativePath = stem + ".MP4";
    r.descriptor.clips.append(clip);
    r.reason = "Weak identity: missingCaptureDate";
    return r;
}

// Stands in for a folder's coordinator: it publishes the records it is
// given and takes decisions by dropping the decided record.
class ReviewStandIn : public WatchFolderCoordinator {
public:
    using WatchFolderCoordinator::WatchFolderCoordinator;
    QList<Record> records;
    QList<std::pair<QString, Resolution>> decisions;

    void start(const QString&) override {}
    void publish(QList<Record> published) {
        records = std::move(published);
        emit reviewRecordsChanged(records);
    }
    // Completes immediately: the decision is logged, the matching record is removed by id, and the
    // shortened list is emitted so the sheet refreshes.
    QCoro::Task<> applyReviewDecision(QString id, Resolution resolution) override {
        decisions.append({id, resolution});
        records.removeIf([&id](const Record& r) { return r.id() == id; });
        emit reviewRecordsChanged(records);
        co_return;
    }
};

struct Reviewed : Watched {
    QList<QPointer<ReviewStandIn>> standIns;
    Reviewed()
        : Watched([this](WatchFolderManager::Options& options) {
              options.coordinatorFactory = [this](const WatchFolderEntry& entry, const QString&) {
                  auto* standIn = new ReviewStandIn(
                      *queue, entry.id, ProcessedGroupLedger(std::nullopt),
                      WatchFolderBookmark{&settings, WatchFolderBookmark::keyFor(entry.id)},
                      entry.settings);
                  standIns.append(standIn);
                  return standIn;
              };
          }) {}
};

// Clicks a decision of the entry in that row, where the delegate draws it.
void clickDecision(WatchReviewSheet& sheet, int row, Resolution decision) {
    QListView* list = sheet.listView();
    const QRect entry = list->visualRect(sheet.model().index(row, 0));
    // The centre of the delegate's button rectangle for that entry's visual rect, so the click
    // lands on the decision the delegate draws there.
    const QPoint at = ReviewRecordDelegate::buttonRect(entry, decision, list).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

TEST(WatchReviewSheet, DecidesOneRecordAtATimeAndFollowsTheFolder) {
    Reviewed w;
    w.panel->resize(620, 460);
    w.panel->show();
    w.add(w.folder("CARD"));
    WatchFolderRow* row = w.panel->rows().first();
    ASSERT_EQ(w.standIns.size(), 1);
    // isVisibleTo(row) checks visibility relative to the row, so the result does not depend on the
    // window being shown; with no records the button is hidden.
    EXPECT_FALSE(row->reviewButton()->isVisibleTo(row));
    const QList<Record> three{record("DJI_0001"), record("DJI_0002"), record("DJI_0003")};
    w.standIns.first()->publish(three);
    EXPECT_EQ(row->reviewLine(), "3 recording(s) need history review");
    ASSERT_TRUE(row->reviewButton()->isVisibleTo(row));

    row->reviewButton()->click();
    WatchReviewSheet* sheet = row->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(490, 360));
    // Warning mode reports model inconsistencies as warnings instead of aborting, while the tester
    // watches every insertion and removal that follows.
    QAbstractItemModelTester tester(&sheet->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(sheet->model().rowCount(), 3);
    EXPECT_EQ(sheet->model().index(1, 0).data(ReviewListModel::TitleRole), "DJI_0002");
    EXPECT_EQ(sheet->model().index(1, 0).data(ReviewListModel::ReasonRole),
              "Weak identity: missingCaptureDate");

    clickDecision(*sheet, 1, Resolution::processOnce);
    // The decision goes through a coroutine, so the test waits for it to be logged instead of
    // checking right after the click.
    ASSERT_TRUE(waitUntil([&] { return !w.standIns.first()->decisions.isEmpty(); }, 2000));
    EXPECT_EQ(w.standIns.first()->decisions,
              (QList<std::pair<QString, Resolution>>{{three[1].id(), Resolution::processOnce}}));
    // Dropping the middle record shifts rows: index 1 now holds DJI_0003, so the next click on row
    // 1 decides three[2].
    ASSERT_EQ(sheet->model().rowCount(), 2);
    EXPECT_EQ(sheet->model().index(0, 0).data(ReviewListModel::TitleRole), "DJI_0001");
    EXPECT_EQ(sheet->model().index(1, 0).data(ReviewListModel::TitleRole), "DJI_0003");
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";

    // The row that now shows the third record decides that one.
    clickDecision(*sheet, 1, Resolution::alreadyProcessed);
    ASSERT_TRUE(waitUntil([&] { return w.standIns.first()->decisions.size() == 2; }, 2000));
    EXPECT_EQ(w.standIns.first()->decisions.last(),
              std::make_pair(three[2].id(), Resolution::alreadyProcessed));

    // A record raised while the sheet is open appears in place.
    w.standIns.first()->publish({three[0], record("DJI_0004")});
    ASSERT_EQ(sheet->model().rowCount(), 2);
    EXPECT_EQ(sheet->model().index(1, 0).data(ReviewListModel::TitleRole), "DJI_0004");

    // Switched off while open: the folder's records go and the list empties.
    row->enableSwitch()->click();
    // Switching off clears the folder's records: the list empties and the review button hides, but
    // the sheet itself remains visible.
    EXPECT_EQ(sheet->model().rowCount(), 0);
    EXPECT_FALSE(row->reviewButton()->isVisibleTo(row));
    EXPECT_TRUE(sheet->isVisible());
}

TEST(WatchReviewSheet, CancelOnlyClosesTheSheet) {
    Reviewed w;
    w.panel->show();
    w.add(w.folder("CARD"));
    WatchFolderRow* row = w.panel->rows().first();
    w.standIns.first()->publish({record("DJI_0001"), record("DJI_0002")});
    row->reviewButton()->click();
    QPointer<WatchReviewSheet> sheet = row->reviewSheet();
    ASSERT_TRUE(sheet);
    // Cancel only hides the sheet; once deferred deletions are flushed it is gone, no decision was
    // logged, and the manager still holds both reviews.
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(w.standIns.first()->decisions.isEmpty());
    EXPECT_EQ(w.manager->reviews().value(row->entry().id).size(), 2);
    EXPECT_EQ(row->reviewLine(), "2 recording(s) need history review");
}

} // namespace
