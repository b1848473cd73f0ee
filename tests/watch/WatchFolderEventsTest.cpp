/*
 * Tests WatchFolder's inotify-based change detection: the event parser on hand-built buffers, then
 * live folders for coalescing, nested watches, queue overflow and ignoring the program's own
 * files. The Watched helper starts a folder, waits for its first walk, and counts callbacks, so
 * each test checks how many wake-ups reach the callback. The last test checks that
 * WatchFolderBookmark stores, renews and drops a root bookmark in settings.
 */
#include "MediaFixture.h"
#include "Platform/Bookmark.h"
#include "Watch/WatchFolder.h"
#include "Watch/WatchFolderBookmark.h"
#include "WatchTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>

namespace {

using QuorvelTest::MediaFixture;

using WatchTest::waitUntil;

// The predicate is never true, so this always waits the full time.
void spin(int milliseconds) {
    waitUntil([] { return false; }, milliseconds);
}

// A started folder whose first walk has ended, counting its wake-ups.
struct Watched {
    // Number of times the folder's callback has run.
    int calls = 0;
    std::unique_ptr<WatchFolder> folder;
    Watched(const QString& root, double latency) {
        folder = std::make_unique<WatchFolder>(root, latency, [this] { ++calls; });
        folder->start();
        // Waits up to five seconds for the initial walk, so that later writes are not confused
        // with start-up.
        EXPECT_TRUE(waitUntil([this] { return folder->events().isReady(); }, 5000));
    }
};

// Builds one raw inotify record. A non-empty name is NUL-padded to a multiple of 16 bytes, always
// with at least one NUL: "DJI_0001.MP4" (12 bytes) gets 4, while a 16-byte name would get 16. An
// empty name gets no padding and a length of 0.
QByteArray event(int wd, quint32 mask, const QByteArray& name) {
    QByteArray padded = name;
    if (!padded.isEmpty()) {
        padded.append(QByteArray(16 - name.size() % 16, '\0'));
    }
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.len = quint32(padded.size());
    return QByteArray(reinterpret_cast<const char*>(&header), sizeof header) + padded;
}

} // namespace

TEST(WatchFolderEvents, ParserOnCraftedBuffers) {
    // The parser is given the same wake filter that WatchFolder uses.
    const auto filter = &WatchFolder::wakesFor;
    using E = InotifyTreeWatcher::Events;
    auto parse = [&](const QByteArray& buffer) {
        return InotifyTreeWatcher::parseEvents(buffer, filter);
    };

    // A queue overflow is flagged and also wakes the folder.
    const E overflow = parse(event(-1, IN_Q_OVERFLOW, {}));
    EXPECT_TRUE(overflow.overflow);
    EXPECT_TRUE(overflow.wakes);

    // The new folder is reported with its watch descriptor, but the hidden ".quorvel-" folder is
    // left out.
    const E folder = parse(event(3, IN_CREATE | IN_ISDIR, "100MEDIA") +
                           event(3, IN_CREATE | IN_ISDIR, ".quorvel-1234"));
    EXPECT_TRUE(folder.wakes);
    EXPECT_EQ(folder.newFolders, (QList<std::pair<int, QString>>{{3, "100MEDIA"}}));

    struct Case {
        const char* name;
        QByteArray buffer;
        bool wakes;
    };
    // Camera video and SRT files wake the folder. Hidden files, _joined outputs and their
    // sidecars, and other file types do not. A cut-off record or a declared length past the buffer
    // end yields no event.
    const Case cases[] = {
        {"camera file", event(1, IN_CLOSE_WRITE, "DJI_0001.MP4"), true},
        {"telemetry", event(1, IN_MODIFY, "DJI_0001.SRT"), true},
        {"hidden", event(1, IN_CLOSE_WRITE, ".DJI_0001.MP4"), false},
        {"joined output", event(1, IN_CLOSE_WRITE, "DJI_20240501120000_0001_joined.mp4"), false},
        {"joined sidecar", event(1, IN_CLOSE_WRITE, "DJI_20240501120000_0001_joined.SRT"), false},
        {"other file", event(1, IN_CREATE, "notes.txt"), false},
        {"the folder itself went", event(1, IN_DELETE_SELF, {}), true},
        {"dropped watch", event(1, IN_IGNORED, {}), false},
        {"truncated record", event(1, IN_CREATE, "DJI_0001.MP4").left(20), false},
        {"length beyond the buffer", event(1, IN_CREATE, "DJI_0001.MP4").chopped(1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.buffer).wakes, c.wakes) << c.name;
    }
    // IN_IGNORED reports its watch descriptor as dropped, without waking.
    EXPECT_EQ(parse(event(7, IN_IGNORED, {})).droppedWatches, QList<int>{7});
}

