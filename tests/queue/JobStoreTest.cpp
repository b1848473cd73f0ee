/*
 * Tests the job store's change announcements during a real queue run and under direct edits,
 * checked against a list model and a text log. It also tests batch naming of output files, the
 * console's line signals, and the background writer that saves queue state. The store emits paired
 * about-to and done signals for inserts, removals and resets, plus jobChanged with the row, id and
 * set of changed fields. JobListModel turns these into model calls that QAbstractItemModelTester
 * checks, and Announcements records them so a test can compare the exact sequence.
 */
#include "QueueRunSupport.h"

#include "Queue/BackgroundFileWriter.h"

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace QueueTest;
using namespace QueueRun;
using QuorvelTest::MediaFixture;

namespace {

// The smallest list model a window would put over the store: its rows
// follow the store's announcements only.
class JobListModel : public QAbstractListModel {
public:
    // m_rows is a count of its own rather than the store's size. Between an about-to signal and
    // its done signal the model must still report the old row count, as the begin and end row
    // calls require. It starts from the store's size at construction.
    explicit JobListModel(const JobStore& store) : m_store(store), m_rows(int(store.size())) {
        connect(&store, &JobStore::jobsAboutToBeInserted, this,
                [this](int first, int last) { beginInsertRows({}, first, last); });
        connect(&store, &JobStore::jobsInserted, this, [this](int first, int last) {
            // Grows by the length of the inclusive range, so an insertion of rows 0 to 1 adds 2.
            m_rows += last - first + 1;
            endInsertRows();
        });
        connect(&store, &JobStore::jobsAboutToBeRemoved, this,
                [this](int first, int last) { beginRemoveRows({}, first, last); });
        connect(&store, &JobStore::jobsRemoved, this, [this](int first, int last) {
            m_rows -= last - first + 1;
            endRemoveRows();
        });
        connect(&store, &JobStore::jobsAboutToBeReset, this, [this] { beginResetModel(); });
        connect(&store, &JobStore::jobsReset, this, [this] {
            m_rows = int(m_store.size());
            endResetModel();
        });
        // A change of any field redraws the whole row; the field set is ignored here.
        connect(&store, &JobStore::jobChanged, this,
                [this](int row, const QUuid&, auto) { emit dataChanged(index(row), index(row)); });
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_rows || role != Qt::DisplayRole) {
            return {};
        }
        return m_store.jobs().at(index.row()).outputFileName();
    }

private:
    const JobStore& m_store;
    int m_rows = 0;
};

// Every announcement of a store, as text: "+0-1", "-2-2", "~0 status progress", "reset".
struct Announcements {
    QStringList seen;
    // Each lambda captures this, so the Announcements must stay alive while the store can still
    // emit.
    explicit Announcements(const JobStore& store) {
        QObject::connect(&store, &JobStore::jobsInserted, &store,
                         [this](int a, int b) { seen << QStringLiteral("+%1-%2").arg(a).arg(b); });
        QObject::connect(&store, &JobStore::jobsRemoved, &store,
                         [this](int a, int b) { seen << QStringLiteral("-%1-%2").arg(a).arg(b); });
        QObject::connect(&store, &JobStore::jobsReset, &store,
                         [this] { seen << QStringLiteral("reset"); });
        QObject::connect(&store, &JobStore::jobChanged, &store,
                         [this](int row, const QUuid&, JobStore::Fields fields) {
                             // Field names come in the fixed order of the table in names(), not in
                             // the order the fields were set, so expected strings can be compared
                             // exactly.
                             seen << QStringLiteral("~%1 %2").arg(row).arg(names(fields));
                         });
    }
    static QString names(JobStore::Fields fields) {
        QStringList out;
        const std::pair<JobStore::Field, const char*> all[] = {
            {JobStore::Field::status, "status"},
            {JobStore::Field::progress, "progress"},
            {JobStore::Field::verification, "verification"},
            {JobStore::Field::names, "names"},
            {JobStore::Field::other, "other"}};
        for (const auto& [field, name] : all) {
            if (fields.testFlag(field)) {
                out << QString::fromLatin1(name);
            }
        }
        return out.join(QLatin1Char(' '));
    }
    // Returns everything recorded so far and starts an empty log, so each check sees only the
    // announcements since the previous take.
    QStringList take() { return std::exchange(seen, {}); }
    // Whether every announcement is a change of the row that names a field.
    bool onlyChangesOf(int row, const QString& field) const {
        return std::all_of(seen.begin(), seen.end(), [&](const QString& s) {
            return s.startsWith(QStringLiteral("~%1 ").arg(row)) && s.contains(field);
        });
    }
};

} // namespace

