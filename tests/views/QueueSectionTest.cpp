/*
 * Tests QueueSection, the job list with a header count, an empty hint, Clear Queue and Clear
 * Finished buttons, per-row action buttons and a restore banner. SectionFixture builds a view
 * model fixture and shows the section at a fixed size. It offers helpers that read the header
 * count and row names, and that click a row's action at the spot QueueRowDelegate::actionRects
 * computes for it. Tests change the queue through replaceJobs, addJobs, removeJob and updateJob.
 * They check that single-row changes reach the model as row insertions, removals or dataChanged,
 * while a wholesale replacement resets it. The restore-banner tests save a queue through one
 * fixture and reopen its files, so the jobs come back as restored.
 */
#include "ViewsTestSupport.h"

#include "Views/QueueSection.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a job named after its folder whose destination is folder/name.mp4, for example job("a",
// pending) aims at "/out/a.mp4". The row's display text is that file name, which names() returns
// as "a.mp4".
ConversionJob job(const QString& name, JobStatus status, const QString& folder = "/out") {
    ConversionJob j;
    j.folderName = name;
    j.destinationPathString = folder + "/" + name + ".mp4";
    j.status = std::move(status);
    return j;
}

// Members initialise in declaration order, so queue and section must stay below f, which owns the
// queue and view model they refer to.
struct SectionFixture {
    AppTest::ViewModelFixture f;
    QueueManager& queue = *f.queue;
    QueueSection section{*f.vm};

    SectionFixture() {
        section.resize(900, 300);
        section.show();
    }
    // The head's count, empty when it shows none.
    QString countText() const {
        // The head's title is one visible QVText; the first other visible text is taken as the
        // count. It returns empty when the head shows no count.
        for (const QVText* text : section.head()->findChildren<QVText*>()) {
            if (text->isVisible() && text->text() != section.head()->titleText())
                return text->text();
        }
        return {};
    }
    // Ids are read from the queue's own order, which in these tests matches the model's row order.
    QUuid idAt(int row) const { return queue.jobs().at(row).id; }
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < section.model()->rowCount(); ++row)
            out.append(section.model()->index(row).data().toString());
        return out;
    }
    void click(const QUuid& id, QueueRowAction action) {
        QueueModel& model = *section.model();
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
        // and the next check fails.
        const std::optional<int> row = model.rowOf(id);
        ASSERT_TRUE(row.has_value()) << "no such row";
        const QRect rect = section.listView()->visualRect(model.index(*row));
        // actionRects lays out the row's buttons inside the row's visual rect. A click at the
        // matching area's centre on the viewport goes through the delegate's hit testing as a real
        // click would.
        for (const auto& [a, area] : QueueRowDelegate::actionRects(*model.job(*row), rect)) {
            if (a == action) {
                QTest::mouseClick(section.listView()->viewport(), Qt::LeftButton, {},
                                  area.center().toPoint());
                return;
            }
        }
        // Reached only when the job's status gives the row no such action.
        FAIL() << "no such button on the row";
    }
};