TEST(WatchFolderEvents, FirstChangeAtOnceAndBurstsCoalesced) {
    QTemporaryDir dir;
    // The latency is 0.4 s, and the timing bounds below are derived from it.
    Watched w(dir.path(), 0.4);
    spin(100);
    EXPECT_EQ(w.calls, 0) << "starting replays nothing";

    QElapsedTimer timer;
    timer.start();
    WatchTest::writeFile(dir.filePath("DJI_0001.MP4"), "x");
    ASSERT_TRUE(waitUntil([&] { return w.calls == 1; }, 2000));
    // The first change after a quiet spell is delivered before the 0.4 s latency has passed.
    EXPECT_LT(timer.elapsed(), 350) << "the first change after a quiet spell is not delayed";

    spin(600); // a quiet spell again
    w.calls = 0;
    timer.restart();
    // A copy of a card: hundreds of files over about a second.
    for (int i = 0; i < 300; ++i) {
        WatchTest::writeFile(dir.filePath(QString("DJI_%1.MP4").arg(i + 100, 4, 10, QChar('0'))),
                             "x");
        if (i % 10 == 9) {
            spin(30);
        }
    }
    const qint64 burst = timer.elapsed();
    spin(1000);
    EXPECT_GE(w.calls, 2);
    // With a 0.4 s latency, a burst of 1,000 ms allows at most 2 + 2 = 4 calls.
    EXPECT_LE(w.calls, 2 + int(burst / 400)) << "one call per latency, not one per file";
}

TEST(WatchFolderEvents, NestedFoldersWakeAndAreWatched) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("DCIM/100MEDIA"));
    QDir().mkpath(dir.filePath(".hidden/inner"));
    Watched w(dir.path(), 0.05);
    // The hidden folder and its child are not watched, leaving root, DCIM and 100MEDIA.
    EXPECT_EQ(w.folder->events().watchedFolderCount(), 3) << "root, DCIM, 100MEDIA";

    WatchTest::writeFile(dir.filePath("DCIM/100MEDIA/DJI_0001.MP4"), "x");
    ASSERT_TRUE(waitUntil([&] { return w.calls == 1; }, 2000));

    spin(200);
    // mkpath creates both 101MEDIA and SUB, bringing the watched count from 3 to 5.
    QDir().mkpath(dir.filePath("DCIM/101MEDIA/SUB"));
    ASSERT_TRUE(waitUntil([&] { return w.calls == 2; }, 2000)) << "a new folder wakes";
    ASSERT_TRUE(waitUntil([&] { return w.folder->events().watchedFolderCount() == 5; }, 2000));
    spin(200);
    WatchTest::writeFile(dir.filePath("DCIM/101MEDIA/SUB/DJI_0002.MP4"), "x");
    EXPECT_TRUE(waitUntil([&] { return w.calls == 3; }, 2000)) << "and is watched";

    spin(200);
    WatchTest::writeFile(dir.filePath(".hidden/inner/DJI_0003.MP4"), "x");
    spin(300);
    EXPECT_EQ(w.calls, 3) << "hidden folders are not watched";
}

TEST(WatchFolderEvents, AnOverflowIsOneCallAndTheWatchesAreRebuilt) {
    // The kernel's per-instance limit on queued events; the test is skipped if it can't be read or
    // is too large to overflow quickly.
    QFile limit("/proc/sys/fs/inotify/max_queued_events");
    const int queued = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
    if (queued <= 0 || queued > 100'000) {
        GTEST_SKIP() << "no small event queue to overflow";
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("DCIM/100MEDIA"));
    Watched w(dir.path(), 0.05);
    // Three events per new file, all queued before the loop reads any.
    for (int i = 0; i < queued / 3 + 100; ++i) {
        WatchTest::writeFile(dir.filePath(QString("DCIM/100MEDIA/DJI_%1.MP4").arg(i)), "x");
    }
    ASSERT_TRUE(waitUntil([&] { return w.calls >= 1; }, 5000));
    spin(300);
    // A handful of calls at most, since the overflow collapses into a single wake rather than one
    // per event.
    EXPECT_LE(w.calls, 3) << "not one call per event";
    // After the overflow the watches are rebuilt, back to root, DCIM and 100MEDIA.
    ASSERT_TRUE(waitUntil([&] { return w.folder->events().watchedFolderCount() == 3; }, 5000));
    const int calls = w.calls;
    WatchTest::writeFile(dir.filePath("DCIM/100MEDIA/DJI_0001_more.MP4"), "x");
    QDir().mkpath(dir.filePath("DCIM/101MEDIA"));
    // Both a new file and a new folder after the rebuild still wake the folder.
    EXPECT_TRUE(waitUntil([&] { return w.calls > calls; }, 2000)) << "still watching after it";
}

