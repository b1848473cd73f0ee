/*
 * Tests WatchAdmission::confirmWatchAdmission, which turns a queued watch job marked
 * admission-pending into an admitted one: the queue is saved, the history ledger records the
 * recording as admitted, and the queue is saved again. The Admission fixture pairs a real queue
 * with one folder's WatchFolderCoordinator, and both the queue writer and the history writer can
 * be made to fail, so each step's failure text and the retry after it can be checked. Further
 * tests cover jobs that are left alone, confirming without a coordinator through the default
 * ledger opener, and held jobs that wait for the user's start.
 */
#include "Watch/WatchAdmission.h"
#include "../queue/QueueTestSupport.h"
#include "Watch/WatchFolderCoordinator.h"
#include "Watch/WatchStorage.h"
#include "WatchTestSupport.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using D = WatchRecordingDescriptor;

// These texts end up in the job's watchAdmissionError, one for each step that can fail;
// historyFailed has the ledger's own message appended.
const QString queueFailed = "Queue save failed. Admission is waiting for storage recovery.";
const QString historyFailed = "History save failed. Admission is waiting for storage recovery: ";
const QString finalFailed = "History saved; queue confirmation is waiting for storage recovery.";

// The index is the only field that varies, so descriptor(2) and descriptor(3) are separate
// recordings in the same history.
D descriptor(qint64 index = 1) {
    return D{{D::Clip{
        "dji", "DJI_0001", index, {}, {}, 42, D::ExactDuration{3, 2}, "DCIM/DJI_0001.MP4", 900}}};
}

// A real queue and one watched folder's coordinator, each with a writer
// that fails on demand.
struct Admission {
    QueueTest::Fixture queueFixture;
    QTemporaryDir base;
    QUuid entryID = QUuid::createUuid();
    int queueWrites = 0;
    int failQueueWriteNumber = 0; // fails that write (1-based), 0: none
    bool queueFails = false;
    bool historyFails = false;
    std::unique_ptr<QueueManager> queue;
    QSettings settings{base.filePath("settings.ini"), QSettings::IniFormat};
    std::unique_ptr<WatchFolderCoordinator> coordinator;

    Admission() {
        // Installed before the queue is opened so that every queue save, including the add's, goes
        // through this counter.
        queueFixture.write = [this](const QByteArray& bytes, const QString& path) {
            ++queueWrites;
            // Either every write fails, or only the write whose 1-based count equals
            // failQueueWriteNumber.
            if (queueFails || queueWrites == failQueueWriteNumber) {
                return Result<Done, QueueFileError>(
                    QueueFileError{QueueFileError::Kind::writeFailed, "disk full"});
            }
            return QueueManager::defaultWriteQueue(bytes, path);
        };
        queue = queueFixture.open();
        coordinator = std::make_unique<WatchFolderCoordinator>(
            *queue, entryID, openHistory(),
            WatchFolderBookmark{&settings, WatchFolderBookmark::keyFor(entryID)},
            WatchFolderSettings::defaults());
        // The reload hook hands the coordinator a fresh ledger from disk, which lets a retry after
        // a failed history save succeed once historyFails is cleared.
        coordinator->setReloadHistory([this] { return openHistory(); });
    }
    QString historyFolder() const { return WatchStorage::historyDirectory(entryID, base.path()); }
    QString historyFile() const { return historyFolder() + "/processed_groups_v2.json"; }
    ProcessedGroupLedger openHistory() {
        return ProcessedGroupLedger(historyFolder(), [this](const QByteArray& b, const QString& p) {
            if (historyFails) {
                return Result<Done, QString>(QString("No space left on device"));
            }
            return ProcessedGroupLedger::standardWrite(b, p);
        });
    }
    // A job as the coordinator adds it: pending, awaiting admission.
    QUuid addWatchJob(QString ns = {}, D d = descriptor()) {
        ConversionJob job = QueueTest::job(base.filePath("out.mp4"));
        job.id = QUuid::createUuid();
        job.watchIdentitySnapshot =
            WatchIdentitySnapshot{2, entryID, ns.isNull() ? coordinator->ledgerNamespace() : ns, d};
        job.watchAdmissionPending = true;
        queue->addJob(job, false);
        queue->waitForSaves(); // the add's own save is written off this thread
        return job.id;
    }
    const ConversionJob& job(const QUuid& id) const {
        return queue->jobs().at(*queue->indexOfJob(id));
    }
    bool storedAsAdmitted(const D& d = descriptor()) {
        // Opens a new ledger, so this reads what reached disk rather than what the coordinator
        // holds in memory.
        return openHistory().storedResolution(2, WatchRecordingIdentity(d).digest) ==
               ProcessedGroupLedger::Resolution::admitted;
    }
    bool confirm(const QUuid& id) {
        return WatchAdmission::confirmWatchAdmission(*queue, id, *coordinator);
    }
};

} // namespace

