// A watched folder at work. Prints the admission latency, from the last byte
// written to the job admitted, beside the quiet window (the target: within
// one poll interval of it), and the CPU time over idle seconds while a folder
// of 10,000 files is watched: files that are not camera files (the target:
// none measurable) and camera pieces, which every poll samples again (a stub
// stands in for ffprobe). Usage: bench_watch [idle seconds, default 60].

#include "Core/WorkerPools.h"
#include "Queue/QueueManager.h"
#include "Watch/WatchFolderCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

// Sums user and system CPU time of the process from getrusage, in seconds. Time spent by worker
// threads is included.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processes events until the condition holds or the time is up, waiting at most 5 ms per pass. The
// caller checks the condition again afterwards.
void spin(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// Runs a nested event loop that a single-shot timer ends. Timers and queued work keep running
// while the thread sleeps between events.
void idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// One second of video, without running ffprobe.
Result<DJIFolderReader::ProbedMetadata, QString> stubProbe(const QString&) {
    DJIFolderReader::ProbedMetadata metadata;
    metadata.duration = MediaTime{30000, 30000};
    metadata.creationDate = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    return metadata;
}

// Members are destroyed in reverse order: coordinator, then queue, then settings, then the
// temporary storage. The folder they all write into therefore goes last.
struct Watched {
    QTemporaryDir storage;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QueueManager> queue;
    std::unique_ptr<WatchFolderCoordinator> coordinator;

    // The queue's sleep assertion and log are replaced with callables that do nothing. Discovery
    // uses the stub probe. A new id per instance gives each coordinator its own bookmark key in
    // settings. Watching begins as soon as the object is built.
    Watched(const QString& root, WatchFolderSettings tuning) {
        settings =
            std::make_unique<QSettings>(storage.filePath("settings.ini"), QSettings::IniFormat);
        QueueManager::Services services = QueueManager::defaultServices();
        services.sleepAssertion = {[] { return -1; },
                                   [](int) {
                                   }};
        services.diagnosticLog = [](const QString&) {
        };
        queue = std::make_unique<QueueManager>(
            storage.filePath("Quorvel"), &QueueManager::defaultWriteQueue,
            &QueueManager::defaultPreserveUnreadableQueue, services);
        WatchFolderCoordinator::Services watch = WatchFolderCoordinator::defaultServices();
        watch.discover = [](QString folder) {
            return DJIFolderReader::discover(folder, nullptr, &stubProbe);
        };
        const QUuid id = QUuid::createUuid();
        coordinator = std::make_unique<WatchFolderCoordinator>(
            *queue, id, ProcessedGroupLedger(storage.filePath("history")),
            WatchFolderBookmark{settings.get(), WatchFolderBookmark::keyFor(id)}, tuning, watch);
        coordinator->start(root);
    }
};

// Writes 200 folders of 50 one-byte files, 10,000 in all. The pattern receives the folder number
// and then the file number, both padded to four digits: notes_%1_%2.txt with f = 0 and i = 0 gives
// notes_0000_0001.txt.
void fill(const QString& root, const QString& pattern) {
    for (int f = 0; f < 200; ++f) {
        const QString folder = root + QStringLiteral("/DCIM/%1MEDIA").arg(100 + f);
        QDir().mkpath(folder);
        for (int i = 0; i < 50; ++i) {
            QFile file(folder + "/" +
                       pattern.arg(f, 4, 10, QChar('0')).arg(i + 1, 4, 10, QChar('0')));
            if (file.open(QIODevice::WriteOnly)) {
                file.write("x");
            }
        }
    }
}

// Each pattern gets a fresh card and coordinator. The first three seconds, covering the first
// discovery and its samples, are left out of the CPU figure.
double idleCpu(const QString& pattern, int seconds) {
    QTemporaryDir card;
    fill(card.path(), pattern);
    Watched watched(card.path(), WatchFolderSettings::defaults());
    idle(3000); // the first discovery and its samples
    const double before = cpuSeconds();
    idle(seconds * 1000);
    return cpuSeconds() - before;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    // The optional argument sets the idle seconds, with a minimum of 1; a non-numeric argument
    // reads as 0 and becomes 1.
    const int idleSeconds = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 60;

    {
        QTemporaryDir card;
        WatchFolderSettings tuning = WatchFolderSettings::defaults();
        // A 2 s quiet window with a 0.25 s poll. Admission should then follow about 2 to 2.25 s
        // after the last byte.
        tuning.quietWindow = 2.0;
        tuning.pollInterval = 0.25;
        Watched watched(card.path(), tuning);
        // Gives the coordinator half a second to begin watching before the first byte is written.
        idle(500);
        QFile piece(card.filePath("DJI_20240101120000_0001_D.MP4"));
        piece.open(QIODevice::WriteOnly);
        // Five 64 KiB chunks 300 ms apart. Each gap is shorter than the quiet window, so the
        // window can only elapse after the last write.
        for (int chunk = 0; chunk < 5; ++chunk) {
            piece.write(QByteArray(64 * 1024, 'v'));
            piece.flush();
            idle(300);
        }
        piece.close();
        // Latency is counted from the close onward, and the wait for a job is capped at 30 s.
        QElapsedTimer sinceLastByte;
        sinceLastByte.start();
        spin([&] { return !watched.queue->jobs().isEmpty(); }, 30000);
        const double latency = double(sinceLastByte.nsecsElapsed()) / 1e9;
        std::printf("admission latency: %.3f s after the last byte (quiet window %.2f s, poll "
                    "%.2f s; target within one poll of the window)%s\n",
                    latency, tuning.quietWindow, tuning.pollInterval,
                    watched.queue->jobs().isEmpty() ? " - NOT ADMITTED" : "");
        // Waits for processing to end before the scope destroys the queue and coordinator.
        spin([&] { return !watched.queue->isProcessing(); }, 30000);
    }

    // CPU of the idle event loop with nothing watched, as the baseline for the two watched runs.
    const double baselineBefore = cpuSeconds();
    idle(idleSeconds * 1000);
    const double baseline = cpuSeconds() - baselineBefore;
    const double others = idleCpu(QStringLiteral("notes_%1_%2.txt"), idleSeconds);
    const double pieces = idleCpu(QStringLiteral("DJI_2024010112%1_%2.MP4"), idleSeconds);
    std::printf("idle %d s watching 10,000 files: %.3f s CPU for non-camera files, %.3f s CPU for "
                "camera pieces (resampled every poll), %.3f s CPU with nothing watched\n",
                idleSeconds, others, pieces, baseline);
    return 0;
}