TEST(QueueSection, HeaderCountAndClearingButtonsFollowTheQueue) {
    SectionFixture s;
    EXPECT_TRUE(s.section.emptyHint()->isVisible());
    EXPECT_EQ(s.countText(), "");
    EXPECT_FALSE(s.section.listView()->isVisible());
    EXPECT_FALSE(s.section.clearQueueButton()->isVisible());
    EXPECT_FALSE(s.section.clearFinishedButton()->isVisible());

    // One cancelled job is enough for the list and Clear Queue to show, and the count uses the
    // singular "1 job".
    s.queue.replaceJobs({job("a", JobStatus::cancelled())});
    EXPECT_FALSE(s.section.emptyHint()->isVisible());
    EXPECT_TRUE(s.section.listView()->isVisible());
    EXPECT_TRUE(s.section.clearQueueButton()->isVisible());
    // Stopped jobs alone do not call for Clear Finished.
    EXPECT_FALSE(s.section.clearFinishedButton()->isVisible());
    EXPECT_EQ(s.countText(), "1 job");

    QList<ConversionJob> jobs = s.queue.jobs();
    jobs.append(job("b", JobStatus::completed()));
    jobs.append(job("c", JobStatus::pending()));
    s.queue.replaceJobs(jobs);
    EXPECT_EQ(s.countText(), "3 jobs");
    ASSERT_TRUE(s.section.clearFinishedButton()->isVisible());
    // Clear Finished removes the completed job and also the cancelled one, leaving only the
    // pending "c"; with no completed job left, its button hides again.
    QTest::mouseClick(s.section.clearFinishedButton(), Qt::LeftButton);
    EXPECT_EQ(s.names(), QStringList{"c.mp4"});
    EXPECT_FALSE(s.section.clearFinishedButton()->isVisible());

    QTest::mouseClick(s.section.clearQueueButton(), Qt::LeftButton);
    EXPECT_TRUE(s.queue.jobs().isEmpty());
    EXPECT_TRUE(s.section.emptyHint()->isVisible());
}

