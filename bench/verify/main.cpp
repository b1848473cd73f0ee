// What verification costs on a 1 GiB join: the fast tier and the byte-exact
// tier through SourceTargetVerifier, each beside the same ffprobe / ffmpeg
// commands run by hand one after another, and each against one plain read of
// the pieces and the output. Prints its figures; removes its data.
//
// QUORVEL_BENCH_DIR names the folder for the data (default: the system's
// temporary folder); QUORVEL_BENCH_VERIFY_MIB the join's size (default 1024).

#include "Media/FFmpegWrapper.h"
#include "Media/SourceTargetVerifier.h"
#include "Media/StreamParameterGuard.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");
const QString kFfprobe = QStringLiteral("/usr/bin/ffprobe");

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_verify: %s\n", qPrintable(why));
    std::exit(1);
}

// One command as typed at a prompt: output into a file, errors to the null device.
void runByHand(const QString& program, const QStringList& arguments, const QString& outputFile) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(outputFile);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        die(QStringLiteral("%1 did not run").arg(program));
    }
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

// The fast tier's commands for a recording with video and audio, in the
// verifier's order.
QList<QPair<QString, QStringList>> fastCommands(const QStringList& pieces, const QString& output) {
    using V = SourceTargetVerifier;
    QList<QPair<QString, QStringList>> commands;
    commands.append({kFfprobe, V::countPacketsArguments(QStringLiteral("v:0"), output)});
    commands.append({kFfprobe, StreamParameterGuard::probeArguments(output)});
    for (const QString& stream : {QStringLiteral("v:0"), QStringLiteral("a:0")}) {
        commands.append({kFfprobe, V::countPacketsArguments(stream, output)});
        for (const QString& piece : pieces) {
            commands.append({kFfprobe, V::countPacketsArguments(stream, piece)});
        }
        commands.append({kFfprobe, V::sumPacketBytesArguments(stream, output)});
        for (const QString& piece : pieces) {
            commands.append({kFfprobe, V::sumPacketBytesArguments(stream, piece)});
        }
    }
    const auto format = [](const QString& file) {
        return QStringList{"-v", "quiet", "-print_format", "json", "-show_format", file};
    };
    commands.append({kFfprobe, format(output)});
    for (const QString& piece : pieces) {
        commands.append({kFfprobe, format(piece)});
    }
    commands.append({kFfprobe, format(output)});
    commands.append({kFfprobe, V::streamDurationArguments(QStringLiteral("a:0"), output)});
    return commands;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);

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

    SourceTargetVerifier verifier;
    const QString scratch = dir.filePath(QStringLiteral("typed-output.txt"));
    const auto fastByHand = [&] {
        for (const auto& [program, arguments] : fastCommands(pieces, output)) {
            runByHand(program, arguments, scratch);
        }
    };
    const QString list = dir.filePath(QStringLiteral("typed-list.txt"));
    const auto hashByHand = [&] {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(FFmpegWrapper::concatListContents(pieces).value().toUtf8()) < 0) {
            die(QStringLiteral("cannot write the list"));
        }
        file.close();
        runByHand(kFfprobe, StreamParameterGuard::probeArguments(output), scratch);
        const auto maps = SourceTargetVerifier::hashMapArguments(true, std::nullopt, std::nullopt);
        runByHand(kFfmpeg, SourceTargetVerifier::sourceHashArguments(list, maps.source), scratch);
        runByHand(kFfmpeg, SourceTargetVerifier::outputHashArguments(output, maps.output), scratch);
    };

    // Each figure is the best of two rounds, run in alternating order, so that
    // neither side always meets the colder cache or a busier machine.
    QList<VerificationCheck> fastChecks;
    SourceTargetResult thorough;
    double fast = 1e9, fastTyped = 1e9, exact = 1e9, exactTyped = 1e9;
    for (int round = 0; round < 2; ++round) {
        const auto tier = [&] {
            fast = std::min(fast, timed([&] {
                                fastChecks = QuorvelBench::finish(verifier.runFastChecks(input));
                            }));
            exact = std::min(
                exact, timed([&] { thorough = QuorvelBench::finish(verifier.verify(input)); }));
        };
        const auto typed = [&] {
            fastTyped = std::min(fastTyped, timed(fastByHand));
            exactTyped = std::min(exactTyped, timed([&] {
                                      fastByHand();
                                      hashByHand();
                                  }));
        };
        if (round == 0) {
            tier();
            typed();
        } else {
            typed();
            tier();
        }
    }

    SourceTargetResult fastRun;
    fastRun.checks = fastChecks;
    say(QStringLiteral("fast tier: %1 s (%2), by hand %3 s, ratio %4, passes %5")
            .arg(fast, 0, 'f', 2)
            .arg(fastRun.summary())
            .arg(fastTyped, 0, 'f', 2)
            .arg(fast / fastTyped, 0, 'f', 3)
            .arg(fast / plain, 0, 'f', 2));
    say(QStringLiteral("byte-exact tier: %1 s (%2), by hand %3 s, ratio %4, passes %5")
            .arg(exact, 0, 'f', 2)
            .arg(thorough.summary())
            .arg(exactTyped, 0, 'f', 2)
            .arg(exact / exactTyped, 0, 'f', 3)
            .arg(exact / plain, 0, 'f', 2));
    say(QStringLiteral("target: ratio at most 1.05"));
    return 0;
}
