/*
 * Serves clip thumbnails through a worker object that lives on the manager's own thread.
 * thumbnails() creates a promise and queues a request to the worker. The worker answers from a
 * least-recently-used cache, joins a Generation already pending for the same clip, or starts a new
 * one. A generation calls the Lookup first; only when that returns null does it wait for one of a
 * limited number of slots and run the Grab coroutine. Stop callbacks only post back to the
 * worker's thread, so the cache, the pending generations, the slot queue and the counters are
 * touched from that thread alone.
 */
#include "Views/Models/ThumbnailManager.h"

#include "Media/FFmpegWrapper.h"
#include "Platform/SystemThumbnails.h"

#include <QHash>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>

using ClipThumbnails = ThumbnailManager::ClipThumbnails;

namespace {

// One caller waiting for a clip. Its stop callback is unregistered (and
// waited for, should it be running) when the record goes.
struct Requester {
    // Shared so the promise can travel through the queued lambda in thumbnails() and still be
    // answered in leave after its record is erased.
    std::shared_ptr<QPromise<ClipThumbnails>> promise;
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
};

struct Generation {
    QUuid clipId;
    QString file;
    // Keyed by requester id, so leave can find and remove a single caller among several waiting
    // for the same clip.
    std::map<quint64, Requester> requesters;
    // Set just before the grab runs. From then on, leave no longer drops the generation.
    bool grabStarted = false;
    // Marks a generation that leave removed. generate checks it after receiving a slot and gives
    // the slot back without grabbing.
    bool dropped = false;
    // Set only while the generation is parked in the slot queue, so that leave can cancel that
    // waiter.
    std::optional<quint64> waiterId;
};

struct Waiter {
    quint64 id = 0;
    // Resolved with true when releaseSlot hands over a slot, and with false when cancelWaiter
    // removes the waiter.
    std::shared_ptr<QPromise<bool>> resume;
};

// An empty ClipThumbnails is the answer for "no thumbnail"; callers receive it the same way as a
// real result.
void deliver(QPromise<ClipThumbnails>& promise, const ClipThumbnails& value) {
    promise.addResult(value);
    promise.finish();
}

void resumeWaiter(const Waiter& waiter, bool withSlot) {
    waiter.resume->addResult(withSlot);
    waiter.resume->finish();
}

} // namespace

// The manager's state; lives on, and is only touched from, the manager's thread.
class ThumbnailWorker : public QObject {
public:
    ThumbnailWorker(ThumbnailManager::Grab grab, ThumbnailManager::Lookup lookup)
        : m_grab(std::move(grab)), m_lookup(std::move(lookup)) {}

    ~ThumbnailWorker() override {
        // Callers still waiting get nothing rather than waiting for ever.
        for (const std::shared_ptr<Generation>& generation : std::as_const(m_pending)) {
            for (auto& [requesterId, requester] : generation->requesters) {
                // Unregistered before delivering, so a stop arriving now cannot post leave to a
                // worker that is being destroyed.
                requester.onStop.reset();
                deliver(*requester.promise, {});
            }
        }
    }

    void request(const DJIClip& clip, std::shared_ptr<QPromise<ClipThumbnails>> promise,
                 std::stop_token stop) {
        // A caller that has already stopped gets an empty answer at once and never joins a
        // generation.
        if (stop.stop_requested()) {
            deliver(*promise, {});
            return;
        }
        if (const auto cached = m_cache.constFind(clip.id); cached != m_cache.constEnd()) {
            // A cache hit moves the clip to the newest end of the access order.
            touch(clip.id);
            deliver(*promise, *cached);
            return;
        }
        // value() gives a null pointer when nothing is pending for the clip, which decides whether
        // this request starts a generation.
        std::shared_ptr<Generation> generation = m_pending.value(clip.id);
        const bool starts = !generation;
        if (starts) {
            generation = std::make_shared<Generation>();
            generation->clipId = clip.id;
            generation->file = clip.videoFilePath;
            m_pending.insert(clip.id, generation);
        }
        // Requester ids and waiter ids are drawn from the same increasing counter.
        const quint64 requesterId = ++m_lastId;
        Requester& requester = generation->requesters[requesterId];
        requester.promise = std::move(promise);
        // A default-constructed token cannot stop, so a caller without one registers no callback
        // and waits for the result.
        if (stop.stop_possible()) {
            // Runs on the thread that asks to stop; it only posts back here.
            // The record owns it, so it never outlives this worker.
            requester.onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
                stop, std::function<void()>([this, clipId = clip.id, requesterId] {
                    // If stop is requested after the check above, the stop_callback constructor
                    // runs this at once; it still only queues leave onto the worker's thread.
                    QMetaObject::invokeMethod(
                        this, [this, clipId, requesterId] { leave(clipId, requesterId); },
                        Qt::QueuedConnection);
                }));
        }
        // Runs only after the requester is registered. A lookup hit completes before the coroutine
        // first suspends, and complete must then find this caller in the map.
        if (starts) {
            generate(generation);
        }
    }

