#pragma once

#include <QThreadPool>

#include <array>
#include <chrono>
#include <memory>
#include <stop_token>

// The application's worker pools, owned by one object that the program makes
// once it has its QCoreApplication (the application, the headless queue, each
// benchmark, the test main) and destroys after its event loop has ended, so
// after the queue has stopped its job and saved. Destruction asks every tool
// run still under way to stop, waits for the pools' work and frees them.
// The accessors of the subsystems (blockingWorkPool() and the like) answer
// with the pools of the owner that lives now; a newer owner stands in for an
// older one until it is destroyed.
class WorkerPools {
public:
    enum class Pool {
        blocking,      // single blocking media steps: probes, flushes
        tools,         // threads that only wait on a running tool
        discovery,     // whole scans of cards and folders
        queue,         // the queue's copies, stitching and source checks
        timecodeReads, // timecode samples read straight from files
        watchListings, // listings of watched folders
    };
    static constexpr int poolCount = 6;

    // Work still running this long after destruction began is left to end
    // with the process: a read stuck on a dead mount must not keep a
    // quitting application alive.
    static constexpr std::chrono::milliseconds drainLimit{10'000};

    WorkerPools();
    ~WorkerPools();
    WorkerPools(const WorkerPools&) = delete;
    WorkerPools& operator=(const WorkerPools&) = delete;

    QThreadPool& pool(Pool which);

    // The pool of the living owner. Using a pool when no owner lives is a
    // fault of the program, which ends it with a message.
    static QThreadPool& current(Pool which);
    // Requested once the living owner begins to shut down; tool runs stop
    // when it is. An empty token when no owner lives.
    static std::stop_token shutdownToken();

private:
    std::array<std::unique_ptr<QThreadPool>, poolCount> m_pools;
    std::stop_source m_shutdown;
    WorkerPools* m_previous = nullptr;
};