TEST(WatchAdmission, ConfirmsInThreeStoredSteps) {
    Admission a;
    const QUuid id = a.addWatchJob();
    // A pending, unconfirmed job is not releasable.
    EXPECT_FALSE(QueueManager::isReleasableHeldJob(a.job(id), std::nullopt));
    const int before = a.queueWrites;
    ASSERT_TRUE(a.confirm(id));
    // One queue save happens before the history record and one after it, which clears the pending
    // flag.
    EXPECT_EQ(a.queueWrites - before, 2) << "saved before and after the history";
    EXPECT_EQ(a.job(id).watchAdmissionPending, std::nullopt);
    EXPECT_EQ(a.job(id).watchAdmissionError, std::nullopt);
    EXPECT_TRUE(a.storedAsAdmitted());
    // Once cleared, the field is left out of the stored queue file entirely.
    EXPECT_FALSE(QueueTest::readFile(a.queueFixture.queueFile()).contains("watchAdmissionPending"));
    EXPECT_FALSE(a.confirm(id)) << "nothing left to confirm";
}

TEST(WatchAdmission, FailuresLeaveTheirTextsAndAreRetried) {
    {
        Admission a;
        const QUuid id = a.addWatchJob();
        // The first queue save fails, so confirmation stops before the history is written.
        a.queueFails = true;
        EXPECT_FALSE(a.confirm(id));
        EXPECT_EQ(a.job(id).watchAdmissionError, queueFailed);
        EXPECT_FALSE(QFile::exists(a.historyFile())) << "the history is not touched";
    }
    {
        Admission a;
        const QUuid id = a.addWatchJob();
        a.historyFails = true;
        EXPECT_FALSE(a.confirm(id));
        EXPECT_EQ(a.job(id).watchAdmissionError, historyFailed + "No space left on device");
        EXPECT_EQ(a.job(id).watchAdmissionPending, true);
        // The failed history save leaves the coordinator's ledger with a persistenceError, and the
        // job stays pending with the text.
        EXPECT_EQ(a.coordinator->ledger().persistenceError(), "No space left on device");
        a.historyFails = false;
        EXPECT_TRUE(a.confirm(id)) << "the next attempt reopens the history";
        EXPECT_TRUE(a.storedAsAdmitted());
    }
    {
        Admission a;
        const QUuid id = a.addWatchJob();
        // queueWrites + 1 is the save before the history and + 2 the save after it, so only the
        // final confirmation fails.
        a.failQueueWriteNumber = a.queueWrites + 2; // the final save
        EXPECT_FALSE(a.confirm(id));
        EXPECT_EQ(a.job(id).watchAdmissionError, finalFailed);
        EXPECT_EQ(a.job(id).watchAdmissionPending, true);
        EXPECT_TRUE(a.storedAsAdmitted());
        // The history already holds admitted for this recording, so the retry records the same
        // decision again and then clears the pending flag.
        EXPECT_TRUE(a.confirm(id)) << "recording again is harmless";
        EXPECT_EQ(a.job(id).watchAdmissionPending, std::nullopt);
    }
    {
        Admission a;
        // A random namespace does not match this coordinator's, so nothing is written to the
        // history.
        const QUuid id = a.addWatchJob(JsonForm::uuidText(QUuid::createUuid()));
        EXPECT_FALSE(a.confirm(id));
        EXPECT_EQ(a.job(id).watchAdmissionError,
                  historyFailed + "Admission belongs to another history namespace.");
        EXPECT_FALSE(QFile::exists(a.historyFile()));
        // The same namespace in lower case is this folder's.
        const QUuid lower =
            a.addWatchJob(a.coordinator->ledgerNamespace().toLower(), descriptor(2));
        EXPECT_TRUE(a.confirm(lower));
    }
}

