// The event source of a watched folder over a large card: 10,000 camera files
// in 200 folders. Prints the time to watch the whole tree, the delay from a
// write to its wake-up call, and the CPU time the process spends over 30 idle
// seconds (the target is none measurable).

#include "Core/WorkerPools.h"
#include "Watch/WatchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 50;

// Runs the event loop (sleeping while nothing happens) until the condition
// holds or the time is up. The condition is checked whenever the loop is woken.
bool waitUntil(const std::function<bool()>& condition, int milliseconds, QEventLoop*& current) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(milliseconds);
    current = &loop;
    while (!condition() && timeout.isActive()) {
        loop.exec();
    }
    current = nullptr;
    return condition();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void touch(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write("x");
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    QTemporaryDir card;
    if (!card.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (int f = 0; f < folderCount; ++f) {
        const QString folder = card.filePath(QStringLiteral("DCIM/%1MEDIA").arg(100 + f));
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            touch(folder + QStringLiteral("/DJI_%1.MP4").arg(i + 1, 4, 10, QChar('0')));
        }
    }

    // What the idle event loop costs without a watched folder, for comparison.
    QEventLoop* idle = nullptr;
    const double baselineBefore = cpuSeconds();
    waitUntil([] { return false; }, 30'000, idle);
    const double baseline = cpuSeconds() - baselineBefore;

    int calls = 0;
    QEventLoop* waiting = nullptr;
    auto wake = [&waiting] {
        if (waiting) {
            waiting->quit();
        }
    };
    WatchFolder folder(card.path(), 1.0, [&calls, &wake] {
        ++calls;
        wake();
    });
    QObject::connect(&folder.events(), &InotifyTreeWatcher::ready, wake);
    QElapsedTimer clock;
    clock.start();
    folder.start();
    if (!waitUntil([&] { return folder.events().isReady(); }, 60'000, waiting)) {
        std::fprintf(stderr, "the tree was not watched within a minute\n");
        return 1;
    }
    std::printf("set-up: %.1f ms for %d folders (%d files)\n", double(clock.nsecsElapsed()) / 1e6,
                folder.events().watchedFolderCount(), folderCount * filesPerFolder);

    // Each write after a quiet spell longer than the latency.
    QList<double> delays;
    for (int round = 0; round < 5; ++round) {
        waitUntil([] { return false; }, 1100, waiting);
        const int before = calls;
        clock.restart();
        touch(card.filePath(QStringLiteral("DCIM/%1MEDIA/DJI_0001.MP4").arg(100 + round * 37)));
        if (!waitUntil([&] { return calls > before; }, 5000, waiting)) {
            std::fprintf(stderr, "a write gave no call\n");
            return 1;
        }
        delays.append(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("write to call: median %.2f ms, worst %.2f ms (5 writes)\n", delays.at(2),
                delays.last());

    waitUntil([] { return false; }, 1100, waiting);
    const int before = calls;
    const double cpuBefore = cpuSeconds();
    waitUntil([] { return false; }, 30'000, waiting);
    std::printf("idle 30 s: %.3f s CPU, %d calls (%.3f s CPU for 30 s without the watcher)\n",
                cpuSeconds() - cpuBefore, calls - before, baseline);
    return 0;
}
