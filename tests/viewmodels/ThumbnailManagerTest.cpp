/*
 * Exercises ThumbnailManager, which answers a clip with a ClipThumbnails result. It first asks a
 * lookup for a ready image and otherwise runs a grab at width 320. It runs at most three grabs at
 * once, in arrival order, and caches results per clip up to maxCacheSize. HeldGrabs supplies grabs
 * that end only when the test calls finish, and CountingLookup records which files were looked up.
 * A request may carry a stop token: a caller that stops gets an empty result, while others waiting
 * on the same clip still get theirs.
 */
#include "Views/Models/ThumbnailManager.h"

#include "Media/FFmpegWrapper.h"
#include "MediaFixture.h"
#include "Platform/SystemThumbnails.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <vector>

namespace {

using ClipThumbnails = ThumbnailManager::ClipThumbnails;
using QuorvelTest::MediaFixture;

// Each call makes a new random id, and only the video path is set besides it.
DJIClip clipAt(const QString& path) {
    DJIClip clip;
    clip.id = QUuid::createUuid();
    clip.videoFilePath = path;
    return clip;
}

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Grabs that stay open until the test ends them, recording when each one
// starts and how many run at once. Shared with the manager's thread.
class HeldGrabs {
public:
    // The callable runs on the manager's thread, so every record it makes goes through m_mutex.
    // The width is kept so tests can check what the manager asked for; the seek time is ignored.
    ThumbnailManager::Grab grab() {
        return [this](QString file, double, qint64 width) {
            return hold(this, file, width);
        };
    }

    int started() const {
        QMutexLocker lock(&m_mutex);
        return int(m_started.size());
    }
    QStringList files() const {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const Grab& grab : m_started) {
            out << grab.file;
        }
        return out;
    }
    // This is the peak number of grabs held open together; hold raises the running count and
    // finish lowers it.
    int mostAtOnce() const {
        QMutexLocker lock(&m_mutex);
        return m_mostAtOnce;
    }
    qint64 widthOf(int index) const {
        QMutexLocker lock(&m_mutex);
        return m_started.at(index).width;
    }
    // Ends the grab that started index-th in start order. std::vector::at throws for an index not
    // yet started. The promise is taken and the running count lowered under the lock, and the
    // image is delivered only after the lock is released, so no lock is held while the result
    // travels on.
    void finish(int index, const QImage& image = solid(32, 18, Qt::green)) {
        std::shared_ptr<QPromise<QImage>> promise;
        {
            QMutexLocker lock(&m_mutex);
            promise = m_started.at(index).promise;
            --m_running;
        }
        promise->addResult(image);
        promise->finish();
    }

private:
    struct Grab {
        QString file;
        qint64 width = 0;
        std::shared_ptr<QPromise<QImage>> promise;
    };

    // This is static and takes the owner as a parameter, so self, file and width are copied into
    // the coroutine frame and stay valid after the lambda that called it is gone. The coroutine
    // registers a started promise and then suspends on its future until finish supplies the image.
    static QCoro::Task<QImage> hold(HeldGrabs* self, QString file, qint64 width) {
        auto promise = std::make_shared<QPromise<QImage>>();
        promise->start();
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_started.push_back({file, width, promise});
            // The running count is raised before the comparison, so the peak includes this grab;
            // for example, a third grab running alongside two others makes it 3.
            self->m_mostAtOnce = std::max(self->m_mostAtOnce, ++self->m_running);
        }
        QFuture<QImage> result = promise->future();
        const QImage image = co_await result;
        co_return image;
    }

    // Mutable so that the const readers can lock it.
    mutable QMutex m_mutex;
    std::vector<Grab> m_started;
    int m_running = 0;
    int m_mostAtOnce = 0;
};

// A lookup that never finds anything, counting the files it was asked for.
struct CountingLookup {
    // The counters sit behind shared_ptr, so the callable from lookup() shares them with this
    // object and keeps them alive when the manager calls it from its own thread.
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    QImage answer;

    ThumbnailManager::Lookup lookup() const {
        // answer is copied when lookup() is called, so it must be set before that call, as the
        // eviction test does.
        return [mutex = mutex, asked = asked, answer = answer](const QString& file) {
            QMutexLocker lock(mutex.get());
            asked->append(file);
            return answer;
        };
    }
    int count(const QString& file) const {
        QMutexLocker lock(mutex.get());
        return int(asked->count(file));
    }
};

