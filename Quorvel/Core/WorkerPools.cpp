/*
 * Owns the six thread pools, each with its own thread limit. A process-wide pointer to the newest
 * living owner serves the static accessors. Each owner remembers the previous one and restores it
 * when destroyed. Shutdown first requests a stop and then waits for the pools within one shared
 * deadline.
 */
#include "Core/WorkerPools.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>

namespace {

// The pointer acts as a stack: owners are expected to be destroyed in reverse order of creation,
// or a destroyed owner could be restored.
std::atomic<WorkerPools*> livingOwner{nullptr};

const char* poolName(WorkerPools::Pool which) {
    switch (which) {
    case WorkerPools::Pool::blocking:
        return "blocking";
    case WorkerPools::Pool::tools:
        return "tools";
    case WorkerPools::Pool::discovery:
        return "discovery";
    case WorkerPools::Pool::queue:
        return "queue";
    case WorkerPools::Pool::timecodeReads:
        return "timecode reads";
    case WorkerPools::Pool::watchListings:
        return "watch listings";
    }
    return "unknown";
}

} // namespace

WorkerPools::WorkerPools() {
    // Indexed by Pool. Tool threads only wait, so there are enough for every
    // run the application starts at once; a scan holds its thread for minutes.
    constexpr std::array<int, poolCount> threads{4, 32, 16, 2, 2, 4};
    // The pool limits follow the order of Pool, so tools (index 1) gets 32 threads and queue
    // (index 3) gets 2.
    for (int i = 0; i < poolCount; ++i) {
        m_pools[size_t(i)] = std::make_unique<QThreadPool>();
        m_pools[size_t(i)]->setMaxThreadCount(threads[size_t(i)]);
    }
    m_previous = livingOwner.exchange(this);
}

WorkerPools::~WorkerPools() {
    // The stop is requested before the wait, so tool runs can end rather than hold their threads.
    m_shutdown.request_stop();
    // One deadline covers all six pools: 10 seconds in total, not 10 seconds for each pool.
    const QDeadlineTimer deadline(drainLimit);
    for (int i = 0; i < poolCount; ++i) {
        std::unique_ptr<QThreadPool>& pool = m_pools[size_t(i)];
        // The remaining time is clamped at 0 once the deadline has passed. A pool that does not
        // finish is released instead of destroyed, so its threads are never joined.
        if (!pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())))) {
            qWarning("Worker pool \"%s\" still busy at shutdown; left to end with the process",
                     poolName(Pool(i)));
            (void)pool.release();
        }
    }
    // The previous owner, or nullptr, becomes the living owner again.
    livingOwner.store(m_previous);
}

QThreadPool& WorkerPools::pool(Pool which) {
    return *m_pools[size_t(which)];
}

QThreadPool& WorkerPools::current(Pool which) {
    WorkerPools* owner = livingOwner.load();
    // With no living owner, qFatal ends the program.
    if (owner == nullptr) {
        qFatal("The worker pool \"%s\" was asked for while no WorkerPools object lives",
               poolName(which));
    }
    return owner->pool(which);
}

std::stop_token WorkerPools::shutdownToken() {
    WorkerPools* owner = livingOwner.load();
    // A default stop_token has no stop state, so a stop is never requested on it.
    return owner ? owner->m_shutdown.get_token() : std::stop_token{};
}
