// How much a card scan costs beyond the ffprobe runs it cannot avoid: builds a
// card of 300 small camera videos (DJI timestamped, DJI legacy, GoPro chapters)
// with their sidecars, and prints the scan's wall time divided by the time of
// 300 plain ffprobe runs on the same files. Target: at most 1.1.

#include "Core/BundledToolResolver.h"
#include "Core/WorkerPools.h"
#include "Discovery/DJIFolderReader.h"
#include "Media/StreamParameterGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kRounds = 5;

[[noreturn]] void die(const QString& message) {
    std::fprintf(stderr, "bench_scan: %s\n", qPrintable(message));
    std::exit(1);
}

QString tool(BundledToolResolver::Tool which) {
    const auto path = BundledToolResolver().url(which);
    if (!path) {
        die(BundledToolResolver::fileName(which) + " not found");
    }
    return *path;
}

void makeClip(const QString& path, const QStringList& extra) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(tool(BundledToolResolver::Tool::ffmpeg),
                 QStringList{"-hide_banner", "-loglevel",
                             "error",        "-y",
                             "-f",           "lavfi",
                             "-i",           "testsrc=size=160x90:rate=30:duration=1",
                             "-f",           "lavfi",
                             "-i",           "sine=frequency=440:sample_rate=48000:duration=1",
                             "-c:v",         "libx264",
                             "-preset",      "ultrafast",
                             "-pix_fmt",     "yuv420p",
                             "-c:a",         "aac"} +
                     extra + QStringList{path});
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        die("ffmpeg could not make " + path + ": " + ffmpeg.readAll());
    }
}

void copy(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (!QFile::copy(from, to)) {
        die("could not copy to " + to);
    }
}

void write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        die("could not write " + path);
    }
}

// 100 timestamped DJI pieces with .SRT and .LRF companions, 100 legacy DJI
// pieces, and 10 GoPro recordings of 10 chapters each: 300 videos.
QStringList buildCard(const QString& root, const QString& scratch) {
    const QString dated = scratch + "/dated.mp4";
    const QString plain = scratch + "/plain.mov";
    makeClip(dated, {"-metadata", "creation_time=2024-03-15T14:30:00Z"});
    makeClip(plain, {});
    QStringList chapters;
    for (int chapter = 1; chapter <= 10; ++chapter) {
        const QString path = scratch + QString("/chapter%1.mp4").arg(chapter);
        makeClip(path, {"-timecode", QString("10:00:%1:00").arg(chapter - 1, 2, 10, QChar('0'))});
        chapters << path;
    }

    QStringList videos;
    const QString media = root + "/DCIM/100MEDIA/";
    for (int i = 1; i <= 100; ++i) {
        const QString stem = QString("DJI_20240315143000_%1_D").arg(i, 4, 10, QChar('0'));
        copy(dated, media + stem + ".MP4");
        write(media + stem + ".SRT", "1\n00:00:00,000 --> 00:00:00,033\n"
                                     "2024-03-15 14:30:00,000,000\n\n");
        write(media + stem + ".LRF", "proxy");
        videos << media + stem + ".MP4";
    }
    const QString legacy = root + "/DCIM/101MEDIA/";
    for (int i = 1; i <= 100; ++i) {
        const QString path = legacy + QString("DJI_%1.MOV").arg(i, 4, 10, QChar('0'));
        copy(plain, path);
        videos << path;
    }
    const QString gopro = root + "/DCIM/100GOPRO/";
    for (int recording = 1; recording <= 10; ++recording) {
        for (int chapter = 1; chapter <= 10; ++chapter) {
            const QString path = gopro + QString("GX%1%2.MP4")
                                             .arg(chapter, 2, 10, QChar('0'))
                                             .arg(recording, 4, 10, QChar('0'));
            copy(chapters[chapter - 1], path);
            videos << path;
        }
    }
    return videos;
}

// What any scan must pay at least: one ffprobe run per video, one after another.
qint64 plainProbes(const QStringList& videos) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& video : videos) {
        const auto run = StreamParameterGuard::runFFprobe(
            StreamParameterGuard::probeArguments(video), QFileInfo(video).fileName());
        if (!run.ok() || run.value().isEmpty()) {
            die("ffprobe gave nothing for " + video);
        }
    }
    return timer.nsecsElapsed();
}

qint64 scan(const QString& root, qsizetype expectedClips) {
    QElapsedTimer timer;
    timer.start();
    const DJIFolderReader::Discovery discovery = DJIFolderReader::discoverBlocking(root);
    const qint64 elapsed = timer.nsecsElapsed();
    if (!discovery.errors.isEmpty() ||
        DJIFolderReader::totalClipCount(discovery.groups) != expectedClips) {
        die(QString("the scan found %1 clips and %2 errors")
                .arg(DJIFolderReader::totalClipCount(discovery.groups))
                .arg(discovery.errors.size()));
    }
    return elapsed;
}

// The scan's own work (listing, sampling, pairing, chaining) with the tool
// runs taken out: what the ratio above pays beyond ffprobe.
qint64 scanWithoutTool(const QString& root) {
    const DJIFolderReader::ProbedMetadata canned{MediaTime{1'000'000, 1'000'000}, {}, {}};
    QElapsedTimer timer;
    timer.start();
    DJIFolderReader::discoverBlocking(root, [&](const QString&) { return canned; });
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    QTemporaryDir card;
    QTemporaryDir scratch;
    if (!card.isValid() || !scratch.isValid()) {
        die("no temporary folder");
    }
    const QStringList videos = buildCard(card.path(), scratch.path());

    // Warm the page cache and the tools once; then the best of a few rounds
    // of each, interleaved, so that machine noise hits both sides alike.
    scan(card.path(), videos.size());
    qint64 bestPlain = std::numeric_limits<qint64>::max();
    qint64 bestScan = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; ++round) {
        bestPlain = std::min(bestPlain, plainProbes(videos));
        bestScan = std::min(bestScan, scan(card.path(), videos.size()));
    }
    qint64 bestOwnWork = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; ++round) {
        bestOwnWork = std::min(bestOwnWork, scanWithoutTool(card.path()));
    }
    const double ratio = double(bestScan) / double(bestPlain);
    std::printf("scan of %lld videos: %.1f ms; %lld plain ffprobe runs: %.1f ms\n",
                static_cast<long long>(videos.size()), bestScan / 1e6,
                static_cast<long long>(videos.size()), bestPlain / 1e6);
    std::printf("the scan's own work without tool runs: %.1f ms\n", bestOwnWork / 1e6);
    std::printf("scan / plain ffprobe: %.3f (target <= 1.100)\n", ratio);
    return 0;
}
