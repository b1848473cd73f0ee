/*
 * Tests WatchFolderManager end to end over real folders, a real queue and a settings file. The
 * manager keeps a stored list of folder entries, builds one coordinator per enabled and available
 * entry, and turns volume monitoring on or off through the injected observe callback. The tests
 * cover overlap checks by path component, adding, tuning, enabling and removing folders, keeping
 * an unreadable list aside, recovery after a volume event, shared discovery budgets, and
 * confirming pending admissions at launch.
 */
#include "Watch/WatchFolderManager.h"

#include "../queue/QueueTestSupport.h"
#include "Platform/Bookmark.h"
#include "Watch/WatchStorage.h"
#include "WatchTestSupport.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// A manager over real folders with quiet coordinators and counted volume
// observations and timers.
struct Managed {
    // Declared before the manager so the queue outlives it when the fixture is destroyed.
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings =
        std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    int observing = 0;
    std::unique_ptr<WatchFolderManager> manager;

    Managed() { open(); }
    // Resetting first destroys the previous manager before a new one reads the same settings.
    void open() {
        manager.reset();
        WatchFolderManager::Options options;
        options.baseStorageDirectory = queueFixture.storage();
        // Each observation returns a token that decrements the count when destroyed, so observing
        // equals the number of live volume observations.
        options.recovery.observe = [this](auto) {
            ++observing;
            auto token = std::make_unique<QObject>();
            QObject::connect(token.get(), &QObject::destroyed, [this] { --observing; });
            return token;
        };
        // Scheduled recovery never fires, because the callback is dropped; tests call recoveryTick
        // themselves.
        options.recovery.schedule = [](double, std::function<void()>) {
            return std::make_unique<QObject>();
        };
        WatchTest::quietCoordinators(options);
        manager = std::make_unique<WatchFolderManager>(
            *queue, *settings, WatchFolderManager::defaultStoreKey(), options);
    }
    QString folder(const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Returns a null UUID when the folder is rejected, after recording the rejection text as a
    // failure.
    QUuid add(const QString& name) {
        const auto result = manager->addFolder(folder(name));
        EXPECT_TRUE(result.added) << result.rejection.toStdString();
        return result.added ? result.added->id : QUuid();
    }
};

} // namespace

// Overlap means one path equals or contains the other after resolving links and "..", and
// comparing Unicode spellings alike.
TEST(WatchFolderManager, OverlapIsByWholeComponentsLinksAndUnicodeSpellings) {
    QTemporaryDir dir;
    for (const char* name : {"CARD/DCIM", "CARD2", "Caf\u00e9"}) {
        QDir().mkpath(dir.filePath(QString::fromUtf8(name)));
    }
    // "link" points at CARD, so link/DCIM lies inside CARD.
    ASSERT_TRUE(QFile::link(dir.filePath("CARD"), dir.filePath("link")));
    // "e" plus a combining acute accent, the decomposed spelling of the precomposed "é" above.
    const QString decomposed = dir.filePath(QStringLiteral("Cafe\u0301"));
    struct Case {
        QString a, b;
        bool overlap;
    };
    const QList<Case> cases{
        {dir.filePath("CARD"), dir.filePath("CARD"), true},
        {dir.filePath("CARD"), dir.filePath("CARD/DCIM"), true},
        {dir.filePath("CARD/DCIM"), dir.filePath("CARD"), true},
        {dir.filePath("CARD"), dir.filePath("CARD2"), false},
        {dir.filePath("link/DCIM"), dir.filePath("CARD"), true},
        {dir.filePath(QStringLiteral("Caf\u00e9")), decomposed, true},
        {dir.filePath("CARD/../CARD2"), dir.filePath("CARD"), false},
    };
    // Each case is checked in both argument orders, so overlap must be symmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(WatchFolderManager::pathsOverlap(c.a, c.b), c.overlap)
            << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(WatchFolderManager::pathsOverlap(c.b, c.a), c.overlap);
    }
}