// qWaitFor keeps processing events while it waits, so results queued to the future can arrive; it
// returns false after the timeout.
template <typename T> bool finishes(const QFuture<T>& future, int timeoutMs = 5000) {
    return QTest::qWaitFor([&future] { return future.isFinished(); }, timeoutMs);
}

TEST(ThumbnailManager, TwoRequestsForOneClipShareOneGeneration) {
    HeldGrabs grabs;
    CountingLookup lookup;
    ThumbnailManager manager(grabs.grab(), lookup.lookup());
    const DJIClip clip = clipAt(QStringLiteral("/card/DJI_0001.MP4"));

    QFuture<ClipThumbnails> a = manager.thumbnails(clip);
    QFuture<ClipThumbnails> b = manager.thumbnails(clip);
    // The extra 20 ms after the first grab starts gives a duplicate grab time to appear if one
    // were made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 1; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(grabs.started(), 1);
    // 320 is the width the manager asks of its grabs.
    EXPECT_EQ(grabs.widthOf(0), 320);
    EXPECT_FALSE(a.isFinished());

    grabs.finish(0, solid(320, 180, Qt::green));
    ASSERT_TRUE(finishes(a) && finishes(b));
    EXPECT_EQ(a.result().first.size(), QSize(320, 180));
    // This grab fills only the first image; the last one stays null.
    EXPECT_TRUE(a.result().last.isNull());
    EXPECT_EQ(a.result(), b.result());

    // Cached: answered without a new lookup or grab.
    QFuture<ClipThumbnails> c = manager.thumbnails(clip);
    ASSERT_TRUE(finishes(c));
    EXPECT_EQ(c.result(), a.result());
    // The lookup ran once for the shared generation and was not asked again for the cached answer.
    EXPECT_EQ(lookup.count(clip.videoFilePath), 1);
    EXPECT_EQ(grabs.started(), 1);
}

TEST(ThumbnailManager, TheHundredAndFirstClipEvictsTheLeastRecentlyUsed) {
    HeldGrabs grabs;
    CountingLookup lookup;
    lookup.answer = solid(16, 9, Qt::blue); // found ready: no grabs at all
    ThumbnailManager manager(grabs.grab(), lookup.lookup());

    std::vector<DJIClip> clips;
    // Builds maxCacheSize + 1 clips with distinct zero-padded paths; the test takes clips[100] as
    // the one that overflows the cache.
    for (int i = 0; i < ThumbnailManager::maxCacheSize + 1; ++i) {
        clips.push_back(clipAt(QStringLiteral("/card/DJI_%1.MP4").arg(i, 4, 10, QLatin1Char('0'))));
    }
    // Requests are served in the order they are made.
    std::vector<QFuture<ClipThumbnails>> futures;
    for (int i = 0; i < ThumbnailManager::maxCacheSize; ++i) {
        futures.push_back(manager.thumbnails(clips[i]));
    }
    // Clip 0 is used again, so clip 1 is now the least recent.
    futures.push_back(manager.thumbnails(clips[0]));
    // The cache is full, so this new clip pushes out clip 1, which became the least recently used
    // when clip 0 was touched again.
    futures.push_back(manager.thumbnails(clips[100]));
    for (int i : {0, 1, 2, 100}) {
        futures.push_back(manager.thumbnails(clips[i]));
    }
    ASSERT_TRUE(finishes(futures.back()));
    EXPECT_EQ(lookup.count(clips[0].videoFilePath), 1);
    EXPECT_EQ(lookup.count(clips[1].videoFilePath), 2) << "evicted, made again";
    EXPECT_EQ(lookup.count(clips[100].videoFilePath), 1);
    // Every answer came from the lookup, so no grab ran.
    EXPECT_EQ(grabs.started(), 0);
}

