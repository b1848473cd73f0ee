// How long the GUI thread stalls for the console's own work while the queue
// writes to it: 100,000 lines in bursts of 1,000 through QueueManager::log,
// with the console open and shown (offscreen). After each burst the event
// loop runs until the console has caught up and settled; each pass of the
// loop is timed, and the longest pass is a stall the user would feel. The
// bursts themselves are the queue's work and are timed apart. Prints its
// figures; removes its data.
//
// QUORVEL_BENCH_DIR names the folder for the data (default: the system's
// temporary folder).

#include "BenchQueue.h"
#include "Core/WorkerPools.h"
#include "Queue/QueueManager.h"
#include "Queue/SpeedTracker.h"
#include "Views/ConsoleSection.h"
#include "Views/Models/ConsoleModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int totalLines = 100'000;
constexpr int burstLines = 1'000;
constexpr int settleMilliseconds = 30;

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_console: %s\n", qPrintable(why));
    std::exit(1);
}

// The GUI thread's own processor time: unlike the wall clock, it leaves out
// the time other programs on a busy machine took the processor away.
qint64 threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Pass {
    qint64 wall = 0;
    qint64 cpu = 0;
};

// Runs the event loop for a while; the longest single pass, in nanoseconds.
Pass settle(int milliseconds) {
    Pass longest;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < milliseconds) {
        QElapsedTimer pass;
        pass.start();
        const qint64 cpu = threadNanoseconds();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest.cpu = std::max(longest.cpu, threadNanoseconds() - cpu);
        longest.wall = std::max(longest.wall, pass.nsecsElapsed());
    }
    return longest;
}

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QDir::tempPath());
    QTemporaryDir data(QDir(base).filePath(QStringLiteral("quorvel-bench-console-XXXXXX")));
    if (!data.isValid()) {
        die(QStringLiteral("cannot make a data folder in %1").arg(base));
    }
    const QDir dir(data.path());

    SpeedTracker tracker(dir.filePath(QStringLiteral("history")));
    const QueueManager::Services services = QuorvelBench::quietQueueServices(tracker);
    QueueManager queue(dir.filePath(QStringLiteral("queue")), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, services);

    ConsoleSection console(queue);
    console.resize(1100, 200);
    console.setOpen(true);
    console.show();
    settle(100);

    QList<double> stalls;
    QList<double> cpuStalls;
    qint64 longestBurst = 0;
    int written = 0;
    while (written < totalLines) {
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < burstLines; ++i, ++written) {
            // Lines like the queue's own: a tool's progress, a step, a path.
            queue.log(QStringLiteral("frame=%1 fps=240 q=-1.0 size=%2kB time=00:%3 "
                                     "bitrate=N/A speed=8.1x /media/card/DCIM/DJI_%4.MP4")
                          .arg(written)
                          .arg(written * 7)
                          .arg(written % 3600)
                          .arg(written % 10000, 4, 10, QLatin1Char('0')));
        }
        longestBurst = std::max(longestBurst, burst.nsecsElapsed());
        const Pass pass = settle(settleMilliseconds);
        stalls.append(ms(pass.wall));
        cpuStalls.append(ms(pass.cpu));
    }

    const ConsoleModel& model = *console.model();
    if (model.lines() != queue.consoleLines()) {
        die(QStringLiteral("the console does not show the queue's lines"));
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(cpuStalls.begin(), cpuStalls.end());
    const double longest = stalls.last();
    say(QStringLiteral("console: %1 lines in bursts of %2, %3 shown (the cap)")
            .arg(totalLines)
            .arg(burstLines)
            .arg(model.rowCount()));
    say(QStringLiteral("  longest GUI-thread stall of the console's work: %1 ms (target: 16 ms) %2")
            .arg(longest, 0, 'f', 2)
            .arg(longest <= 16.0 ? QStringLiteral("ok") : QStringLiteral("OVER")));
    say(QStringLiteral("  the bursts' longest stalls: median %1 ms, 90th percentile %2 ms")
            .arg(stalls.at(stalls.size() / 2), 0, 'f', 2)
            .arg(stalls.at(stalls.size() * 9 / 10), 0, 'f', 2));
    say(QStringLiteral("  longest pass in the GUI thread's own processor time: %1 ms")
            .arg(cpuStalls.last(), 0, 'f', 2));
    say(QStringLiteral("  longest burst of %1 QueueManager::log calls (the queue's own work): "
                       "%2 ms")
            .arg(burstLines)
            .arg(ms(longestBurst), 0, 'f', 2));
    return 0;
}
