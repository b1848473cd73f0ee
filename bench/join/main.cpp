// Times one lossless join of a recording of at least 1 GiB three ways: through
// FFmpegWrapper (probe, guard, list, staging, ffmpeg, flush and publication),
// as the bare ffmpeg command, and as a plain cp of the same bytes. Prints the
// figures; never fails a build. Its data lives in a temporary folder that is
// removed at the end.
#include "Core/WorkerPools.h"
#include "Media/ErrorMessage.h"
#include "Media/ExclusiveTempFile.h"
#include "Media/FFmpegWrapper.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr qint64 minimumBytes = qint64(1) << 30;

using QuorvelBench::finish;
using QuorvelBench::run;
using QuorvelBench::seconds;

int fail(const char* what) {
    std::fprintf(stderr, "bench_join: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("quorvel-bench-join-XXXXXX")));
    if (!dir.isValid()) {
        return fail("no temporary folder");
    }

    std::printf("generating the clip...\n");
    const QStringList pieces = QuorvelBench::makeRecording(dir.path(), minimumBytes);
    if (pieces.isEmpty()) {
        return fail("could not make the recording");
    }
    const qint64 count = pieces.size();
    const qint64 clipBytes = QFileInfo(pieces.first()).size();
    const qint64 total = clipBytes * count;
    std::printf("recording: %lld pieces, %.2f GiB\n", count, double(total) / double(minimumBytes));
    // Warm the page cache so that each way reads the pieces alike.
    run(QStringLiteral("/bin/sh"), QStringList{"-c", "cat \"$@\" > /dev/null", "sh"} + pieces);

    const auto contents = FFmpegWrapper::concatListContents(pieces);
    auto list = ExclusiveTempFile::create(QStringLiteral("quorvel-concat-"), QStringLiteral(".txt"),
                                          contents.value().toUtf8());
    if (!list.ok()) {
        return fail("could not write the list");
    }
    FFmpegWrapper wrapper;
    const QString joined = dir.filePath(QStringLiteral("joined.MP4"));
    const QString byHand = dir.filePath(QStringLiteral("by-hand.MP4"));
    const QString copied = dir.filePath(QStringLiteral("copied"));

    // Three rounds, the ways interleaved, each started with nothing left to
    // write back, so that no way pays for another's dirty pages; medians count.
    constexpr int rounds = 3;
    QList<double> times[4];
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(joined);
        QFile::remove(byHand);
        QDir(copied).removeRecursively();
        QDir(dir.path()).mkdir(QStringLiteral("copied"));

        // (a) the whole join as the queue runs it.
        run(QStringLiteral("/bin/sync"), {});
        QElapsedTimer clock;
        clock.start();
        const auto result = finish(wrapper.join(pieces, joined, std::nullopt, std::nullopt, false,
                                                std::nullopt, true, {}, {}));
        times[0] << seconds(clock);
        if (!result.ok()) {
            std::fprintf(stderr, "join failed: %s\n", qPrintable(errorMessage(result.error())));
            return 1;
        }

        // (b) the same command by hand, with its own list file.
        run(QStringLiteral("/bin/sync"), {});
        clock.restart();
        const bool handOk =
            run(ffmpeg, FFmpegWrapper::concatArguments(list.value().path(), byHand, std::nullopt,
                                                       std::nullopt, std::nullopt));
        times[1] << seconds(clock);
        if (!handOk) {
            return fail("the bare command failed");
        }
        // The join flushes its output to disk before publishing it; the bare
        // command followed by the same flush shows what that durability costs.
        run(QStringLiteral("/bin/sync"), {byHand});
        times[3] << seconds(clock);

        // (c) cp of the same bytes into the same folder.
        run(QStringLiteral("/bin/sync"), {});
        clock.restart();
        const bool copyOk = run(QStringLiteral("/bin/cp"), pieces + QStringList{copied});
        times[2] << seconds(clock);
        if (!copyOk) {
            return fail("cp failed");
        }
        std::printf("round %d: a %.3f s, b %.3f s, b+flush %.3f s, c %.3f s\n", round + 1,
                    times[0].last(), times[1].last(), times[3].last(), times[2].last());
    }
    for (QList<double>& list : times) {
        std::sort(list.begin(), list.end());
    }
    const double a = times[0].at(rounds / 2);
    const double b = times[1].at(rounds / 2);
    const double c = times[2].at(rounds / 2);
    const double bFlushed = times[3].at(rounds / 2);

    std::printf("medians of %d rounds:\n", rounds);
    std::printf("(a) FFmpegWrapper join: %8.3f s\n", a);
    std::printf("(b) bare ffmpeg command: %7.3f s\n", b);
    std::printf("(b') bare command + flush: %5.3f s\n", bFlushed);
    std::printf("(c) cp of the same bytes: %6.3f s\n", c);
    std::printf("a/b = %.3f\n", a / b);
    std::printf("a/b' = %.3f   (the join flushes its output; target: at most 1.05)\n",
                a / bFlushed);
    std::printf("a/c = %.3f\n", a / c);
    return 0;
}