TEST(ThumbnailManager, GrabsRunThreeAtATimeInArrivalOrder) {
    HeldGrabs grabs;
    CountingLookup lookup;
    ThumbnailManager manager(grabs.grab(), lookup.lookup());

    QStringList order;
    std::vector<QFuture<ClipThumbnails>> futures;
    // Paths are recorded in request order, so the start order of the grabs can be compared with it
    // at the end.
    const auto ask = [&](int i) {
        const DJIClip clip = clipAt(QStringLiteral("/card/GX0%1.MP4").arg(i));
        order << clip.videoFilePath;
        futures.push_back(manager.thumbnails(clip));
    };
    for (int i = 0; i < 5; ++i) {
        ask(i);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 3; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(grabs.started(), 3);

    // Each release hands its slot to the oldest waiter, even when a newcomer
    // arrives at the same moment.
    for (int released = 0; released < 3; ++released) {
        // Traced: ending grab 0 starts clip 3 ahead of clip 5 asked just after, ending grab 1
        // starts clip 4, and ending grab 2 starts clip 5. Clips 6 and 7 are left waiting.
        grabs.finish(released);
        ask(5 + released);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 4 + released; }, 5000));
        QTest::qWait(20);
        EXPECT_EQ(grabs.started(), 4 + released);
    }
    // Ending the grabs from index 3 onward frees slots for the two clips still waiting, bringing
    // the total started to eight.
    for (int i = 3; i < grabs.started(); ++i) {
        grabs.finish(i);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 8; }, 5000));
    // These are the grabs for clips 6 and 7.
    for (int i = grabs.started() - 2; i < 8; ++i) {
        grabs.finish(i);
    }
    for (const auto& future : futures) {
        ASSERT_TRUE(finishes(future));
        EXPECT_FALSE(future.result().isEmpty());
    }
    EXPECT_EQ(grabs.files(), order);
    // The cap of three was reached and not exceeded.
    EXPECT_EQ(grabs.mostAtOnce(), 3);
}

TEST(ThumbnailManager, ADroppedWaiterTakesNoSlotAndCachesNothing) {
    HeldGrabs grabs;
    CountingLookup lookup;
    ThumbnailManager manager(grabs.grab(), lookup.lookup());

    std::vector<DJIClip> clips;
    for (int i = 0; i < 5; ++i) {
        clips.push_back(clipAt(QStringLiteral("/card/DJI_000%1.MP4").arg(i)));
    }
    // Only the fourth request can be stopped, and it waits behind three running grabs.
    std::stop_source leaving;
    std::vector<QFuture<ClipThumbnails>> futures;
    for (int i = 0; i < 5; ++i) {
        futures.push_back(
            manager.thumbnails(clips[i], i == 3 ? leaving.get_token() : std::stop_token{}));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 3; }, 5000));

    // Stopping while still queued settles that future with an empty result before any slot opens.
    leaving.request_stop();
    ASSERT_TRUE(finishes(futures[3]));
    EXPECT_TRUE(futures[3].result().isEmpty());

    grabs.finish(0);
    // The slot freed by grab 0 goes to clip 4, past the dropped clip 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 4; }, 5000));
    EXPECT_EQ(grabs.files().last(), clips[4].videoFilePath) << "the dropped clip is skipped";
    grabs.finish(1);
    grabs.finish(2);
    // Index 3 is the grab for clip 4, the fourth one started.
    grabs.finish(3);
    ASSERT_TRUE(finishes(futures[4]));
    QTest::qWait(20);
    EXPECT_EQ(grabs.started(), 4) << "no slot was left counted for the dropped waiter";

    // Nothing was cached for it: asking again makes it anew, in a free slot.
    QFuture<ClipThumbnails> again = manager.thumbnails(clips[3]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 5; }, 5000));
    grabs.finish(4);
    ASSERT_TRUE(finishes(again));
    EXPECT_FALSE(again.result().isEmpty());
    // Clip 3 was looked up twice, and the first lookup happened even though that request never got
    // a slot.
    EXPECT_EQ(lookup.count(clips[3].videoFilePath), 2);
}

TEST(ThumbnailManager, OneCallerLeavingDoesNotDropAClipOthersStillWaitFor) {
    HeldGrabs grabs;
    CountingLookup lookup;
    ThumbnailManager manager(grabs.grab(), lookup.lookup());
    const DJIClip clip = clipAt(QStringLiteral("/card/DJI_0001.MP4"));

    std::stop_source leaving;
    // Both requests wait on one generation of the clip, and only the first can be stopped.
    QFuture<ClipThumbnails> gone = manager.thumbnails(clip, leaving.get_token());
    QFuture<ClipThumbnails> stays = manager.thumbnails(clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 1; }, 5000));
    leaving.request_stop();
    ASSERT_TRUE(finishes(gone));
    // The leaving caller gets an empty result while the grab keeps running for the other caller.
    EXPECT_TRUE(gone.result().isEmpty());
    grabs.finish(0);
    ASSERT_TRUE(finishes(stays));
    EXPECT_FALSE(stays.result().isEmpty());
}