TEST(WatchFolderEvents, QuorvelsOwnReadsAndWritesDoNotWake) {
    MediaFixture fixture;
    const QString clip = fixture.makeClip("DCIM/100MEDIA/DJI_20240501120000_0001_D.MP4");
    Watched w(fixture.root(), 0.05);

    // Reading the clip with ffprobe must not wake the folder.
    MediaFixture::runTool(MediaFixture::ffprobePath(),
                          {"-v", "error", "-show_format", "-show_streams", clip});
    // Output in a hidden .quorvel- working folder and _joined files next to the source are all
    // ignored.
    QDir().mkpath(fixture.path("DCIM/100MEDIA/.quorvel-5C1D"));
    WatchTest::writeFile(fixture.path("DCIM/100MEDIA/.quorvel-5C1D/DJI_0001_joined.mp4"), "x");
    WatchTest::writeFile(fixture.path("DCIM/100MEDIA/DJI_20240501120000_0001_D_joined.mp4"), "x");
    WatchTest::writeFile(fixture.path("DCIM/100MEDIA/DJI_20240501120000_0001_joined.mp4"), "x");
    WatchTest::writeFile(fixture.path("DCIM/100MEDIA/DJI_20240501120000_0001_joined.SRT"), "x");
    spin(400);
    EXPECT_EQ(w.calls, 0);

    // After stop() no further callbacks arrive, even for a matching camera file.
    w.folder->stop();
    WatchTest::writeFile(fixture.path("DCIM/100MEDIA/DJI_20240501120000_0002_D.MP4"), "x");
    spin(300);
    EXPECT_EQ(w.calls, 0) << "nothing after stop()";
}

TEST(WatchFolderBookmark, ResolvesRenewsAndForgets) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    const QUuid id = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    const WatchFolderBookmark bookmark{&settings, WatchFolderBookmark::keyFor(id)};
    // The settings key embeds the id in upper case without braces.
    EXPECT_EQ(bookmark.key, "watchFolder.E621E1F8-C36C-495A-93FC-0C247A3E6E5F.rootBookmark");
    // With nothing stored, resolve returns nothing and writes nothing.
    EXPECT_EQ(bookmark.resolve(), std::nullopt);
    EXPECT_FALSE(settings.contains(bookmark.key)) << "nothing written";

    const QString folder = dir.filePath("Card");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(bookmark.store(folder));
    const QByteArray first = settings.value(bookmark.key).toByteArray();
    EXPECT_EQ(bookmark.resolve(), QDir(folder).canonicalPath());
    // A bookmark that resolves without being stale is left as it was in settings.
    EXPECT_EQ(settings.value(bookmark.key).toByteArray(), first) << "fresh: not rewritten";

    // Re-created at the same place: another folder, so the bookmark is renewed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // This temporary directory is created between removing and re-creating the folder, and it
    // lives until the end of the test.
    QTemporaryDir keepInodeBusy(dir.filePath("busy-XXXXXX"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The re-created folder still resolves, and the stored bookmark is replaced with one that is
    // not stale.
    EXPECT_EQ(bookmark.resolve(), QDir(folder).canonicalPath());
    const QByteArray renewed = settings.value(bookmark.key).toByteArray();
    ASSERT_TRUE(Bookmark::resolve(renewed).has_value());
    EXPECT_FALSE(Bookmark::resolve(renewed)->isStale);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(bookmark.resolve(), std::nullopt);
    // Once the folder is gone, resolution fails and the key is removed.
    EXPECT_FALSE(settings.contains(bookmark.key)) << "an unresolvable bookmark is dropped";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Re-creating the folder does not help, because the bookmark was already deleted.
    EXPECT_EQ(bookmark.resolve(), std::nullopt) << "gone for good until stored again";
}