TEST(WatchFolderManager, AddingRemovingEnablingAndRetuningAFolder) {
    Managed m;
    EXPECT_EQ(m.observing, 0);
    // Adding the first folder starts one volume observation and a coordinator in the watching
    // state.
    const QUuid id = m.add("CARD");
    ASSERT_EQ(m.manager->entries().size(), 1);
    EXPECT_NE(m.manager->coordinator(id), nullptr);
    EXPECT_EQ(m.observing, 1);
    EXPECT_EQ(m.manager->statuses().value(id).kind, WatchFolderCoordinator::Status::Kind::watching);

    // A folder inside an already watched folder is rejected with a message naming the existing
    // folder.
    const auto nested = m.manager->addFolder(m.folder("CARD/DCIM"));
    EXPECT_FALSE(nested.added);
    EXPECT_EQ(nested.rejection, QStringLiteral("That folder overlaps \u201cCARD\u201d, which is "
                                               "already watched. Watching nested folders would "
                                               "join the same clips twice."));
    EXPECT_TRUE(m.manager->addFolder(m.folder("CARD2")).added);
    // A path that doesn't exist can't be bookmarked, so it is rejected.
    EXPECT_EQ(m.manager->addFolder(m.dir.filePath("missing")).rejection,
              QStringLiteral("Couldn't create a bookmark for that folder \u2014 it may be "
                             "unreadable."));

    // Re-tuning builds a new coordinator with the new settings.
    WatchFolderSettings tuned = WatchFolderSettings::defaults();
    tuned.pollInterval = 2.0;
    WatchFolderCoordinator* before = m.manager->coordinator(id);
    // Changing settings replaces the coordinator; a 2.0 s poll interval becomes a 2000 ms timer.
    m.manager->updateSettings(tuned, id);
    ASSERT_NE(m.manager->coordinator(id), nullptr);
    EXPECT_NE(m.manager->coordinator(id), before);
    EXPECT_EQ(m.manager->coordinator(id)->pollTimerInterval(), 2000);

    // Disabled: no coordinator, an idle status and the stored flag.
    m.manager->setEnabled(false, id);
    EXPECT_EQ(m.manager->coordinator(id), nullptr);
    EXPECT_EQ(m.manager->statuses().value(id), WatchFolderCoordinator::Status::idle());
    m.manager->setEnabled(true, id);
    EXPECT_NE(m.manager->coordinator(id), nullptr);

    // The stored list survives a new manager; removal forgets the folder.
    m.open();
    ASSERT_EQ(m.manager->entries().size(), 2);
    EXPECT_EQ(m.manager->entries().first().settings.pollInterval, 2.0);
    m.manager->start();
    EXPECT_NE(m.manager->coordinator(id), nullptr);
    // Removal drops the coordinator, the status and the root bookmark key, and logs a console line
    // naming the folder's path.
    m.manager->remove(id);
    EXPECT_EQ(m.manager->coordinator(id), nullptr);
    EXPECT_FALSE(m.manager->statuses().contains(id));
    EXPECT_FALSE(m.settings->contains(WatchFolderBookmark::keyFor(id)));
    EXPECT_TRUE(m.queue->consoleLines().last().contains("joined again"));
    EXPECT_TRUE(m.queue->consoleLines().last().contains(m.dir.filePath("CARD")));
    // Disabling the last enabled folder turns monitoring off.
    m.manager->setEnabled(false, m.manager->entries().first().id);
    EXPECT_EQ(m.observing, 0);
}

TEST(WatchFolderManager, AnUnreadableListIsKeptAsideBeforeItIsReplaced) {
    Managed m;
    // The entry list is JSON whose id is not a valid UUID, so it can't be read.
    const QByteArray broken = R"([{"id":"not an id"}])";
    m.settings->setValue(WatchFolderManager::defaultStoreKey(), broken);
    m.open();
    EXPECT_TRUE(m.manager->entries().isEmpty());
    // Saving a new list first copies the unreadable bytes under a key with the
    // "watchFolder.entries.unreadable-" prefix.
    m.add("CARD");
    QByteArray aside;
    for (const QString& key : m.settings->allKeys()) {
        if (key.startsWith("watchFolder.entries.unreadable-")) {
            aside = m.settings->value(key).toByteArray();
        }
    }
    EXPECT_EQ(aside, broken);
    // A reopened manager then reads the replacement list with its one entry.
    m.open();
    EXPECT_EQ(m.manager->entries().size(), 1);
}

