// What verification costs on a 1 GiB join: the fast tier and the byte-exact
// tier through SourceTargetVerifier, each against one plain read of the pieces
// and the output ("passes") and against the bare ffmpeg join of the same
// pieces. Prints its figures; removes its data.
//
// QUORVEL_BENCH_DIR names the folder for the data (default: the system's
// temporary folder); QUORVEL_BENCH_VERIFY_MIB the join's size (default 1024).

#include "Core/WorkerPools.h"
#include "Media/FFmpegWrapper.h"
#include "Media/SourceTargetVerifier.h"
#include "Media/StreamParameterGuard.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_verify: %s\n", qPrintable(why));
    std::exit(1);
}

double timed(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return QuorvelBench::seconds(clock);
}

// One plain sequential read of every file, the unit that "passes" count in.
void readAll(const QStringList& files) {
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            die(QStringLiteral("cannot read %1").arg(path));
        }
        while (file.read(buffer.data(), buffer.size()) > 0) {
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;

    const qint64 targetBytes =
        qEnvironmentVariableIntValue("QUORVEL_BENCH_VERIFY_MIB") > 0
            ? qint64(qEnvironmentVariableIntValue("QUORVEL_BENCH_VERIFY_MIB")) << 20
            : qint64(1) << 30;
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QDir::tempPath());
    QTemporaryDir data(QDir(base).filePath(QStringLiteral("quorvel-bench-verify-XXXXXX")));
    if (!data.isValid()) {
        die(QStringLiteral("cannot make a data folder in %1").arg(base));
    }
    QDir dir(data.path());

    say(QStringLiteral("making the recording in %1").arg(data.path()));
    const QStringList pieces = QuorvelBench::makeRecording(data.path(), targetBytes);
    if (pieces.isEmpty()) {
        die(QStringLiteral("ffmpeg could not make the recording"));
    }
    const QString output = dir.filePath(QStringLiteral("out/joined.MP4"));
    dir.mkpath(QStringLiteral("out"));
    FFmpegWrapper ffmpeg;
    if (!QuorvelBench::finish(ffmpeg.join(pieces, output, std::nullopt, std::nullopt, false,
                                          std::nullopt, true, {}, {}))
             .ok()) {
        die(QStringLiteral("the join failed"));
    }
    const qint64 joinedBytes = QFileInfo(output).size();
    say(QStringLiteral("join: %1 pieces, %2 MiB").arg(pieces.size()).arg(joinedBytes >> 20));

    SourceTargetVerifier::SourceTargetInput input;
    input.sourceSegments = pieces;
    input.outputURL = output;
    input.hasAudio = true;
    for (const QString& piece : pieces) {
        input.sourceParams.push_back(StreamParameterGuard::probe(piece).value());
    }

    QStringList everything = pieces;
    everything << output;
    readAll(everything); // the same warm page cache for every figure below
    const double plain = timed([&] { readAll(everything); });
    say(QStringLiteral("plain read of pieces and output: %1 s").arg(plain, 0, 'f', 2));

    // The bare join of the same pieces, as typed at a prompt, into a scratch file.
    const QString list = dir.filePath(QStringLiteral("typed-list.txt"));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly) ||
        listFile.write(FFmpegWrapper::concatListContents(pieces).value().toUtf8()) < 0) {
        die(QStringLiteral("cannot write the list"));
    }
    listFile.close();
    const QString bareOutput = dir.filePath(QStringLiteral("out/bare.MP4"));
    const auto bareJoin = [&] {
        QFile::remove(bareOutput);
        if (!QuorvelBench::run(kFfmpeg,
                               FFmpegWrapper::concatArguments(list, bareOutput, std::nullopt,
                                                              std::nullopt, std::nullopt))) {
            die(QStringLiteral("the bare join failed"));
        }
    };

    // Each figure is the best of two rounds, run in alternating order, so that
    // neither side always meets the colder cache or a busier machine.
    SourceTargetVerifier verifier;
    QList<VerificationCheck> fastChecks;
    SourceTargetResult thorough;
    double fast = 1e9, exact = 1e9, bare = 1e9;
    for (int round = 0; round < 2; ++round) {
        const auto tier = [&] {
            fast = std::min(fast, timed([&] {
                                fastChecks = QuorvelBench::finish(verifier.runFastChecks(input));
                            }));
            exact = std::min(
                exact, timed([&] { thorough = QuorvelBench::finish(verifier.verify(input)); }));
        };
        const auto typed = [&] {
            bare = std::min(bare, timed(bareJoin));
        };
        if (round == 0) {
            tier();
            typed();
        } else {
            typed();
            tier();
        }
    }
    QFile::remove(bareOutput);

    SourceTargetResult fastRun;
    fastRun.checks = fastChecks;
    say(QStringLiteral("bare ffmpeg join: %1 s").arg(bare, 0, 'f', 2));
    say(QStringLiteral("fast tier: %1 s (%2)").arg(fast, 0, 'f', 2).arg(fastRun.summary()));
    say(QStringLiteral("byte-exact tier: %1 s (%2)").arg(exact, 0, 'f', 2).arg(thorough.summary()));
    say(QStringLiteral("fast tier / plain read (passes): %1   (target: at most 2.5)")
            .arg(fast / plain, 0, 'f', 2));
    say(QStringLiteral("fast tier / bare join:           %1   (target: at most 0.6)")
            .arg(fast / bare, 0, 'f', 2));
    say(QStringLiteral("byte-exact tier passes:          %1   (target: at most 14)")
            .arg(exact / plain, 0, 'f', 2));
    return 0;
}
