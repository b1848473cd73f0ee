/*
 * Tests WatchFolderCoordinator against a real queue, a temporary settings file and a history
 * folder. The Coordinated fixture wires these together and counts history reloads. The tests cover
 * how the status follows the output folder and the watch state, how a corrupt history blocks work
 * until the file is repaired, how admissions from another namespace are refused, and the
 * byte-counted group key.
 */
#include "Watch/WatchFolderCoordinator.h"
#include "../queue/QueueTestSupport.h"
#include "Platform/Bookmark.h"
#include "WatchTestSupport.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Status = WatchFolderCoordinator::Status;
using D = WatchRecordingDescriptor;

// Fixture whose members are declared in dependency order: the queue before the coordinator that
// borrows it, and the settings before the bookmark that points at them.
struct Coordinated {
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    QUuid entryID = QUuid::createUuid();
    int reloads = 0;
    std::unique_ptr<WatchFolderCoordinator> coordinator;

    Coordinated() {
        // The coordinator starts with a ledger read from the history folder, a bookmark stored
        // under this entry's key and the default settings.
        coordinator = std::make_unique<WatchFolderCoordinator>(
            *queue, entryID, ProcessedGroupLedger(historyFolder()),
            WatchFolderBookmark{&settings, WatchFolderBookmark::keyFor(entryID)},
            WatchFolderSettings::defaults());
        // Each reload bumps the reloads counter, so tests can prove whether a history reload
        // happened.
        coordinator->setReloadHistory([this] {
            ++reloads;
            return ProcessedGroupLedger(historyFolder());
        });
    }
    QString historyFolder() const { return dir.filePath("history"); }
    QString historyFile() const { return historyFolder() + "/processed_groups_v2.json"; }
    // Writes unparsable text into the history file so the next ledger built from the folder
    // reports a load failure; the reload callback is installed again with the same counting
    // behaviour.
    void corruptHistory() {
        QDir().mkpath(historyFolder());
        WatchTest::writeFile(historyFile(), "{broken");
        coordinator->setReloadHistory([this] {
            ++reloads;
            return ProcessedGroupLedger(historyFolder());
        });
    }
};

} // namespace

// Status values compare by kind and payload, so watching(2) differs from both watching(3) and
// queued(2).
TEST(WatchFolderCoordinator, StatusEquality) {
    EXPECT_EQ(Status::watching(2), Status::watching(2));
    EXPECT_NE(Status::watching(2), Status::watching(3));
    EXPECT_NE(Status::watching(2), Status::queued(2));
    EXPECT_EQ(Status::idle(), Status::idle());
}

// The output destination is re-resolved from a bookmark on every refreshStatus, so creating or
// deleting the folder changes the status without any other call.
TEST(WatchFolderCoordinator, OutputStatusFollowsTheFolder) {
    Coordinated c;
    const QString out = c.dir.filePath("Out");
    QDir().mkpath(out);
    const QByteArray bookmark = Bookmark::createData(out);
    c.coordinator->setResolveOutputDestination([bookmark] {
        WatchFolderEntry entry;
        entry.outputBookmark = bookmark;
        return entry.resolveOutputDestination();
    });
    // The spy is attached before the first refresh so that every transition below is counted.
    QSignalSpy spy(c.coordinator.get(), &WatchFolderCoordinator::statusChanged);
    c.coordinator->refreshStatus();
    EXPECT_EQ(c.coordinator->status(), Status::idle());

    QDir(out).removeRecursively();
    c.coordinator->refreshStatus();
    EXPECT_EQ(c.coordinator->status(), Status::outputUnavailable());
    QDir().mkpath(out);
    c.coordinator->refreshStatus();
    // Once the output is back but nothing is being watched, the status returns to idle rather than
    // watching.
    EXPECT_EQ(c.coordinator->status(), Status::idle()) << "not watching";

    QDir(out).removeRecursively();
    // startWatching checks the output at once, so a missing folder shows as outputUnavailable
    // before any refresh.
    c.coordinator->startWatching(c.dir.path());
    EXPECT_EQ(c.coordinator->status(), Status::outputUnavailable());
    QDir().mkpath(out);
    c.coordinator->refreshStatus();
    EXPECT_EQ(c.coordinator->status(), Status::watching(0)) << "while the events run";

    // A stalled discovery is not overwritten by a refresh that finds the output usable.
    c.coordinator->setStatus(Status::discoveryStalled());
    c.coordinator->refreshStatus();
    EXPECT_EQ(c.coordinator->status(), Status::discoveryStalled());
    // Of the transitions above, at least five must have emitted statusChanged.
    EXPECT_GE(spy.count(), 5);

    c.coordinator->setResolveOutputDestination(
        [] { return WatchFolderEntry::OutputDestination::unconfigured(); });
    c.coordinator->setStatus(Status::outputUnavailable());
    c.coordinator->refreshStatus();
    // An unconfigured output is treated as usable, so the refresh clears outputUnavailable and
    // goes back to watching(0).
    EXPECT_EQ(c.coordinator->status(), Status::watching(0)) << "unconfigured counts as usable";
    c.coordinator->stopWatching();
}