TEST(QueueSection, RowsStayWithTheirJobsAsOthersComeAndGo) {
    SectionFixture s;
    QAbstractItemModelTester tester(s.section.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    s.queue.replaceJobs({job("a", JobStatus::pending()), job("b", JobStatus::pending()),
                         job("c", JobStatus::pending())});
    // The persistent index follows its job. After "a" is removed and "new" appended, "c" moves
    // from row 2 to row 1.
    const QPersistentModelIndex c = s.section.model()->index(2);
    QSignalSpy resets(s.section.model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(s.section.model(), &QAbstractItemModel::dataChanged);

    s.queue.removeJob(s.idAt(0));
    s.queue.addJobs({job("new", JobStatus::pending())});
    EXPECT_EQ(s.names(), (QStringList{"b.mp4", "c.mp4", "new.mp4"}));
    EXPECT_EQ(c.row(), 1);
    EXPECT_EQ(c.data().toString(), "c.mp4");

    // A change in one job is that row changed, not a new list.
    s.queue.updateJob(s.idAt(1), [](ConversionJob& j) { j.status = JobStatus::cancelled(); });
    // Exactly one dataChanged, whose top-left and bottom-right are both c's row.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), QModelIndex(c));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), QModelIndex(c));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(s.section.model()->rowOf(s.idAt(1)), 1);
    // An id that is not in the queue gives nullopt, not a row.
    EXPECT_EQ(s.section.model()->rowOf(QUuid::createUuid()), std::nullopt);

    // A list replaced as a whole starts over, and stays right.
    QList<ConversionJob> jobs = s.queue.jobs();
    // Reversing and replacing the list gives exactly one model reset, after which the rows read in
    // the new order.
    std::reverse(jobs.begin(), jobs.end());
    s.queue.replaceJobs(jobs);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(s.names(), (QStringList{"new.mp4", "c.mp4", "b.mp4"}));
}

TEST(QueueSection, WhileTheQueueRunsOnlyTheCurrentJobsRowTicks) {
    SectionFixture s;
    s.queue.replaceJobs({job("a", JobStatus::completed()), job("b", JobStatus::active()),
                         job("c", JobStatus::pending())});
    QSignalSpy changed(s.section.model(), &QAbstractItemModel::dataChanged);
    // The probe marks "b" as the running job. The test waits up to 1.5 s for the first
    // dataChanged, and every change recorded must cover row 1 alone.
    QueueManagerTestProbe::setRun(s.queue, true, s.idAt(1));
    emit s.queue.isProcessingChanged();
    ASSERT_TRUE(changed.wait(1500));
    for (const QList<QVariant>& args : changed) {
        EXPECT_EQ(args.at(0).toModelIndex().row(), 1);
        EXPECT_EQ(args.at(1).toModelIndex().row(), 1);
    }
    // Clears the probe so the fixture is not destroyed with a run marked in progress.
    QueueManagerTestProbe::setRun(s.queue, false);
}

TEST(QueueSection, ARowThatLeavesThePendingJobsLosesItsDestinationLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Output")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Other")));
    SectionFixture s;
    // With Output set, "a" aims at Other and gets an extra destination line, while "b" aims at
    // Output and gives the plain height.
    s.f.vm->setOutputFolder(dir.filePath("Output"));
    s.queue.replaceJobs({job("a", JobStatus::pending(), dir.filePath("Other")),
                         job("b", JobStatus::pending(), dir.filePath("Output"))});
    QListView& list = *s.section.listView();
    const int marked = list.visualRect(s.section.model()->index(0)).height();
    const int plain = list.visualRect(s.section.model()->index(1)).height();
    ASSERT_GT(marked, plain);
    // Going active drops the mark. After processEvents lets the view lay out again, row 0 has the
    // plain height and row 1 starts right below it, at y equal to that height.
    s.queue.updateJob(s.idAt(0), [](ConversionJob& j) { j.status = JobStatus::active(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(list.visualRect(s.section.model()->index(0)).height(), plain);
    EXPECT_EQ(list.visualRect(s.section.model()->index(1)).top(), plain);
}

TEST(QueueSection, ButtonsByStatusAndWhatTheyDo) {
    using A = QueueRowAction;
    // Each case gives a status, whether the job has output paths, and the exact buttons in order
    // that the row must show.
    struct Case {
        JobStatus status;
        bool hasOutput;
        QList<A> actions;
    };
    const Case cases[] = {
        {JobStatus::pending(), false, {A::remove}},
        {JobStatus::preparing(), false, {}},
        {JobStatus::active(), true, {A::reveal}},
        {JobStatus::completed(), false, {}},
        {JobStatus::completed(), true, {A::reveal}},
        {JobStatus::cancelled(), false, {A::retry, A::remove}},
        {JobStatus::failed("disk full"), true, {A::retry, A::reveal, A::remove}},
    };
    // hasOutput sets two output paths, and the status type printed with a failure tells which case
    // broke.
    for (const Case& c : cases) {
        ConversionJob j = job("x", c.status);
        if (c.hasOutput)
            j.actualOutputPathStrings = {"/out/x.mp4", "/out/x (1).mp4"};
        EXPECT_EQ(QueueRowDelegate::actions(j), c.actions) << int(c.status.type());
    }

    SectionFixture s;
    s.queue.replaceJobs(
        {job("failed", JobStatus::failed("disk full")), job("pending", JobStatus::pending())});
    // Retry puts the failed job back to pending, and Remove then takes the pending job out,
    // leaving only "failed".
    s.click(s.idAt(0), A::retry);
    EXPECT_EQ(s.queue.jobs().at(0).status.type(), JobStatus::Type::pending);
    s.click(s.idAt(1), A::remove);
    ASSERT_EQ(s.queue.jobs().size(), 1);
    EXPECT_EQ(s.names(), QStringList{"failed.mp4"});
}

TEST(QueueSection, OnlyPendingJobsAimedElsewhereAreMarked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("Output");
    const QString other = dir.filePath("Other");
    ASSERT_TRUE(QDir().mkpath(output));
    ASSERT_TRUE(QDir().mkpath(other));
    // A symlink to Output. A job aimed through it is not marked, so the comparison resolves links
    // rather than comparing path strings.
    ASSERT_TRUE(QFile::link(output, dir.filePath("link")));

    SectionFixture s;
    const QueueRowDelegate& rows = *s.section.delegate();
    const ConversionJob throughLink = job("a", JobStatus::pending(), dir.filePath("link"));
    const ConversionJob elsewhere = job("b", JobStatus::pending(), other);
    const ConversionJob running = job("c", JobStatus::active(), other);
    // With no output folder set, no job is marked.
    EXPECT_FALSE(rows.targetsDifferentOutput(elsewhere)); // no Output folder yet

    s.f.vm->setOutputFolder(output);
    EXPECT_FALSE(rows.targetsDifferentOutput(throughLink));
    EXPECT_TRUE(rows.targetsDifferentOutput(elsewhere));
    // Only pending jobs are marked; an active job aimed at another folder is not.
    EXPECT_FALSE(rows.targetsDifferentOutput(running));

    // The marked row grows by its destination line.
    s.queue.replaceJobs({throughLink, elsewhere});
    const int plain = s.section.listView()->visualRect(s.section.model()->index(0)).height();
    const int marked = s.section.listView()->visualRect(s.section.model()->index(1)).height();
    EXPECT_GT(marked, plain);
}

} // namespace

namespace {

TEST(QueueSection, RestoreBannerClearsOnlyTheRestoredJobsStillPending) {
    // The singular is used only for exactly one; zero takes the plural.
    EXPECT_EQ(RestoreBanner::sentence(1), "Restored 1 job from last session");
    EXPECT_EQ(RestoreBanner::sentence(0), "Restored 0 jobs from last session");
    EXPECT_EQ(RestoreBanner::sentence(12), "Restored 12 jobs from last session");

    AppTest::ViewModelFixture earlier;
    earlier.queue->replaceJobs(
        {job("restored", JobStatus::pending()), job("finished", JobStatus::completed())});
    // Both jobs are saved, but reopening the files restores only the pending one, so
    // restoredJobCount is 1.
    ASSERT_TRUE(earlier.queue->saveQueue());

    QueueTest::Fixture& files = earlier.queueFixture;
    std::unique_ptr<QueueManager> queue = files.open();
    ASSERT_EQ(queue->restoredJobCount(), 1);
    ConversionViewModel vm(*queue);
    QueueSection section(vm);
    section.show();
    ASSERT_TRUE(section.restoreBanner()->isVisible());
    EXPECT_EQ(section.restoreBanner()->sentenceText()->text(), "Restored 1 job from last session");

    QList<ConversionJob> jobs = queue->jobs();
    jobs.append(job("added now", JobStatus::pending()));
    // A job added after the restore, which Clear Pending must leave alone.
    queue->replaceJobs(jobs);
    QTest::mouseClick(section.restoreBanner()->clearPendingButton(), Qt::LeftButton);
    QStringList left;
    for (const ConversionJob& j : queue->jobs())
        left.append(j.outputFileName());
    // Finished jobs are not carried over a restart; the job added now stays.
    EXPECT_EQ(left, QStringList{"added now.mp4"});
    EXPECT_FALSE(section.restoreBanner()->isVisible());
    // The clearing was saved.
    EXPECT_EQ(files.open()->jobs().size(), 1);
}

TEST(QueueSection, DismissHidesTheBannerAndKeepsEveryJob) {
    AppTest::ViewModelFixture earlier;
    earlier.queue->replaceJobs({job("a", JobStatus::pending()), job("b", JobStatus::pending())});
    ASSERT_TRUE(earlier.queue->saveQueue());
    std::unique_ptr<QueueManager> queue = earlier.queueFixture.open();
    ConversionViewModel vm(*queue);
    QueueSection section(vm);
    section.show();
    EXPECT_EQ(section.restoreBanner()->sentenceText()->text(), "Restored 2 jobs from last session");
    // Dismiss hides the banner without removing any job.
    QTest::mouseClick(section.restoreBanner()->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(section.restoreBanner()->isVisible());
    EXPECT_EQ(queue->jobs().size(), 2);
    // Clearing and refilling the queue does not bring the banner back.
    queue->clearQueue();
    queue->replaceJobs({job("c", JobStatus::pending())});
    EXPECT_FALSE(section.restoreBanner()->isVisible());
}

} // namespace