private:
    // Takes its own shared_ptr, so the generation stays alive while suspended even after leave has
    // erased it from m_pending.
    QCoro::Task<> generate(std::shared_ptr<Generation> generation) {
        ClipThumbnails result;
        result.first = m_lookup(generation->file);
        // Only a null lookup result leads to a grab. An image found in the desktop cache never
        // touches the slots.
        if (result.first.isNull()) {
            auto acquiring = acquireSlot(generation);
            const bool hasSlot = co_await acquiring;
            if (!hasSlot) {
                co_return; // dropped while parked: `leave` already answered everyone
            }
            // leave can drop the generation after releaseSlot has handed it the slot but before
            // this coroutine resumes. The slot is then passed on unused.
            if (generation->dropped) {
                releaseSlot();
                co_return;
            }
            generation->grabStarted = true;
            auto grabbing = m_grab(generation->file, 0.0, ThumbnailManager::grabWidth);
            result.first = co_await grabbing;
            // The slot is given back as soon as the grab returns, whatever the result. A null
            // image is still completed and cached.
            releaseSlot();
        }
        complete(generation, result);
    }

    void complete(const std::shared_ptr<Generation>& generation, const ClipThumbnails& result) {
        m_pending.remove(generation->clipId);
        m_cache.insert(generation->clipId, result);
        touch(generation->clipId);
        // Eviction runs after the touch, so the clip just completed is the newest entry. With 101
        // entries, only the single oldest is removed.
        evictIfNeeded();
        for (auto& [id, requester] : generation->requesters) {
            // Removing the callbacks first means a later stop posts nothing for a requester that
            // has already been answered.
            requester.onStop.reset();
            deliver(*requester.promise, result);
        }
        generation->requesters.clear();
    }

    // A caller stopped waiting. Without callers, a generation whose grab has
    // not started is dropped: it leaves the slot queue and caches nothing.
    void leave(QUuid clipId, quint64 requesterId) {
        // Once a generation has completed or been dropped it is no longer pending, so a late stop
        // does nothing.
        const std::shared_ptr<Generation> generation = m_pending.value(clipId);
        if (!generation) {
            return;
        }
        const auto found = generation->requesters.find(requesterId);
        if (found == generation->requesters.end()) {
            return;
        }
        const std::shared_ptr<QPromise<ClipThumbnails>> promise = found->second.promise;
        generation->requesters.erase(found);
        // This caller's future finishes empty at once, even if the generation carries on for other
        // callers.
        deliver(*promise, {});
        // Other callers, or a grab already running, keep the generation alive. A running grab will
        // still be cached.
        if (!generation->requesters.empty() || generation->grabStarted) {
            return;
        }
        generation->dropped = true;
        m_pending.remove(clipId);
        // A parked generation is resumed with false, so generate ends without ever taking a slot.
        if (generation->waiterId) {
            cancelWaiter(*generation->waiterId);
        }
    }

    QCoro::Task<bool> acquireSlot(std::shared_ptr<Generation> generation) {
        // Below the limit, the slot is taken at once. With three allowed, the fourth concurrent
        // generation parks.
        if (m_activeExtractions < ThumbnailManager::maxConcurrentExtractions) {
            ++m_activeExtractions;
            co_return true;
        }
        Waiter waiter{++m_lastId, std::make_shared<QPromise<bool>>()};
        // Started so its future can be awaited. It resolves only through resumeWaiter.
        waiter.resume->start();
        generation->waiterId = waiter.id;
        m_waiters.push_back(waiter);
        QFuture<bool> resumed = waiter.resume->future();
        const bool handedSlot = co_await resumed;
        // Cleared on either outcome, so leave no longer tries to cancel a waiter that has left the
        // queue.
        generation->waiterId.reset();
        co_return handedSlot;
    }

    // The freed slot goes straight to the oldest waiter, still counted, so a
    // newcomer arriving before that waiter runs cannot take a fourth.
    void releaseSlot() {
        if (!m_waiters.empty()) {
            const Waiter next = m_waiters.front();
            m_waiters.pop_front();
            resumeWaiter(next, true);
            return;
        }
        // The count drops only when nobody is waiting. A slot handed to a waiter stays counted.
        --m_activeExtractions;
    }

    void cancelWaiter(quint64 waiterId) {
        // A linear search. A waiter that has already been handed a slot has left the queue and is
        // not found here.
        for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
            if (it->id == waiterId) {
                const Waiter waiter = *it;
                m_waiters.erase(it);
                resumeWaiter(waiter, false);
                return;
            }
        }
    }

    void touch(QUuid clipId) {
        // The front of the list is the least recently used clip, and the back is the most recent.
        m_accessOrder.remove(clipId);
        m_accessOrder.push_back(clipId);
    }

    void evictIfNeeded() {
        // The access order holds the same ids as the cache, so its front is always an entry that
        // can be removed.
        while (m_cache.size() > ThumbnailManager::maxCacheSize && !m_accessOrder.empty()) {
            m_cache.remove(m_accessOrder.front());
            m_accessOrder.pop_front();
        }
    }

    ThumbnailManager::Grab m_grab;
    ThumbnailManager::Lookup m_lookup;
    QHash<QUuid, ClipThumbnails> m_cache;
    QHash<QUuid, std::shared_ptr<Generation>> m_pending;
    std::list<QUuid> m_accessOrder;
    std::deque<Waiter> m_waiters;
    // Counts the slots in use, including one handed to a waiter that has not resumed yet.
    int m_activeExtractions = 0;
    quint64 m_lastId = 0;
};

