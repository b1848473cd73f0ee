// How long the GUI thread stalls while a window would live on the queue: a
// 5 ms heartbeat timer runs on the GUI thread and the longest gap between its
// beats is the stall. Two phases: adding 2,000 jobs with one addJobs, and a run
// of one real join while 2,000 jobs are pending (held, so they stay) and the
// time remaining is asked once a second. Prints its figures; removes its data.
//
// QUORVEL_BENCH_DIR names the folder for the data (default: the system's
// temporary folder).

#include "BenchQueue.h"
#include "BenchSupport.h"
#include "Core/WorkerPools.h"
#include "Discovery/DJIFolderReader.h"
#include "Heartbeat.h"
#include "Queue/QueueManager.h"
#include "Queue/SpeedTracker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_window-load: %s\n", qPrintable(why));
    std::exit(1);
}

void spin(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Jobs of three 4 GB pieces each, with sizes and identities recorded as a scan
// records them;
// every tenth aims at the name of the one before, so the name pass has work.
QList<ConversionJob> manyJobs(const QString& out, int count, bool held) {
    QList<ConversionJob> jobs;
    for (int n = 0; n < count; ++n) {
        ConversionJob job;
        job.folderName = QStringLiteral("card");
        job.sourceFolderPathString = QStringLiteral("/media/card/DCIM/100MEDIA");
        for (int piece = 1; piece <= 3; ++piece) {
            DJIClip clip;
            clip.videoFilePath = QStringLiteral("/media/card/DCIM/100MEDIA/DJI_%1_%2.MP4")
                                     .arg(n, 5, 10, QChar('0'))
                                     .arg(piece);
            clip.stem = QFileInfo(clip.videoFilePath).completeBaseName();
            clip.index = piece;
            clip.durationValue = 600'000;
            clip.durationTimescale = 1000;
            clip.recordedFileSize = 4'000'000'000;
            job.clips.append(clip);
            // The identity the scan read, as the main window hands it on.
            job.recordSourceIdentity(
                clip.videoFilePath,
                SourceIdentity{FileIdentity{42, quint64(n) * 4 + quint64(piece)},
                               FileStabilityGate::Sample{clip.recordedFileSize.value_or(0), {}}});
        }
        const int name = n % 10 == 9 ? n - 1 : n;
        job.destinationPathString = QDir(out).filePath(QStringLiteral("flight-%1.mp4").arg(name));
        if (held) {
            job.watchAdmissionRequiresStart = true;
        }
        jobs.append(job);
    }
    return jobs;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QDir::tempPath());
    QTemporaryDir data(QDir(base).filePath(QStringLiteral("quorvel-bench-window-XXXXXX")));
    if (!data.isValid()) {
        die(QStringLiteral("cannot make a data folder in %1").arg(base));
    }
    const QDir dir(data.path());
    dir.mkpath(QStringLiteral("out"));
    const QString out = dir.filePath(QStringLiteral("out"));

    SpeedTracker tracker(dir.filePath(QStringLiteral("history")));
    const QueueManager::Services services = QuorvelBench::quietQueueServices(tracker);
    QuorvelBench::Heartbeat heartbeat;

    // Phase 1: one batch of 2,000 jobs.
    {
        QueueManager queue(dir.filePath(QStringLiteral("add")), &QueueManager::defaultWriteQueue,
                           &QueueManager::defaultPreserveUnreadableQueue, services);
        const QList<ConversionJob> jobs = manyJobs(out, 2000, false);
        spin(100);
        heartbeat.reset();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, &queue, [&] { queue.addJobs(jobs); });
        spin(20);
        const double call = double(clock.nsecsElapsed()) / 1e6;
        spin(1000); // the save lands meanwhile, off the GUI thread
        const double stall = heartbeat.longestMilliseconds();
        queue.waitForSaves();
        say(QStringLiteral(
                "addJobs(2,000): longest GUI stall %1 ms (the call's turn of the event loop %2 ms)")
                .arg(stall, 0, 'f', 1)
                .arg(call, 0, 'f', 1));
    }

    // Phase 2: one real join with 2,000 jobs pending behind it.
    say(QStringLiteral("making a recording in %1").arg(data.path()));
    if (QuorvelBench::makeRecording(data.path(), 1).isEmpty()) {
        die(QStringLiteral("cannot make the recording"));
    }
    const QList<RecordGroup> groups =
        DJIFolderReader::discoverBlocking(dir.filePath(QStringLiteral("card"))).groups;
    if (groups.isEmpty()) {
        die(QStringLiteral("the recording did not scan"));
    }
    ConversionJob real;
    real.folderName = QStringLiteral("card");
    // Pieces this small do not chain by size: the job joins them all in name order.
    for (const RecordGroup& group : groups) {
        real.clips.append(group.clips);
    }
    std::sort(real.clips.begin(), real.clips.end(),
              [](const DJIClip& a, const DJIClip& b) { return a.videoFilePath < b.videoFilePath; });
    real.sourceFolderPathString = dir.filePath(QStringLiteral("card"));
    real.destinationPathString = QDir(out).filePath(QStringLiteral("real.mp4"));
    QueueManager queue(dir.filePath(QStringLiteral("run")), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, services);
    queue.addJob(real);
    queue.addJobs(manyJobs(out, 2000, true));
    queue.waitForSaves();
    spin(100);

    int asked = 0;
    double longestAsk = 0.0;
    QTimer remaining;
    remaining.setInterval(1000);
    QObject::connect(&remaining, &QTimer::timeout, [&] {
        QElapsedTimer clock;
        clock.start();
        queue.estimatedQueueTimeRemaining(QDateTime::currentDateTimeUtc());
        longestAsk = std::max(longestAsk, double(clock.nsecsElapsed()) / 1e6);
        ++asked;
    });
    heartbeat.reset();
    QElapsedTimer runClock;
    runClock.start();
    remaining.start();
    queue.startProcessing(true);
    spin(50);
    while (queue.isProcessing()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    remaining.stop();
    const double stall = heartbeat.longestMilliseconds();
    const bool joined = queue.jobs().first().status.type() == JobStatus::Type::completed;
    say(QStringLiteral("one real join (%1, %2 s) with 2,000 pending, time remaining asked %3 "
                       "times (longest %4 ms): longest GUI stall %5 ms")
            .arg(joined ? QStringLiteral("completed") : QStringLiteral("NOT completed"))
            .arg(double(runClock.nsecsElapsed()) / 1e9, 0, 'f', 1)
            .arg(asked)
            .arg(longestAsk, 0, 'f', 2)
            .arg(stall, 0, 'f', 1));
    queue.waitForSaves();
    tracker.waitForSaves();
    return joined ? 0 : 1;
}