TEST(ThumbnailManager, AValidDesktopThumbnailStartsNoGrabAndAStaleOneDoes) {
    MediaFixture fixture;
    const QString fresh = fixture.makeClip(QStringLiteral("DCIM/DJI_0001.MP4"));
    const QString stale = fixture.makeClip(QStringLiteral("DCIM/DJI_0002.MP4"));
    ASSERT_FALSE(fresh.isEmpty());
    // The lookup is expected to find PNGs in the normal-size folder under cacheRoot, named by
    // thumbnailFileName.
    const QString folder = SystemThumbnails::cacheRoot() + QStringLiteral("/normal");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& file : {fresh, stale}) {
        QImage planted = solid(128, 72, Qt::magenta);
        // Thumb::MTime holds the source file's modification time in seconds. The fresh copy
        // matches it and the stale copy is 60 s older, so only the fresh one is accepted.
        const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();
        planted.setText(QStringLiteral("Thumb::MTime"),
                        QString::number(file == fresh ? mtime : mtime - 60));
        ASSERT_TRUE(planted.save(
            folder + QLatin1Char('/') + SystemThumbnails::thumbnailFileName(file), "PNG"));
    }

    HeldGrabs grabs;
    ThumbnailManager manager(grabs.grab(), &SystemThumbnails::lookup);
    QFuture<ClipThumbnails> fromCache = manager.thumbnails(clipAt(fresh));
    ASSERT_TRUE(finishes(fromCache));
    // The planted size of 128×72 comes back unchanged, so the cached image was used and no grab
    // ran.
    EXPECT_EQ(fromCache.result().first.size(), QSize(128, 72));

    QFuture<ClipThumbnails> grabbed = manager.thumbnails(clipAt(stale));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs.started() == 1; }, 5000));
    // Only the stale file was sent to a grab.
    EXPECT_EQ(grabs.files(), QStringList{stale});
    grabs.finish(0, solid(320, 180, Qt::green));
    ASSERT_TRUE(finishes(grabbed));
    EXPECT_EQ(grabbed.result().first.width(), 320);
}

TEST(ThumbnailManager, RealGrabsAreScaledAndAMissingFileCachesEmpty) {
    MediaFixture fixture;
    const QString file = fixture.makeClip(QStringLiteral("DCIM/DJI_0001.MP4"));
    FFmpegWrapper ffmpeg;
    int grabCount = 0;
    // ffmpeg and grabCount are captured by reference. They are declared before manager, so they
    // outlive it.
    ThumbnailManager manager(
        [&ffmpeg, &grabCount](QString path, double atSeconds, qint64 width) {
            ++grabCount; // only ever touched on the manager's thread
            return ffmpeg.extractFrame(std::move(path), atSeconds, width);
        },
        [](const QString&) { return QImage(); });

    QFuture<ClipThumbnails> real = manager.thumbnails(clipAt(file));
    ASSERT_TRUE(finishes(real, 20000));
    // The frame from the generated clip is expected back at 320×180.
    EXPECT_EQ(real.result().first.width(), 320);
    EXPECT_EQ(real.result().first.height(), 180);

    // The path is built, but no file is made there.
    const DJIClip missing = clipAt(fixture.path(QStringLiteral("DCIM/DJI_0404.MP4")));
    QFuture<ClipThumbnails> none = manager.thumbnails(missing);
    ASSERT_TRUE(finishes(none, 20000));
    EXPECT_TRUE(none.result().isEmpty());
    QFuture<ClipThumbnails> again = manager.thumbnails(missing);
    ASSERT_TRUE(finishes(again));
    EXPECT_TRUE(again.result().isEmpty());
    // The two grabs are one for the real clip and one for the missing file; the repeat request for
    // the missing file was answered from the cache.
    EXPECT_EQ(grabCount, 2) << "the empty result was cached";
}

} // namespace
