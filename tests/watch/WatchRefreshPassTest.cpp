// Refresh passes driven by hand: injected samples, clock, listings and
// discoveries, no timers and no files.

#include "Watch/WatchFolderCoordinator.h"

#include "../queue/QueueTestSupport.h"
#include "TaskWait.h"
#include "Watch/WatchDiscoverTimeout.h"
#include "WatchTestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace WatchCoordinatorMemory;
using Sample = FileStabilityGate::Sample;
using Status = WatchFolderCoordinator::Status;

namespace {

// Completes at once with the given discovery.
QCoro::Task<DJIFolderReader::Discovery> give(DJIFolderReader::Discovery found) {
    co_return found;
}
// A discovery that ends only when the gate answers.
QCoro::Task<DJIFolderReader::Discovery> held(QPointer<WatchDiscoverTimeout::Gate> gate,
                                             DJIFolderReader::Discovery found) {
    // Waits for the gate's answer only while the gate exists and is unclaimed, so an answer given
    // before the wait starts is not waited for forever.
    if (gate && !gate->claimed) {
        co_await qCoro(gate.data(), &WatchDiscoverTimeout::Gate::answered);
    }
    co_return found;
}
QCoro::Task<std::optional<QStringList>> giveList(std::optional<QStringList> files) {
    co_return files;
}
// Sleeps no time at all, so a discovery timeout fires immediately.
QCoro::Task<> noPause(double) {
    co_return;
}
// Waits on a local gate that nothing else can reach, so this sleep never ends and the timeout
// never fires.
QCoro::Task<> endless(double) {
    WatchDiscoverTimeout::Gate never;
    co_await qCoro(&never, &WatchDiscoverTimeout::Gate::answered);
}

// Blocks in a nested event loop until the task finishes, so a pass has completed when run returns.
void run(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

Sample sized(qint64 size) {
    // Every sample shares one instant, so only the size tells two samples apart.
    return Sample{size, FileStabilityGate::Instant(std::chrono::seconds(1'700'000'000))};
}

// A folder whose files, clock and discoveries the test sets.
struct Folder {
    QueueTest::Fixture queueFixture;
    std::unique_ptr<QueueManager> queue = queueFixture.open();
    QTemporaryDir dir;
    // The watched folder lives inside the temporary directory and is created by the constructor.
    QString root = dir.filePath("W");
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    QUuid entryID = QUuid::createUuid();
    // Stands in for the folder's files. Sampling and membership listing both read this map, so
    // inserting or removing an entry simulates a file appearing, growing or vanishing.
    QHash<QString, Sample> files;
    // The coordinator's only clock; tests advance it by hand between passes.
    QDateTime clock = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // Returned by every discovery; recording() appends its groups and generations here.
    DJIFolderReader::Discovery found;
    // While this gate exists, discoveries wait on it instead of completing at once.
    QPointer<WatchDiscoverTimeout::Gate> holdDiscovery;
    // Picks noPause or endless as the discovery timeout sleep, deciding whether a held discovery
    // times out.
    bool discoveryTimesOut = false;
    // Counts calls to discover. A refused pass never calls it, so the count shows refusals too.
    int discoveries = 0;
    std::unique_ptr<WatchFolderCoordinator> coordinator;

    explicit Folder(WatchFolderSettings tuning = quick()) {
        QDir().mkpath(root);
        WatchFolderCoordinator::Services services;
        services.discover = [this](QString) {
            ++discoveries;
            return holdDiscovery ? held(holdDiscovery, found) : give(found);
        };
        services.sample = [this](const QString& path) -> std::optional<Sample> {
            const auto it = files.constFind(path);
            return it == files.constEnd() ? std::nullopt : std::optional(*it);
        };
        services.fileIdentifier = [](const QString& path) -> std::optional<QString> {
            // Matches the "1:" identifiers recorded in found's generations, so a file is seen as
            // unchanged until its sample changes.
            return "1:" + path;
        };
        services.now = [this] {
            return clock;
        };
        services.membershipReader = [this](QString) {
            return giveList(QStringList(files.keys()));
        };
        services.timeoutSleep = [this](double s) {
            return discoveryTimesOut ? noPause(s) : endless(s);
        };
        // Membership listing never times out in these tests.
        services.membershipTimeoutSleep = &endless;
        coordinator = std::make_unique<WatchFolderCoordinator>(
            *queue, entryID, ProcessedGroupLedger(dir.filePath("history")),
            WatchFolderBookmark{&settings, WatchFolderBookmark::keyFor(entryID)}, tuning, services);
    }
    static WatchFolderSettings quick() {
        WatchFolderSettings s = WatchFolderSettings::defaults();
        // A 10 s quiet window with 3 stable polls; settle's 12 one-second polls are enough to pass
        // it.
        s.quietWindow = 10;
        s.requiredStablePolls = 3;
        return s;
    }
    // A DJI recording whose pieces are sampled at these sizes.
    RecordGroup recording(const QString& timestamp, QList<qint64> sizes) {
        RecordGroup group;
        for (int i = 0; i < sizes.size(); ++i) {
            DJIClip clip = WatchTest::clip(
                root +
                    QStringLiteral("/DJI_%1_%2_D.MP4").arg(timestamp).arg(i + 1, 4, 10, QChar('0')),
                i + 1);
            clip.variantSuffix = QStringLiteral("D");
            // Creation dates a second apart keep each piece's capture time distinct.
            clip.creationDate = clock.addSecs(i);
            // Equal value and timescale give each piece a duration of one second.
            clip.durationValue = 30000;
            clip.durationTimescale = 30000;
            files.insert(clip.videoFilePath, sized(sizes[i]));
            // The discovery's generation is the sample and identifier at discovery time. Changing
            // files later makes the two disagree.
            found.metadataGenerations.insert(clip.videoFilePath,
                                             {sized(sizes[i]), "1:" + clip.videoFilePath});
            group.clips.append(clip);
        }
        group.variantSuffix = QStringLiteral("D");
        found.groups.append(group);
        return group;
    }
    void pass(bool rediscover) { run(coordinator->refresh(root, rediscover)); }
    // A discovery, then polls a second apart until the quiet window has passed.
    void settle(int polls = 12) {
        // One discovering pass, then non-discovering polls that advance the clock.
        pass(true);
        for (int i = 0; i < polls; ++i) {
            clock = clock.addSecs(1);
            pass(false);
        }
    }
};

} // namespace

TEST(WatchCoordinatorMemory, KeysPathsAndObservations) {
    DJIClip accented = WatchTest::clip(QStringLiteral("/W/\u00c9.MP4"), 1);
    // Each path is prefixed by its length in characters: "/W/É.MP4" has 9. Two paths are joined
    // with no separator.
    EXPECT_EQ(groupKey({accented}), QStringLiteral("9:/W/\u00c9.MP4"));
    EXPECT_EQ(groupKey({WatchTest::clip("/a/b.MP4", 1), WatchTest::clip("/a/cc.MP4", 2)}),
              "8:/a/b.MP49:/a/cc.MP4");
    // The first root that prefixes the path is stripped, trailing slash or not. Other paths come
    // back unchanged, and "/cardX" is not under "/card".
    EXPECT_EQ(relativePath("/card/DCIM/x.MP4", {"/card/", "/real"}), "DCIM/x.MP4");
    EXPECT_EQ(relativePath("/elsewhere/x.MP4", {"/card"}), "/elsewhere/x.MP4");
    EXPECT_EQ(relativePath("/cardX/x.MP4", {"/card"}), "/cardX/x.MP4");

    // Indexes 1, 3, 3: the first of the two threes is the last piece.
    RecordGroup group =
        WatchTest::group({WatchTest::clip("/a/1.MP4", 1), WatchTest::clip("/a/3.MP4", 3),
                          WatchTest::clip("/a/3b.MP4", 3)});
    SampleHistory samples{
        {"/a/1.MP4", {sized(10)}}, {"/a/3.MP4", {sized(30)}}, {"/a/3b.MP4", {sized(31)}}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The last segment is the first clip with the highest index (30 bytes). The rest keep list
    // order, giving 10 and 31. With no last-changed time, quietElapsed is 0.
    auto observed = observeGroup(group, samples, {}, now);
    ASSERT_TRUE(observed);
    EXPECT_EQ(observed->lastSegmentBytes, 30);
    EXPECT_EQ(observed->precedingSegmentBytes, (QList<qint64>{10, 31}));
    EXPECT_EQ(observed->quietElapsed, 0.0);
    // A change recorded 2500 ms before now gives 2.5 s of quiet.
    observed = observeGroup(group, samples, {{groupKey(group.clips), now.addMSecs(-2500)}}, now);
    EXPECT_EQ(observed->quietElapsed, 2.5);
    EXPECT_FALSE(observeGroup(RecordGroup(), samples, {}, now));

    QList<Sample> history;
    // The history keeps at most 15 samples: after 16 appends, the oldest (size 0) is gone and the
    // first is 1.
    for (int i = 0; i < 16; ++i) {
        appendSample(history, sized(i));
    }
    ASSERT_EQ(history.size(), 15);
    EXPECT_EQ(history.first().size, 1);
}

TEST(WatchCoordinatorMemory, EndOfPassStatusTakesTheFirstRowThatHolds) {
    using K = EndStatusKind;
    struct Case {
        EndOfPass pass;
        K expected;
    };
    // Each row pins endOfPassStatus for one positional EndOfPass. Per the test's name, the rules
    // are tried in order and the first that holds decides.
    const QList<Case> cases{
        {{true, true, 0, false, true, 3, true, 1}, K::discoveryStalled},
        {{true, false, 0, false, false, 0, true, 1}, K::watching},
        {{false, false, 2, false, true, 0, true, 0}, K::discoveryStalled},
        {{false, false, 2, true, true, 0, true, 0}, K::outputUnavailable},
        {{false, false, 1, false, false, 2, false, 0}, K::queued},
        {{false, false, 0, false, false, 0, false, 0}, K::idle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endOfPassStatus(c.pass), c.expected);
    }
}

TEST(WatchCoordinatorMemory, PollTimerNeverSpins) {
    // Seconds become milliseconds with a 100 ms floor. Tiny, zero, negative and NaN intervals all
    // give 100 ms, so the timer never spins.
    EXPECT_EQ(WatchFolderCoordinator::pollIntervalMilliseconds(0.75), 750);
    EXPECT_EQ(WatchFolderCoordinator::pollIntervalMilliseconds(0.1), 100);
    EXPECT_EQ(WatchFolderCoordinator::pollIntervalMilliseconds(0.01), 100);
    EXPECT_EQ(WatchFolderCoordinator::pollIntervalMilliseconds(0), 100);
    EXPECT_EQ(WatchFolderCoordinator::pollIntervalMilliseconds(-3), 100);
    EXPECT_EQ(WatchFolderCoordinator::pollIntervalMilliseconds(std::nan("")), 100);
}

TEST(WatchRefreshPass, TwoSettledRecordingsAreAdmittedOnceUnderTheirOwnNames) {
    Folder f;
    // The first piece is larger than a signed 32-bit int can hold.
    f.recording("20240501120000", {3'900'000'000, 1000});
    f.recording("20240501130000", {2000});
    // One discovery finds both recordings, and the folder gets one membership generation.
    f.pass(true);
    EXPECT_EQ(f.discoveries, 1);
    EXPECT_EQ(f.coordinator->lastGroups().size(), 2);
    EXPECT_EQ(f.coordinator->membershipGenerations().size(), 1);
    // Quiet for less than the window: nothing yet.
    for (int i = 0; i < 5; ++i) {
        f.clock = f.clock.addSecs(1);
        f.pass(false);
    }
    EXPECT_TRUE(f.queue->jobs().isEmpty());
    // Never started, so no event stream: the folder rests idle.
    EXPECT_EQ(f.coordinator->status(), Status::idle());
    // Six more seconds bring the quiet to 11 s, past the window, so both recordings are admitted.
    for (int i = 0; i < 6; ++i) {
        f.clock = f.clock.addSecs(1);
        f.pass(false);
    }
    ASSERT_EQ(f.queue->jobs().size(), 2);
    QStringList names;
    for (const ConversionJob& job : f.queue->jobs()) {
        names << QFileInfo(job.destinationPathString).fileName();
        EXPECT_EQ(job.folderName, "W");
        EXPECT_FALSE(job.watchAdmissionPending.value_or(false));
    }
    EXPECT_EQ(names, (QStringList{"DJI_20240501120000_0001_D_D_joined.mp4",
                                  "DJI_20240501130000_0001_D_D_joined.mp4"}));
    EXPECT_EQ(f.coordinator->sessionEnqueuedCount(), 2);
    EXPECT_EQ(f.coordinator->status(), Status::queued(2));
    // Later passes and discoveries admit nothing again.
    f.settle();
    EXPECT_EQ(f.queue->jobs().size(), 2);
}

TEST(WatchRefreshPass, AGrowingPieceRestartsTheQuietWindowAndAVanishedOneIsNotReady) {
    Folder f;
    const RecordGroup group = f.recording("20240501120000", {1000});
    const QString path = group.clips.first().videoFilePath;
    f.pass(true);
    // The first pass records when the group last changed.
    const QDateTime first = f.coordinator->groupLastChanged().value(groupKey(group.clips));
    f.clock = f.clock.addSecs(5);
    f.pass(false);
    // An unchanged size leaves the last-changed time alone.
    EXPECT_EQ(f.coordinator->groupLastChanged().value(groupKey(group.clips)), first);
    f.files[path] = sized(1500);
    f.clock = f.clock.addSecs(1);
    f.pass(false);
    // Growth restarts the quiet window at the current clock.
    EXPECT_EQ(f.coordinator->groupLastChanged().value(groupKey(group.clips)), f.clock);
    f.files.remove(path);
    f.clock = f.clock.addSecs(30);
    f.pass(false);
    // A vanished piece loses its sample history, so even 30 s later the recording is not ready and
    // nothing is queued.
    EXPECT_TRUE(f.coordinator->sampleHistory().value(path).isEmpty());
    EXPECT_TRUE(f.queue->jobs().isEmpty());
}

TEST(WatchRefreshPass, ATimedOutDiscoveryIsRetriedAfterOnePollButNeverSooner) {
    // A poll of 0.05 s is clamped to 100 ms; 0.75 s gives 750 ms.
    for (const auto& [poll, wait] : QList<std::pair<double, qint64>>{{0.05, 100}, {0.75, 750}}) {
        WatchFolderSettings tuning = Folder::quick();
        tuning.pollInterval = poll;
        Folder f(tuning);
        f.recording("20240501120000", {1000});
        // The timeout wins at once while the held discovery is still running.
        f.discoveryTimesOut = true;
        f.holdDiscovery = new WatchDiscoverTimeout::Gate;
        f.pass(true);
        ASSERT_TRUE(f.coordinator->retryDeadline());
        EXPECT_EQ(f.clock.msecsTo(*f.coordinator->retryDeadline()), wait);
        EXPECT_TRUE(f.coordinator->pendingRefresh());
        EXPECT_EQ(f.coordinator->status(), Status::discoveryStalled());
        EXPECT_TRUE(f.coordinator->lastGroups().isEmpty());
        // Its token stays held until the read really ends.
        EXPECT_EQ(f.coordinator->discoveryBudget()->workers().size(), 1);
        // Claiming and answering the gate lets the held read end; processEvents delivers the
        // wake-up so the token is released.
        f.holdDiscovery->claim();
        emit f.holdDiscovery->answered();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.coordinator->discoveryBudget()->workers().isEmpty());
        delete f.holdDiscovery.data();
        // Before the deadline a rediscovery is refused; at it, it runs.
        f.discoveryTimesOut = false;
        // Before the retry deadline, a rediscovery is refused and discover is not called.
        f.pass(true);
        EXPECT_EQ(f.discoveries, 1);
        f.clock = *f.coordinator->retryDeadline();
        f.pass(true);
        EXPECT_EQ(f.discoveries, 2);
        EXPECT_EQ(f.coordinator->lastGroups().size(), 1);
    }
}

TEST(WatchRefreshPass, RefusalsLeaveTheRediscoveryOwed) {
    Folder f;
    f.recording("20240501120000", {1000});
    // Both tokens held by reads of another coordinator of the same folder.
    const auto a = f.coordinator->discoveryBudget()->acquire();
    const auto b = f.coordinator->discoveryBudget()->acquire();
    f.pass(true);
    EXPECT_EQ(f.discoveries, 0);
    EXPECT_EQ(f.coordinator->status(), Status::discoveryStalled());
    EXPECT_TRUE(f.coordinator->pendingRefresh());
    f.coordinator->discoveryBudget()->release(*a);
    f.coordinator->discoveryBudget()->release(*b);
    // A disabled coordinator's pass changes nothing, not even the status.
    f.coordinator->stop();
    f.coordinator->setStatus(Status::watching(7));
    f.pass(true);
    EXPECT_EQ(f.discoveries, 0);
    EXPECT_EQ(f.coordinator->status(), Status::watching(7));
}

TEST(WatchRefreshPass, ADiscoveryThatSawAnEventIsDropped) {
    Folder f;
    f.recording("20240501120000", {1000});
    f.holdDiscovery = new WatchDiscoverTimeout::Gate;
    // The pass starts and stays suspended on the held gate.
    auto pass = f.coordinator->refresh(f.root, true);
    QCoreApplication::processEvents();
    // The event's own pass is refused (one discovery at a time) but owed.
    run(f.coordinator->handleFileEvent(f.root));
    f.holdDiscovery->claim();
    emit f.holdDiscovery->answered();
    run(std::move(pass));
    delete f.holdDiscovery.data();
    EXPECT_TRUE(f.coordinator->lastGroups().isEmpty());
    EXPECT_EQ(f.discoveries, 1);
    EXPECT_TRUE(f.coordinator->pendingRefresh());
    // The owed rediscovery is scheduled and finds the recording.
    ASSERT_TRUE(WatchTest::waitUntil([&] { return f.discoveries == 2; }, 2000));
    ASSERT_TRUE(WatchTest::waitUntil([&] { return !f.coordinator->lastGroups().isEmpty(); }, 2000));
}

TEST(WatchRefreshPass, AWeakRecordingWaitsForReviewThenIsProcessedOnce) {
    Folder f;
    RecordGroup group = f.recording("20240501120000", {1000});
    // Without a capture date the identity is weak, so the recording is held for review instead of
    // being queued.
    f.found.groups.first().clips.first().creationDate.reset();
    f.settle();
    EXPECT_TRUE(f.queue->jobs().isEmpty());
    ASSERT_EQ(f.coordinator->reviewRecords().size(), 1);
    const auto record = f.coordinator->reviewRecords().first();
    EXPECT_EQ(record.reason, "Weak identity: missingCaptureDate");
    EXPECT_TRUE(record.id().startsWith("v2:"));

    // Files touched after the record was raised: nothing is stored.
    const QString path = group.clips.first().videoFilePath;
    // The size changes after the record was raised, so the decision no longer matches the files
    // and nothing is stored.
    f.files[path] = sized(1001);
    run(f.coordinator->applyReviewDecision(record.id(),
                                           ProcessedGroupLedger::Resolution::processOnce));
    EXPECT_TRUE(f.coordinator->reviewRecords().isEmpty());
    EXPECT_FALSE(f.coordinator->approvedGenerations().contains(record.id()));

    // Raised again with fresh generations, then decided.
    f.found.metadataGenerations[path] = {sized(1001), "1:" + path};
    f.settle();
    ASSERT_EQ(f.coordinator->reviewRecords().size(), 1);
    const QString id = f.coordinator->reviewRecords().first().id();
    run(f.coordinator->applyReviewDecision(id, ProcessedGroupLedger::Resolution::processOnce));
    EXPECT_TRUE(f.coordinator->reviewRecords().isEmpty());
    EXPECT_TRUE(f.coordinator->approvedGenerations().contains(id));
    // One more poll admits the approved recording exactly once.
    f.clock = f.clock.addSecs(1);
    f.pass(false);
    ASSERT_EQ(f.queue->jobs().size(), 1);
}