ThumbnailManager::ThumbnailManager(FFmpegWrapper& ffmpeg, QObject* parent)
    : ThumbnailManager(
          [&ffmpeg](QString file, double atSeconds, qint64 width) {
              return ffmpeg.extractFrame(std::move(file), atSeconds, width);
          },
          &SystemThumbnails::lookup, parent) {}

ThumbnailManager::ThumbnailManager(Grab grab, Lookup lookup, QObject* parent)
    : QObject(parent), m_thread(new QThread),
      m_worker(new ThumbnailWorker(std::move(grab), std::move(lookup))) {
    m_thread->setObjectName(QStringLiteral("Thumbnails"));
    m_worker->moveToThread(m_thread);
    // The thread starts after the move, so the worker's queued calls run on it.
    m_thread->start();
}

ThumbnailManager::~ThumbnailManager() {
    // The thread stops first, so no suspended generation resumes into a
    // worker that is gone; a grab still running is abandoned and its tool
    // ends on its own after one frame.
    m_thread->quit();
    m_thread->wait();
    // Deleted only after the thread has ended. Its destructor answers every caller still pending
    // with an empty result.
    delete m_worker;
    delete m_thread;
}

QFuture<ClipThumbnails> ThumbnailManager::thumbnails(const DJIClip& clip, std::stop_token stop) {
    // Started here, so the returned future is already running before the worker sees the request.
    auto promise = std::make_shared<QPromise<ClipThumbnails>>();
    promise->start();
    QFuture<ClipThumbnails> future = promise->future();
    // Copied into a local so that the lambda captures only the worker pointer, not the manager.
    ThumbnailWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, clip, promise = std::move(promise), stop = std::move(stop)]() mutable {
            // The clip travels by value in the lambda, since the caller's reference may not
            // outlive the queued call.
            worker->request(clip, std::move(promise), std::move(stop));
        },
        Qt::QueuedConnection);
    return future;
}