TEST(WatchAdmission, JobsThatCannotBeConfirmedAreLeftAlone) {
    Admission a;
    const QUuid cancelled = a.addWatchJob();
    // A cancelled job keeps its earlier error text and pending flag through the attempt.
    a.queue->updateJob(cancelled, [](ConversionJob& j) {
        j.status = JobStatus::cancelled();
        j.watchAdmissionError = "earlier";
    });
    ConversionJob manual = QueueTest::job(a.base.filePath("manual.mp4"));
    manual.id = QUuid::createUuid();
    manual.watchAdmissionPending = true; // no snapshot
    a.queue->addJob(manual, false);
    const int writes = a.queueWrites;
    EXPECT_FALSE(a.confirm(cancelled));
    EXPECT_FALSE(a.confirm(manual.id));
    EXPECT_FALSE(a.confirm(QUuid::createUuid()));
    // None of the three refusals saves the queue, so no write happens.
    EXPECT_EQ(a.queueWrites, writes) << "nothing saved";
    EXPECT_EQ(a.job(cancelled).watchAdmissionPending, true);
    EXPECT_EQ(a.job(cancelled).watchAdmissionError, "earlier");
}

TEST(WatchAdmission, RetryWithoutCoordinatorOpensTheNamespacesHistory) {
    Admission a;
    // With no coordinator, the ledger for a job is opened from its stored namespace under the base
    // path.
    const auto ledgers = WatchAdmission::defaultAdmissionLedger(a.base.path());
    const QUuid id = a.addWatchJob(a.coordinator->ledgerNamespace().toLower());
    ASSERT_TRUE(WatchAdmission::confirmWatchAdmission(*a.queue, id, nullptr, ledgers));
    // Named by the identifier's canonical text, whatever the stored case.
    EXPECT_TRUE(QFile::exists(a.base.filePath("WatchFolders/" + a.coordinator->ledgerNamespace() +
                                              "/processed_groups_v2.json")));
    EXPECT_TRUE(a.storedAsAdmitted());

    // A stored text that is not an identifier never becomes a path.
    const QUuid escape = a.addWatchJob("../../escape", descriptor(3));
    EXPECT_FALSE(WatchAdmission::confirmWatchAdmission(*a.queue, escape, nullptr, ledgers));
    EXPECT_EQ(a.job(escape).watchAdmissionError,
              historyFailed + "Processed-recording storage is unavailable.");
    EXPECT_FALSE(QFileInfo::exists(a.base.filePath("escape")));
    // Only the real namespace's folder exists under WatchFolders afterwards.
    EXPECT_EQ(QDir(a.base.filePath("WatchFolders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{a.coordinator->ledgerNamespace()});
}

TEST(WatchAdmission, HeldJobsWaitForTheUsersStart) {
    Admission a;
    const int writes = a.queueWrites;
    // Holding with no matching jobs changes nothing and saves nothing.
    a.queue->holdWatchAdmissions(a.entryID);
    EXPECT_EQ(a.queueWrites, writes) << "nothing to hold, nothing saved";

    const QUuid id = a.addWatchJob();
    const QUuid cancelled = a.addWatchJob({}, descriptor(2));
    a.queue->updateJob(cancelled, [](ConversionJob& j) { j.status = JobStatus::cancelled(); });
    const int beforeHolds = a.queueWrites;
    a.queue->holdWatchAdmissions(a.entryID);
    a.queue->holdWatchAdmissions(a.entryID);
    // Each hold with a pending job saves, even when the job is already held; the cancelled job is
    // not marked.
    EXPECT_EQ(a.queueWrites - beforeHolds, 2) << "holding twice saves twice";
    EXPECT_EQ(a.job(id).watchAdmissionRequiresStart, true);
    EXPECT_EQ(a.job(cancelled).watchAdmissionRequiresStart, std::nullopt);
    EXPECT_FALSE(QueueManager::isReleasableHeldJob(a.job(id), std::nullopt)) << "unconfirmed";

    ASSERT_TRUE(a.confirm(id));
    EXPECT_EQ(a.job(id).watchAdmissionRequiresStart, true) << "confirmation keeps the hold";
    EXPECT_TRUE(QueueManager::isReleasableHeldJob(a.job(id), std::nullopt));
    // Passing an unrelated identifier instead of nullopt makes the same confirmed job
    // non-releasable.
    EXPECT_FALSE(QueueManager::isReleasableHeldJob(a.job(id), QUuid::createUuid()));

    // Called with true, startProcessing leaves the held job pending; processEvents lets any queued
    // work run before the check.
    a.queue->startProcessing(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.job(id).status.type(), JobStatus::Type::pending);
    EXPECT_EQ(a.job(id).watchAdmissionRequiresStart, true) << "an automatic start never releases";
    a.queue->startProcessing(false);
    EXPECT_EQ(a.job(id).watchAdmissionRequiresStart, std::nullopt) << "the user's Start does";
    // Stops the queue so nothing keeps running after the test ends.
    a.queue->stopAll();
}