TEST(JobStore, ARealRunArrivesAsTheRowChangesItMakes) {
    Fixture f;
    MediaFixture card;
    const QString out = card.makeFolder(QStringLiteral("out"));
    auto queue = f.open();
    JobListModel model(queue->jobStore());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Announcements a(queue->jobStore());

    ConversionJob good = clipJob(card, QStringLiteral("A/DJI_0001.MP4"), out, "good");
    ConversionJob gone = clipJob(card, QStringLiteral("B/DJI_0002.MP4"), out, "gone");
    queue->addJobs({good, gone});
    EXPECT_EQ(a.take(), QStringList{"+0-1"}) << "a batch is one insertion";
    // The second job's piece disappears after queueing: it fails, the first completes.
    ASSERT_TRUE(QFile::remove(gone.clips.first().videoFilePath));

    runToEnd(*queue);
    ASSERT_EQ(jobAt(*queue, 0).status.type(), JobStatus::Type::completed);
    ASSERT_EQ(jobAt(*queue, 1).status.type(), JobStatus::Type::failed);
    const QStringList run = a.take();
    // A run only edits existing rows. Any insertion, removal or reset would show as a line
    // starting with + or -, or as reset.
    EXPECT_FALSE(run.filter(QRegularExpression("^[-+]|reset")).size())
        << run.join(", ").toStdString();
    const std::string trace = run.join(", ").toStdString();
    EXPECT_EQ(run.first(), "~0 status other") << "preparing, with its start time: " << trace;
    EXPECT_EQ(run.at(1), "~0 status") << "active";
    EXPECT_TRUE(run.contains("~0 progress")) << trace;
    // Published, then completed, then verified.
    const qsizetype published = run.indexOf("~0 names");
    // Job 0's completion is its last bare status change before job 1 starts preparing. Publishing
    // its names must fall between its active state and that point, and verification comes after
    // it.
    const qsizetype completed = run.lastIndexOf("~0 status", run.indexOf("~1 status other"));
    EXPECT_TRUE(published > 1 && published < completed) << trace;
    EXPECT_LT(completed, run.indexOf("~0 verification")) << trace;
    // Job 1 changes status three times and nothing else, because its missing clip fails it before
    // any progress.
    EXPECT_EQ(run.mid(run.indexOf("~1 status other")),
              (QStringList{"~1 status other", "~1 status", "~1 status"}))
        << "preparing, active, failed: " << trace;
    EXPECT_EQ(run.filter("~1 ").filter("progress").size(), 0) << "the failed job never moved";

    // Once the first job is gone, the failed one moves up to row 0, the row its retry and the
    // final clear announce.
    queue->removeJob(good.id);
    EXPECT_EQ(a.take(), QStringList{"-0-0"});
    queue->retryJob(gone.id);
    EXPECT_EQ(a.take(), QStringList{"~0 status"}) << "same name, pending again";
    queue->clearQueue();
    EXPECT_EQ(a.take(), QStringList{"-0-0"});
    // The model, updated only through the signals, ends empty as well.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(JobStore, RemovalsComeAsRunsFromTheBackAndChangesNameTheirFields) {
    JobStore store;
    JobListModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Announcements a(store);
    QList<ConversionJob> jobs;
    for (const char* name : {"a", "B", "C", "d", "E", "f"}) {
        jobs << job(QStringLiteral("/o/") + name + ".mp4");
    }
    // replace swaps in the whole list and is announced as one reset.
    store.replace(jobs);
    // Index 3 is the first letter after "/o/".
    const QList<ConversionJob> removed = store.removeIf([](const ConversionJob& j) {
        return j.destinationPathString.at(3).isUpper(); // B, C and E
    });
    // Rows 1, 2 and 4 go as runs of adjacent rows, last run first: 4, then 1 to 2. Removing from
    // the back keeps the row numbers in each later announcement valid.
    EXPECT_EQ(a.take(), (QStringList{"reset", "-4-4", "-1-2"}));
    EXPECT_EQ(removed.size(), 3);
    // The removed jobs come back in their former order, with B first.
    EXPECT_EQ(removed.first().destinationPathString, "/o/B.mp4");
    // Job f moved from row 5 to row 2 once the three rows above it were gone.
    EXPECT_EQ(store.indexOf(jobs.at(5).id), 2) << "rows found again after removal";
    EXPECT_EQ(store.indexOf(jobs.at(1).id), std::nullopt);

    // Each change runs on job a. isFinishing is counted under status, and a change that leaves
    // every field as it was announces nothing.
    const struct {
        std::function<void(ConversionJob&)> change;
        QString fields;
    } cases[] = {
        {[](ConversionJob& j) { j.status = JobStatus::failed("x"); }, "status"},
        {[](ConversionJob& j) { j.isFinishing = true; }, "status"},
        {[](ConversionJob& j) { j.progress = 0.5; }, "progress"},
        {[](ConversionJob& j) { j.verificationProgress = 0.5; }, "verification"},
        {[](ConversionJob& j) { j.actualOutputPathStrings = {"/o/x.mp4"}; }, "names"},
        {[](ConversionJob& j) { j.timecodeStringOverride = "01:00:00:00"; }, "other"},
        {[](ConversionJob& j) { j.progress = 0.5; }, ""}, // no change: no announcement
    };
    const QUuid id = jobs.at(0).id;
    for (const auto& c : cases) {
        ASSERT_TRUE(store.update(id, c.change));
        EXPECT_EQ(a.take(), c.fields.isEmpty() ? QStringList{} : QStringList{"~0 " + c.fields});
    }
    // update reports false when the id is no longer in the store.
    EXPECT_FALSE(store.update(jobs.at(1).id, cases[0].change)) << "a removed job";
}