// The ledger is replaced directly with one read from the broken folder, so it starts with a load
// failure.
TEST(WatchFolderCoordinator, CorruptHistoryThenRepaired) {
    Coordinated c;
    c.corruptHistory();
    c.coordinator->ledger() = ProcessedGroupLedger(c.historyFolder());
    ASSERT_TRUE(c.coordinator->ledger().loadFailure().has_value());

    // ensureHistoryAvailable reports failure and sets historyUnavailable; a later refresh keeps
    // that status while the ledger stays broken.
    EXPECT_FALSE(c.coordinator->ensureHistoryAvailable());
    EXPECT_EQ(c.coordinator->status(), Status::historyUnavailable());
    c.coordinator->setStatus(Status::idle());
    c.coordinator->refreshStatus();
    EXPECT_EQ(c.coordinator->status(), Status::historyUnavailable());
    // The failed load leaves the broken bytes on disk untouched.
    EXPECT_EQ(QueueTest::readFile(c.historyFile()), "{broken") << "a broken file is not replaced";

    WatchTest::writeFile(c.historyFile(),
                         R"({"legacyFingerprints":[],"resolutions":{},"version":2})");
    // With valid version-2 JSON on disk, the check succeeds through a reload and leaves no
    // persistence error; a second call still succeeds.
    EXPECT_TRUE(c.coordinator->ensureHistoryAvailable());
    EXPECT_EQ(c.coordinator->ledger().persistenceError(), std::nullopt);
    EXPECT_TRUE(c.coordinator->ensureHistoryAvailable());
}

// A namespace that is a different UUID, or not a UUID at all, is refused before the broken history
// is touched.
TEST(WatchFolderCoordinator, AdmissionOfAnotherNamespaceIsRefusedFirst) {
    Coordinated c;
    c.corruptHistory();
    c.coordinator->ledger() = ProcessedGroupLedger(c.historyFolder());
    const int reloads = c.reloads;
    // One DJI clip descriptor, reused for every admission below.
    const D d{{D::Clip{"dji", "DJI_0001", 1, {}, {}, 42, D::ExactDuration{1, 1}, "a.MP4", 9}}};
    for (const QString& ns : {JsonForm::uuidText(QUuid::createUuid()), QString("not-an-id")}) {
        const auto refused =
            c.coordinator->recordAdmission(WatchIdentitySnapshot{2, c.entryID, ns, d});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message(), "Admission belongs to another history namespace.");
    }
    // The counter taken before the loop shows that refusal skipped the reload.
    EXPECT_EQ(c.reloads, reloads) << "neither reloaded";
    EXPECT_EQ(QueueTest::readFile(c.historyFile()), "{broken") << "nor written";

    // Its own namespace reloads a failed history before recording.
    WatchTest::writeFile(c.historyFile(),
                         R"({"legacyFingerprints":[],"resolutions":{},"version":2})");
    // The same admission under the coordinator's own namespace reloads the repaired history once
    // and then succeeds.
    EXPECT_TRUE(c.coordinator
                    ->recordAdmission(
                        WatchIdentitySnapshot{2, c.entryID, c.coordinator->ledgerNamespace(), d})
                    .ok());
    EXPECT_EQ(c.reloads, reloads + 1);
}

// Each path is prefixed with its UTF-8 byte length and a colon: "/w/a.MP4" is 8 bytes, while
// "/w/é.MP4" is 8 characters but 9 bytes because é takes two bytes.
TEST(WatchFolderCoordinator, GroupKeysCountUtf8Bytes) {
    EXPECT_EQ(WatchFolderCoordinator::groupKey(
                  {WatchTest::clip("/w/a.MP4", 1), WatchTest::clip("/w/é.MP4", 2)}),
              "8:/w/a.MP49:/w/é.MP4");
}