TEST(WatchFolderManager, AnUnavailableFolderIsMarkedAndAVolumeEventResumesIt) {
    Managed m;
    const QUuid id = m.add("CARD");
    ASSERT_TRUE(QDir(m.dir.filePath("CARD")).removeRecursively());
    // After the folder is deleted, one recovery tick drops its coordinator and marks it
    // unavailable.
    m.manager->recoveryTick();
    EXPECT_EQ(m.manager->coordinator(id), nullptr);
    EXPECT_TRUE(m.manager->unavailableEntryIDs().contains(id));
    m.folder("CARD");
    // Once the folder exists again, a mount event resumes it; an unmount at an unrelated path
    // leaves it running.
    m.manager->handleRootEvent(WatchFolderManager::RootEvent::mountedEvent());
    EXPECT_NE(m.manager->coordinator(id), nullptr);
    EXPECT_FALSE(m.manager->unavailableEntryIDs().contains(id));
    // An unmount elsewhere leaves it running.
    m.manager->handleRootEvent(WatchFolderManager::RootEvent::unmountedAt("/media/other"));
    EXPECT_NE(m.manager->coordinator(id), nullptr);
}

TEST(WatchFolderManager, FoldersReachedThroughALinkShareOneBudget) {
    Managed m;
    const QString card = m.folder("CARD");
    ASSERT_TRUE(QFile::link(card, m.dir.filePath("alias")));
    WatchFolderEntry first;
    first.id = QUuid::createUuid();
    first.rootBookmark = Bookmark::createData(card);
    first.rootPath = card;
    WatchFolderEntry second = first;
    second.id = QUuid::createUuid();
    second.rootPath = m.dir.filePath("alias");
    // The two entries reach the same folder, one directly and one through a symbolic link, and
    // must get the same budget object; a repeated request returns it again.
    const auto a = m.manager->discoveryBudget(first, card);
    const auto b = m.manager->discoveryBudget(second, m.dir.filePath("alias"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(m.manager->discoveryBudget(first, card), a);
}

TEST(WatchFolderManager, LaunchHoldsRemovedFoldersJobsAndConfirmsThroughOneHistory) {
    Managed m;
    const QUuid id = m.add("CARD");
    // A job of a removed folder, and one of this folder written with a
    // lower-case namespace, both left unconfirmed by an earlier run.
    const auto pendingJob = [&](const QUuid& owner, const QString& ns) {
        ConversionJob job = QueueTest::job(m.dir.filePath("out/" + ns + ".mp4"));
        job.id = QUuid::createUuid();
        job.clips = {WatchTest::clip(m.dir.filePath("CARD/DJI_0001.MP4"), 1)};
        WatchIdentitySnapshot snapshot;
        snapshot.watchEntryID = owner;
        snapshot.ledgerNamespace = ns;
        WatchRecordingDescriptor::Clip clip;
        clip.cameraFamily = "dji";
        clip.stem = "DJI_0001";
        clip.index = 1;
        clip.captureMicroseconds = 1'700'000'000'000'000;
        clip.duration = WatchRecordingDescriptor::ExactDuration{1, 1};
        clip.relativePath = ns + "/DJI_0001.MP4"; // one identity per job
        clip.settledVideoBytes = 1000;
        snapshot.descriptor.clips = {clip};
        job.watchIdentitySnapshot = snapshot;
        job.watchAdmissionPending = true;
        return job;
    };
    // This owner is never added to the manager, so its job belongs to a removed folder.
    const QUuid gone = QUuid::createUuid();
    m.queue->addJob(pendingJob(gone, JsonForm::uuidText(gone)));
    // The running folder's own namespace, but written in lower case.
    m.queue->addJob(pendingJob(id, JsonForm::uuidText(id).toLower()));
    // start() settles every pending admission, whether or not its folder still exists.
    m.manager->start();
    for (const ConversionJob& job : m.queue->jobs()) {
        EXPECT_FALSE(job.watchAdmissionPending.value_or(false));
    }
    // The removed folder's job is flagged as needing a start instead of being confirmed.
    EXPECT_TRUE(m.queue->jobs().first().watchAdmissionRequiresStart.value_or(false));
    // The running folder's history recorded its job: its coordinator's own
    // history knows it without being reopened.
    const ProcessedGroupLedger& ledger = m.manager->coordinator(id)->ledger();
    // The lower-case namespace was still accepted: the running coordinator's ledger shows the
    // identity as admitted.
    const WatchRecordingIdentity identity(m.queue->jobs().last().watchIdentitySnapshot->descriptor);
    EXPECT_EQ(ledger.storedResolution(identity.version, identity.digest),
              ProcessedGroupLedger::Resolution::admitted);
}