TEST(JobStore, ABatchIsNamedInOnePassAgainstJobsFilesAndItself) {
    Fixture f;
    const QString out = f.dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // The alias link reaches the same out folder, so names given through it clash with names in
    // out.
    ASSERT_TRUE(QFile::link(out, f.dir.filePath("alias")));
    writeFile(out + "/taken.mp4", "existing");
    auto queue = f.open();
    queue->addJob(job(out + "/clip.mp4"));
    // The same folder reached through a link, letter case, the batch's own names.
    queue->addJobs({job(f.dir.filePath("alias") + "/CLIP.mp4"), job(out + "/taken.mp4"),
                    job(out + "/new.mp4"), job(out + "/NEW.mp4")});
    // CLIP.mp4 meets the queued clip.mp4 through the link despite letter case, and taken.mp4 meets
    // a file on disk. NEW.mp4 meets new.mp4 from the same batch. Each clash gains a " (1)" suffix.
    QStringList names;
    for (const ConversionJob& j : queue->jobs()) {
        names << QFileInfo(j.destinationPathString).fileName();
    }
    EXPECT_EQ(names,
              (QStringList{"clip.mp4", "CLIP (1).mp4", "taken (1).mp4", "new.mp4", "NEW (1).mp4"}));
    // Opening a fresh manager on the same fixture reads the saved queue back.
    EXPECT_EQ(f.open()->jobs().size(), 5) << "one save of the whole batch";
}

TEST(JobStore, TheConsoleAnnouncesEachLineAndWhatLeavesIt) {
    Fixture f;
    auto queue = f.open();
    QStringList appended;
    int dropped = 0;
    int cleared = 0;
    QObject::connect(queue.get(), &QueueManager::consoleLineAppended,
                     [&](const QString& line) { appended << line; });
    QObject::connect(queue.get(), &QueueManager::consoleLinesDropped,
                     [&](int count) { dropped += count; });
    QObject::connect(queue.get(), &QueueManager::consoleCleared, [&] { ++cleared; });
    // Logging three lines past the limit still appends every line, but the three oldest are
    // dropped and reported through consoleLinesDropped.
    for (int i = 0; i < QueueManager::maxConsoleLines + 3; ++i) {
        queue->log(QString::number(i));
    }
    EXPECT_EQ(appended.size(), QueueManager::maxConsoleLines + 3);
    EXPECT_TRUE(appended.last().endsWith(QString::number(QueueManager::maxConsoleLines + 2)));
    EXPECT_EQ(dropped, 3);
    queue->clearConsole();
    EXPECT_EQ(cleared, 1);
}

TEST(BackgroundFileWriter, SavesLandInOrderAndABurstCollapsesToTheNewest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool entered = false;
    QList<QByteArray> written;
    // The first write waits for the test, so the later saves pile up behind it.
    auto write = [&](const QByteArray& bytes, const QString& to) -> Result<Done, QueueFileError> {
        std::unique_lock lock(mutex);
        entered = true;
        opened.notify_all();
        opened.wait(lock, [&] { return open; });
        written << bytes;
        return QueueFileIO::writeAtomically(bytes, to);
    };
    std::atomic<int> finished = 0;
    BackgroundFileWriter writer;
    for (int save = 1; save <= 4; ++save) {
        writer.submit(save, QByteArray::number(save), path, write,
                      [&](quint64, const auto&) { ++finished; });
        std::unique_lock lock(mutex);
        // Only the first pass really waits, making sure save 1 is inside write before save 2 is
        // submitted. Later passes find entered already set.
        opened.wait(lock, [&] { return entered; });
    }
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    // waitForWritesTo blocks until the queued writes to this path have landed, so the read sees
    // the newest save.
    BackgroundFileWriter::waitForWritesTo(path);
    EXPECT_EQ(readFile(path), "4") << "a reader never sees an older save than one handed on";
    // waitForIdle waits for the writer itself to finish, so the counts below are final.
    writer.waitForIdle();
    // Saves 2 and 3 were replaced by 4 while waiting and are never written. Only the two writes
    // performed count a completion.
    EXPECT_EQ(written, (QList<QByteArray>{"1", "4"}));
    EXPECT_EQ(finished, 2);
}
