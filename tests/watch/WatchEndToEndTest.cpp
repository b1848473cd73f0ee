// A real watched folder: real inotify events, ffprobe discovery, the queue's
// ffmpeg join and verification, and the stored files rebuilt from disk.

#include "WatchTestSupport.h"

#include "MediaFixture.h"
#include "Watch/WatchFolderManager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using WatchTest::quickSettings;
using WatchTest::waitUntil;

namespace {

ClipSpec dated(const QString& creationTime) {
    ClipSpec spec;
    spec.creationTime = creationTime;
    return spec;
}

const QString piece = QStringLiteral("DJI_2024031514300%1_000%2_D.MP4");

// Everything a watched folder needs, stored in one temporary folder, so that
// the whole system can be rebuilt from what it left on disk.
struct WatchWorld {
    QueueTest::Fixture queueFiles;
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QueueManager> queue;
    std::unique_ptr<WatchFolderManager> manager;
    std::function<void(const WatchFolderManager::RootEvent&)> volumeEvents;

    ProcessedGroupLedger::Write historyWrite = &ProcessedGroupLedger::standardWrite;

    void open() {
        manager.reset();
        queue.reset();
        settings =
            std::make_unique<QSettings>(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
        queue = queueFiles.open();
        WatchFolderManager::Options options;
        options.baseStorageDirectory = queueFiles.storage();
        options.historyWrite = historyWrite;
        // Tests cannot mount: volume events are driven by hand.
        options.recovery.observe = [this](auto handler) {
            volumeEvents = std::move(handler);
            return std::make_unique<QObject>();
        };
        options.recovery.schedule = [](double, std::function<void()>) {
            return std::make_unique<QObject>();
        };
        manager = std::make_unique<WatchFolderManager>(
            *queue, *settings, WatchFolderManager::defaultStoreKey(), options);
    }
};

bool isFinished(const ConversionJob& job) {
    return job.status == JobStatus::completed() &&
           job.verificationStatus != VerificationStatus::verifying() &&
           job.verificationStatus != VerificationStatus::unverified();
}

} // namespace

TEST(WatchEndToEnd, AGrowingRecordingIsAdmittedOnceSettledJoinedAndNeverAgain) {
    MediaFixture card;
    const QString root = card.makeFolder("WATCH");
    // The camera's first two pieces at its split size (sparse), the last one
    // still being written.
    for (int i = 0; i < 2; ++i) {
        const QString path = card.makeClip("WATCH/" + piece.arg(i).arg(i + 1),
                                           dated(QStringLiteral("2024-03-15T14:30:0%1Z").arg(i)));
        ASSERT_TRUE(QFile(path).resize(3'900'000'000));
    }
    MediaFixture scratch;
    const QByteArray last = WatchTest::readFile(scratch.makeClip(
        "DJI_20240315143002_0003_D.MP4", dated(QStringLiteral("2024-03-15T14:30:02Z"))));
    ASSERT_GT(last.size(), 1000);
    QFile growing(root + "/" + piece.arg(2).arg(3));
    ASSERT_TRUE(growing.open(QIODevice::WriteOnly));
    const qsizetype chunk = last.size() / 4;
    growing.write(last.left(chunk));
    growing.flush();

    WatchWorld world;
    world.open();
    const auto added = world.manager->addFolder(root);
    ASSERT_TRUE(added.added.has_value()) << added.rejection.toStdString();
    const QUuid id = added.added->id;
    world.manager->updateSettings(quickSettings(), id);
    ASSERT_NE(world.manager->coordinator(id), nullptr);
    EXPECT_EQ(world.manager->coordinator(id)->pollTimerInterval(), 100);

    // Written over several polls: nothing is admitted while it grows.
    for (qsizetype written = chunk; written < last.size(); written += chunk) {
        waitUntil([] { return false; }, 350);
        EXPECT_TRUE(world.queue->jobs().isEmpty());
        growing.write(last.mid(written, chunk));
        growing.flush();
    }
    growing.close();

    ASSERT_TRUE(waitUntil([&] { return !world.queue->jobs().isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return isFinished(world.queue->jobs().first()); }, 60000));
    waitUntil([] { return false; }, 800);
    ASSERT_EQ(world.queue->jobs().size(), 1);
    const ConversionJob job = world.queue->jobs().first();
    EXPECT_EQ(job.clips.size(), 3);
    EXPECT_EQ(job.verificationStatus, VerificationStatus::verified());
    EXPECT_EQ(job.destinationPathString.toStdString(),
              (root + "/DJI_20240315143000_0001_D_D_joined.mp4").toStdString());
    EXPECT_TRUE(QFile::exists(job.destinationPathString));
    EXPECT_FALSE(job.watchAdmissionPending.value_or(false));
    EXPECT_EQ(world.manager->statuses().value(id), WatchFolderCoordinator::Status::queued(1));

    // Every object rebuilt from the stored files: the restored queue drops
    // the finished job, so only the history stops a second admission.
    world.open();
    ASSERT_EQ(world.manager->entries().size(), 1);
    world.manager->start();
    ASSERT_NE(world.manager->coordinator(id), nullptr);
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(world.queue->jobs().isEmpty());
    EXPECT_EQ(world.manager->statuses().value(id).kind,
              WatchFolderCoordinator::Status::Kind::watching);

    // The card goes: the folder stops and shows unavailable; it comes back.
    ASSERT_TRUE(world.volumeEvents);
    world.volumeEvents(WatchFolderManager::RootEvent::unmountedAt(card.root()));
    EXPECT_EQ(world.manager->coordinator(id), nullptr);
    EXPECT_TRUE(world.manager->unavailableEntryIDs().contains(id));
    world.volumeEvents(WatchFolderManager::RootEvent::mountedEvent());
    EXPECT_NE(world.manager->coordinator(id), nullptr);
    EXPECT_FALSE(world.manager->unavailableEntryIDs().contains(id));
}

// A kill during admission leaves what the steps before it stored, each step
// being atomic. Whatever that is, the next launch finishes the admission and
// the recording is never queued twice.
TEST(WatchEndToEnd, AnAdmissionCutShortAtAnyStepIsFinishedAtTheNextLaunch) {
    enum class Cut { queueSave, historyRecord, queueConfirmation };
    for (const Cut cut : {Cut::queueSave, Cut::historyRecord, Cut::queueConfirmation}) {
        SCOPED_TRACE(int(cut));
        MediaFixture card;
        const QString root = card.makeFolder("WATCH");
        card.makeClip("WATCH/DJI_20240315143000_0001_D.MP4", dated("2024-03-15T14:30:00Z"));

        WatchWorld world;
        // The writers fail from the cut step on; steps before it succeed.
        int queueWrites = 0;
        const int failingWrite = cut == Cut::queueSave ? 1 : cut == Cut::historyRecord ? 99 : 3;
        world.queueFiles.write = [&queueWrites, failingWrite](const QByteArray& bytes,
                                                              const QString& path) {
            if (++queueWrites >= failingWrite) {
                return Result<Done, QueueFileError>(
                    QueueFileError{QueueFileError::Kind::writeFailed, QStringLiteral("disk gone")});
            }
            return QueueManager::defaultWriteQueue(bytes, path);
        };
        if (cut != Cut::queueSave) {
            world.historyWrite = [cut](const QByteArray& bytes, const QString& path) {
                if (cut == Cut::historyRecord) {
                    return Result<Done, QString>(QStringLiteral("disk gone"));
                }
                return ProcessedGroupLedger::standardWrite(bytes, path);
            };
        }
        world.open();
        const auto added = world.manager->addFolder(root);
        ASSERT_TRUE(added.added);
        const QUuid id = added.added->id;
        world.manager->updateSettings(quickSettings(), id);
        ASSERT_TRUE(waitUntil(
            [&] { return world.manager->coordinator(id)->sessionEnqueuedCount() == 1; }, 20000));

        // Killed here: everything is rebuilt from disk with working storage.
        world.queueFiles.write = &QueueManager::defaultWriteQueue;
        world.historyWrite = &ProcessedGroupLedger::standardWrite;
        world.open();
        world.manager->start();
        ASSERT_TRUE(waitUntil([&] { return world.queue->jobs().size() == 1; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return isFinished(world.queue->jobs().first()); }, 30000));
        waitUntil([] { return false; }, 600);
        EXPECT_EQ(world.queue->jobs().size(), 1);
        EXPECT_FALSE(world.queue->jobs().first().watchAdmissionPending.value_or(false));
        EXPECT_EQ(world.queue->jobs().first().verificationStatus, VerificationStatus::verified());
    }
}
