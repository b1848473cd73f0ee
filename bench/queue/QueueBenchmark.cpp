// One 1 GiB recording through the job queue, with the wall time of each phase
// (join, fast verification, telemetry stitching, the whole job) beside a bare
// ffmpeg concat join of the same pieces. Prints its figures; removes its data.
//
// QUORVEL_BENCH_DIR names the folder for the data (default: the system's
// temporary folder); QUORVEL_BENCH_QUEUE_MIB the recording's size (default 1024).

#include "BenchSupport.h"
#include "Core/WorkerPools.h"
#include "Media/FFmpegWrapper.h"
#include "Media/StreamParameterGuard.h"
#include "Queue/QueueManager.h"
#include "Queue/SpeedTracker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>

namespace {

// The bare join runs this fixed binary path directly; the queue's own run finds ffmpeg through its
// services.
const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_queue: %s\n", qPrintable(why));
    std::exit(1);
}

// One telemetry cue per frame, as the drones write them.
QByteArray sidecar(int seconds, int first) {
    // Builds seconds × 30 cues at 30 frames per second; each cue's start and end are whole
    // milliseconds by integer division, so frame 0 spans 0 to 33, frame 1 spans 33 to 66 and frame
    // 2 spans 66 to 100.
    QByteArray text;
    for (int frame = 0; frame < seconds * 30; ++frame) {
        const int start = frame * 1000 / 30;
        const int end = (frame + 1) * 1000 / 30;
        // Formats milliseconds as 00:MM:SS,mmm; for example, 61234 becomes 00:01:01,234.
        auto stamp = [](int ms) {
            return QStringLiteral("00:%1:%2,%3")
                .arg(ms / 60000, 2, 10, QChar('0'))
                .arg(ms / 1000 % 60, 2, 10, QChar('0'))
                .arg(ms % 1000, 3, 10, QChar('0'));
        };
        // The wall-clock line continues across pieces because `first` is the piece's offset in
        // seconds. With first = 90 and start = 500, minute = 30 + 90 / 60 = 31, second = 90 % 60 =
        // 30 and the fraction is 500.
        text += QStringLiteral("%1\n%2 --> %3\n<font>FrameCnt: %1, DiffTime: 33ms\n"
                               "2024-03-15 14:%4:%5.%6\n[iso: 100] [latitude: 46.5]</font>\n\n")
                    .arg(frame + 1)
                    .arg(stamp(start), stamp(end))
                    .arg(30 + (first + start / 1000) / 60, 2, 10, QChar('0'))
                    .arg((first + start / 1000) % 60, 2, 10, QChar('0'))
                    .arg(start % 1000, 3, 10, QChar('0'))
                    .toUtf8();
    }
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    // The MiB count is shifted left by 20 to give bytes, so 512 gives 536,870,912. An unset, zero,
    // negative or unparsable value falls back to 1 GiB, because qEnvironmentVariableIntValue
    // yields 0 when parsing fails.
    const qint64 targetBytes = qEnvironmentVariableIntValue("QUORVEL_BENCH_QUEUE_MIB") > 0
                                   ? qint64(qEnvironmentVariableIntValue("QUORVEL_BENCH_QUEUE_MIB"))
                                         << 20
                                   : qint64(1) << 30;
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QDir::tempPath());
    QTemporaryDir data(QDir(base).filePath(QStringLiteral("quorvel-bench-queue-XXXXXX")));
    if (!data.isValid()) {
        die(QStringLiteral("cannot make a data folder in %1").arg(base));
    }
    const QDir dir(data.path());
    // "out" receives the job's joined file; "bare" holds the hand-made concat list and the bare
    // join's output.
    dir.mkpath(QStringLiteral("out"));
    dir.mkpath(QStringLiteral("bare"));

    // Join-compatible camera pieces with sound, each with its telemetry sidecar.
    say(QStringLiteral("making pieces in %1").arg(data.path()));
    const QStringList videos = QuorvelBench::makeRecording(data.path(), targetBytes);
    if (videos.isEmpty()) {
        die(QStringLiteral("cannot make the recording"));
    }
    // Only the first piece is probed; every clip below is given its stream info and duration.
    const auto info = StreamParameterGuard::probe(videos.first());
    const auto duration = FFmpegWrapper::probeDurationMilliseconds(videos.first());
    if (!info.ok() || !duration.ok()) {
        die(QStringLiteral("cannot probe a piece"));
    }
    // Truncates to whole seconds, so a 2,999 ms piece gets sidecars covering 2 s and the next
    // piece's clock starts 2 s later.
    const int pieceSeconds = int(duration.value() / 1000);
    ConversionJob job;
    job.folderName = QStringLiteral("bench");
    job.sourceFolderPathString = dir.filePath(QStringLiteral("card"));
    job.destinationPathString = dir.filePath(QStringLiteral("out/bench.mp4"));
    QByteArray list;
    qint64 recordingBytes = 0;
    for (qsizetype n = 0; n < videos.size(); ++n) {
        const QString& video = videos.at(n);
        const QFileInfo file(video);
        // The sidecar sits beside its video with the same base name and an .SRT suffix.
        const QString srt = file.dir().filePath(file.completeBaseName() + QStringLiteral(".SRT"));
        QFile sidecarFile(srt);
        if (!sidecarFile.open(QIODevice::WriteOnly) ||
            sidecarFile.write(sidecar(pieceSeconds, int(n) * pieceSeconds)) < 0) {
            die(QStringLiteral("cannot write a sidecar"));
        }
        DJIClip clip;
        clip.videoFilePath = video;
        clip.srtFilePath = srt;
        clip.stem = file.completeBaseName();
        // Clip indices are 1-based, in the order the recording's pieces were returned.
        clip.index = n + 1;
        clip.durationValue = duration.value();
        clip.durationTimescale = 1000;
        clip.streamInfo = info.value();
        job.clips.append(clip);
        // Each line uses the concat demuxer's file 'path' form with absolute paths, which is why
        // the bare command passes -safe 0.
        list += "file '" + video.toUtf8() + "'\n";
        recordingBytes += file.size();
    }
    say(QStringLiteral("recording: %1 pieces, %2 MiB")
            .arg(job.clips.size())
            .arg(recordingBytes >> 20));

    // The bare join first, so both runs meet the pieces in the same page cache.
    const QString listFile = dir.filePath(QStringLiteral("bare/list.txt"));
    QFile listOut(listFile);
    if (!listOut.open(QIODevice::WriteOnly) || listOut.write(list) < 0) {
        die(QStringLiteral("cannot write the concat list"));
    }
    // Closing the list flushes it before ffmpeg reads it.
    listOut.close();
    QElapsedTimer bareClock;
    bareClock.start();
    // Copies every stream (-map 0) without re-encoding and overwrites any earlier output (-y);
    // only this call is timed.
    if (!QuorvelBench::run(kFfmpeg, {"-v", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                                     listFile, "-map", "0", "-c", "copy",
                                     dir.filePath(QStringLiteral("bare/joined.mp4"))})) {
        die(QStringLiteral("the bare join failed"));
    }
    const double bare = double(bareClock.nsecsElapsed()) / 1e9;
    // Removes the bare output so that it does not share the disk with the queue's run.
    QFile::remove(dir.filePath(QStringLiteral("bare/joined.mp4")));

    QueueManager::Services services = QueueManager::defaultServices();
    SpeedTracker tracker(dir.filePath(QStringLiteral("history")));
    services.speedTracker = &tracker;
    // A no-op log keeps diagnostics out of the printed figures.
    services.diagnosticLog = [](const QString&) {
    };
    QueueManager queue(dir.filePath(QStringLiteral("state")), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, services);
    queue.addJob(job);

    // Phase boundaries, read from the job's state and the console as they happen.
    QElapsedTimer clock;
    QHash<QString, double> at;
    // Only the first sighting of a phase is recorded, so later signals for the same state never
    // move its time.
    auto mark = [&](const QString& name) {
        if (!at.contains(name)) {
            at.insert(name, double(clock.nsecsElapsed()) / 1e9);
        }
    };
    // The queue holds just this one job, so the first entry is it: becoming active opens the join
    // span and isFinishing closes it.
    QObject::connect(&queue, &QueueManager::jobsChanged, &queue, [&] {
        const ConversionJob& listed = queue.jobs().first();
        if (listed.status.type() == JobStatus::Type::active) {
            mark(QStringLiteral("join"));
        }
        if (listed.isFinishing) {
            mark(QStringLiteral("joined"));
        }
    });
    QObject::connect(&queue, &QueueManager::consoleChanged, &queue, [&] {
        // Console lines carry a bracketed prefix ending in "] ". If that prefix is absent, indexOf
        // returns -1 and mid(1) keeps all but the first character.
        const QString line = queue.consoleLines().last();
        const QString message = line.mid(line.indexOf(QStringLiteral("] ")) + 2);
        if (message.startsWith(QStringLiteral("Stitching telemetry"))) {
            mark(QStringLiteral("stitch"));
        } else if (message.startsWith(QStringLiteral("SRT sidecar written")) ||
                   message.startsWith(QStringLiteral("SRT stitch skipped"))) {
            mark(QStringLiteral("stitched"));
        } else if (message.startsWith(QStringLiteral("--- Auto-verify (fast)"))) {
            mark(QStringLiteral("verify"));
        } else if (at.contains(QStringLiteral("verify")) &&
                   (message.startsWith(QStringLiteral("✓ ")) ||
                    message.startsWith(QStringLiteral("⚠ ")) ||
                    message.startsWith(QStringLiteral("✗ ")))) {
            mark(QStringLiteral("verified"));
        }
    });
    // The clock starts just before the run, so every mark is measured from the run's start.
    clock.start();
    // waitFor runs the event loop until the task ends, which is what lets the jobsChanged and
    // consoleChanged handlers fire and mark phases meanwhile.
    QCoro::waitFor(queue.processQueue());
    const double total = double(clock.nsecsElapsed()) / 1e9;

    const ConversionJob& done = queue.jobs().first();
    if (done.status.type() != JobStatus::Type::completed) {
        die(QStringLiteral("the job did not complete: ") + done.status.message());
    }
    // A phase that was never seen reads as 0 from at.value. The span then becomes the other mark's
    // time, negated or bare.
    auto span = [&](const char* from, const char* to) {
        return at.value(QLatin1String(to)) - at.value(QLatin1String(from));
    };
    say(QStringLiteral("join (queue, with stamping and publication): %1 s")
            .arg(span("join", "joined"), 0, 'f', 2));
    say(QStringLiteral("join (bare ffmpeg concat, stream copy):      %1 s").arg(bare, 0, 'f', 2));
    say(QStringLiteral("telemetry stitching:                         %1 s")
            .arg(span("stitch", "stitched"), 0, 'f', 2));
    say(QStringLiteral("fast verification:                           %1 s")
            .arg(span("verify", "verified"), 0, 'f', 2));
    say(QStringLiteral("whole job (run start to run end):            %1 s").arg(total, 0, 'f', 2));
    say(QStringLiteral("verification: ") + done.sourceTargetResult->summary());
    // Compares the whole job, not just its join, with the bare stream-copy join of the same
    // pieces.
    say(QStringLiteral("whole job / bare join: %1   (target: at most 2.0)")
            .arg(total / bare, 0, 'f', 2));
    return 0;
}
