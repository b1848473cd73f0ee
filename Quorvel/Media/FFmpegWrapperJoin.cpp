/*
 * Builds and runs the lossless concat join. join() clears the cancel flag and hands off to
 * runJoin, which checks the input, probes the pieces on blockingWorkPool for the compatibility
 * guard and the telemetry stream index, writes the concat list to an exclusive temp file, makes a
 * staging folder beside the output, runs ffmpeg through runFFmpegProcess with a check for pieces
 * cut short, and publishes the staged file off the thread. Once made, the staging folder is
 * removed on every return. The static helpers build the concat list and the ffmpeg arguments and
 * check the telemetry layout.
 */
#include "Media/BlockingWorkPool.h"
#include "Media/ExclusiveTempFile.h"
#include "Media/FFmpegRunnerState.h"
#include "Media/FFmpegWrapper.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using StreamParameterGuard::GuardError;
using StreamParameterGuard::SegmentStreamInfo;

namespace {

using JoinResult = Result<Done, FFmpegWrapper::JoinError>;

JoinResult joinFailure(FFmpegWrapper::JoinError error) {
    return JoinResult(std::move(error));
}

// Widens an error of a narrower family list into the join's.
template <typename... Errors> JoinResult joinFailure(const std::variant<Errors...>& error) {
    // A RunError holding a LaunchError becomes a JoinError holding a LaunchError; every
    // alternative of the narrower variant must also be one of JoinError's.
    return std::visit([](const auto& e) { return joinFailure(e); }, error);
}

// Removes the staging folder, with whatever ffmpeg left in it, on every way out.
class StagingFolder {
public:
    explicit StagingFolder(QString path) : m_path(std::move(path)) {}
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    // Runs on every co_return after the folder is made: failure, cancel, and success after
    // publishing.
    ~StagingFolder() { OutputPublication::removeItem(m_path); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// A released wrapper counts as not cancelling.
bool isCancelling(const std::weak_ptr<FFmpegWrapper::RunnerState>& weak) {
    const auto state = weak.lock();
    return state && state->cancelling();
}

// A path shown in a message, with control characters made visible.
QString printable(const QString& path) {
    QString out;
    for (const QChar c : path) {
        // "a\nb" is shown as "a?b".
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u'?') : c;
    }
    return out;
}

// ffmpeg prints a failed read of an input as "<input>: <error>" on a line of its own.
bool readErrorOfInput(const QString& errorOutput, const QString& input) {
    // Only a match at the start of a line counts; one found mid-line is skipped and the search
    // goes on after it.
    const QString prefix = input + QStringLiteral(": ");
    qsizetype from = 0;
    while ((from = errorOutput.indexOf(prefix, from)) >= 0) {
        if (from == 0 || errorOutput.at(from - 1) == u'\n' || errorOutput.at(from - 1) == u'\r') {
            return true;
        }
        from += prefix.size();
    }
    return false;
}

QCoro::Task<JoinResult>
runJoin(std::weak_ptr<FFmpegWrapper::RunnerState> runner, std::optional<QString> ffmpeg,
        QStringList segments, QString output, std::optional<QString> creationTime,
        std::optional<QString> timecode, bool preserveTelemetry, std::optional<qint64> totalFrames,
        bool checkCompatibility, FFmpegWrapper::ProgressHandler progress,
        FFmpegWrapper::LogHandler log, FFmpegWrapper::MetricsHandler metrics) {
    using FFmpegError = FFmpegWrapper::FFmpegError;
    // Unlike the runner's log lines, these are called directly on the join's thread.
    const auto say = [&log](const QString& line) {
        if (log) {
            log(line);
        }
    };
    const auto phase = [&progress](double fraction, const QString& text) {
        if (progress) {
            progress(fraction, text);
        }
    };
    // Stop means stop: a cancel while the join prepares ends it before ffmpeg.
    const auto stoppedBeforeStart = [&runner, &say] {
        if (!isCancelling(runner)) {
            return false;
        }
        say(QStringLiteral("FFmpeg not started: the join was cancelled"));
        return true;
    };

    // No resolved ffmpeg: fails before any probe or file is made.
    if (!ffmpeg) {
        say(QStringLiteral("ERROR: FFmpeg not found!"));
        co_return joinFailure(FFmpegError::ffmpegNotFound());
    }
    const qsizetype n = segments.size();
    if (n == 0) {
        co_return joinFailure(
            FFmpegError::invalidInput(QStringLiteral("Nothing to export (no segments)")));
    }
    const QString name = QFileInfo(output).fileName();
    phase(0.0, n == 1 ? QStringLiteral("Preparing export…") : QStringLiteral("Preparing join…"));

    // One probe of every piece serves both the compatibility guard and the
    // telemetry layout; the pieces are probed side by side.
    const bool guarding = n >= 2 && checkCompatibility;
    // Stays empty unless telemetry is kept, so concatArguments then drops all data streams.
    std::optional<qint64> dataStreamIndex;
    // A single piece without telemetry skips probing altogether.
    if (guarding || preserveTelemetry) {
        if (guarding) {
            phase(0.05, QStringLiteral("Verifying segment compatibility…"));
        }
        // Futures and tasks are named before they are awaited: g++ 12 destroys
        // temporaries of a co_await expression twice.
        QFuture<Result<QList<SegmentStreamInfo>, GuardError>> probing = QtConcurrent::run(
            &blockingWorkPool(), [segments] { return StreamParameterGuard::probeEach(segments); });
        const Result<QList<SegmentStreamInfo>, GuardError> probed = co_await probing;
        if (!probed.ok()) {
            co_return joinFailure(probed.error());
        }
        if (guarding) {
            const Result<Done, GuardError> compatible =
                StreamParameterGuard::checkProbed(probed.value(), say);
            if (!compatible.ok()) {
                co_return joinFailure(compatible.error());
            }
        }
        // Checked once the probe, which can take a while, is done; a cancel arriving after this is
        // caught by registerRun inside runFFmpegProcess.
        if (stoppedBeforeStart()) {
            co_return joinFailure(FFmpegError::cancelled());
        }
        if (preserveTelemetry) {
            // File names only, for the mismatch message.
            QStringList names;
            for (const QString& path : segments) {
                names << QFileInfo(path).fileName();
            }
            const auto index = FFmpegWrapper::telemetryStreamIndex(probed.value(), names);
            if (!index.ok()) {
                co_return joinFailure(index.error());
            }
            dataStreamIndex = index.value();
        }
    }

    // Paths are checked before any file or folder is created.
    const auto contents = FFmpegWrapper::concatListContents(segments);
    if (!contents.ok()) {
        co_return joinFailure(contents.error());
    }
    auto listFile = ExclusiveTempFile::create(QStringLiteral("quorvel-concat-"),
                                              QStringLiteral(".txt"), contents.value().toUtf8());
    if (!listFile.ok()) {
        co_return joinFailure(listFile.error());
    }
    const auto stagingPath =
        OutputPublication::makeStagingDirectory(QFileInfo(output).absolutePath());
    if (!stagingPath.ok()) {
        co_return joinFailure(stagingPath.error());
    }
    const StagingFolder staging(stagingPath.value());
    // The staged file carries the output's own name.
    const QString stagedOutput = QDir(staging.path()).filePath(name);

    const QStringList arguments = FFmpegWrapper::concatArguments(
        listFile.value().path(), stagedOutput, creationTime, timecode, dataStreamIndex);
    // Joined with spaces and unquoted, for reading only.
    say(QStringLiteral("Command: ffmpeg ") + arguments.join(QLatin1Char(' ')));
    say(n == 1 ? QStringLiteral("Exporting single file → ") + name
               : QStringLiteral("Joining %1 segments → %2").arg(n).arg(name));
    phase(0.1, QStringLiteral("Starting FFmpeg…"));

    // ffmpeg treats a piece it cannot open or read as the end of its input and
    // still exits with 0, leaving a recording cut short; it then reports the
    // read error against the list file. Such a run has failed.
    const QString listPath = listFile.value().path();
    // Given as failedDespiteSuccess, so it is asked only after a clean exit, with the whole error
    // output.
    const auto cutShort = [listPath, log](const QString& errorOutput) {
        const bool failed = readErrorOfInput(errorOutput, listPath);
        if (failed && log) {
            log(QStringLiteral("ERROR: a segment could not be read to its end; the joined "
                               "output is incomplete and is not kept"));
        }
        return failed;
    };
    QCoro::Task<Result<Done, FFmpegWrapper::RunError>> running =
        runFFmpegProcess(*ffmpeg, arguments,
                         FFmpegRunHandlers{runner, totalFrames, progress, log, metrics, cutShort});
    const Result<Done, FFmpegWrapper::RunError> ran = co_await running;
    // Any run error, cancelled included, ends the join here, and the staging folder with its
    // partial output is removed.
    if (!ran.ok()) {
        co_return joinFailure(ran.error());
    }

    // Flushing a multi-gigabyte file can take a while: not on this thread.
    QFuture<Result<Done, OutputPublication::Failure>> publishing =
        QtConcurrent::run(&blockingWorkPool(), [stagedOutput, output] {
            return OutputPublication::publish(stagedOutput, output);
        });
    const Result<Done, OutputPublication::Failure> published = co_await publishing;
    if (!published.ok()) {
        co_return joinFailure(published.error());
    }
    // Reported only after the file is published.
    phase(1.0, n == 1 ? QStringLiteral("Export complete") : QStringLiteral("Join complete"));
    co_return JoinResult(Done{});
}

} // namespace

QCoro::Task<Result<Done, FFmpegWrapper::JoinError>>
FFmpegWrapper::join(QStringList segments, QString output, std::optional<QString> creationTime,
                    std::optional<QString> timecode, bool preserveTelemetry,
                    std::optional<qint64> totalFrames, bool checkCompatibility,
                    ProgressHandler progress, LogHandler logHandler,
                    MetricsHandler metricsHandler) {
    {
        // A cancel from before this join belongs to an earlier one.
        QMutexLocker locker(&m_state->cancelLock);
        // Reset under the lock that cancel() takes, so a cancel after this point is never lost.
        m_state->isCancelling = false;
    }
    // The tool path is resolved at each call; an unresolved one makes runJoin fail with
    // ffmpegNotFound.
    return runJoin(m_state, m_toolResolver.url(BundledToolResolver::Tool::ffmpeg),
                   std::move(segments), std::move(output), std::move(creationTime),
                   std::move(timecode), preserveTelemetry, totalFrames, checkCompatibility,
                   std::move(progress), std::move(logHandler), std::move(metricsHandler));
}

Result<QString, FFmpegWrapper::FFmpegError>
FFmpegWrapper::concatListContents(const QStringList& segments) {
    QString text;
    for (const QString& path : segments) {
        // A line break would end the entry early and start one of the path's
        // own choosing; a relative path would be read against the list's folder.
        const bool unsafe = std::any_of(path.cbegin(), path.cend(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7f;
        });
        if (unsafe || !QDir::isAbsolutePath(path)) {
            return FFmpegError::invalidInput(
                QStringLiteral("segment path cannot be listed for joining: ") + printable(path));
        }
        QString quoted = path;
        // A quote is closed, an escaped quote added and the quote reopened: "it's" becomes
        // it'\''s.
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        // "/a/it's.mp4" becomes the line: file '/a/it'\''s.mp4'.
        text += QStringLiteral("file '") + quoted + QStringLiteral("'\n");
    }
    return text;
}

QStringList FFmpegWrapper::concatInputArguments(const QString& listPath) {
    // "-safe 0" lets the concat demuxer accept the absolute paths the list holds.
    return {QStringLiteral("-f"),
            QStringLiteral("concat"),
            QStringLiteral("-safe"),
            QStringLiteral("0"),
            QStringLiteral("-auto_convert"),
            QStringLiteral("0"),
            QStringLiteral("-i"),
            listPath};
}

QStringList FFmpegWrapper::concatArguments(const QString& listPath, const QString& stagedOutput,
                                           const std::optional<QString>& creationTime,
                                           const std::optional<QString>& timecode,
                                           std::optional<qint64> dataStreamIndex) {
    // The joined streams are bit-identical to their sources.
    QStringList args = concatInputArguments(listPath);
    // The first video stream, and every audio stream if there are any ("?" makes audio optional).
    args << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
         << QStringLiteral("0:a?");
    if (dataStreamIndex) {
        // The data stream is picked by its index in the joined input; "-copy_unknown" keeps a
        // stream of unknown type instead of failing.
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*dataStreamIndex)
             << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-copy_unknown");
    } else {
        // The negative map removes every data stream from the output.
        args << QStringLiteral("-map") << QStringLiteral("-0:d") << QStringLiteral("-c")
             << QStringLiteral("copy");
    }
    // "+genpts" has ffmpeg generate missing timestamps; "+faststart" moves the index to the front
    // of the file.
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-movflags")
         << QStringLiteral("+faststart");
    if (creationTime) {
        args << QStringLiteral("-metadata") << QStringLiteral("creation_time=") + *creationTime;
    }
    if (timecode) {
        args << QStringLiteral("-timecode") << *timecode;
    }
    // "-y" overwrites only inside the staging folder; the final output is never replaced here.
    args << QStringLiteral("-y") << stagedOutput;
    return args;
}

Result<std::optional<qint64>, FFmpegWrapper::FFmpegError>
FFmpegWrapper::telemetryStreamIndex(const QList<SegmentStreamInfo>& streams,
                                    const QStringList& names) {
    // No probed pieces means no telemetry stream to map.
    if (streams.isEmpty()) {
        return std::optional<qint64>();
    }
    // Only whether each piece has a data stream is compared, not its index.
    const bool firstHas = streams.first().dataStreamIndex.has_value();
    for (qsizetype i = 1; i < streams.size(); ++i) {
        if (streams.at(i).dataStreamIndex.has_value() == firstHas) {
            continue;
        }
        // A third piece "c.mp4" lacking one reads "segment 3 (c.mp4) has no gpmd stream, expected
        // a gpmd stream (from segment 1)".
        const QString label =
            i < names.size() ? names.at(i) : QStringLiteral("segment %1").arg(i + 1);
        return FFmpegError::dataStreamLayoutMismatch(
            QStringLiteral("segment %1 (%2) %3, expected %4 (from segment 1)")
                .arg(i + 1)
                .arg(label,
                     firstHas ? QStringLiteral("has no gpmd stream")
                              : QStringLiteral("has a gpmd stream"),
                     firstHas ? QStringLiteral("a gpmd stream")
                              : QStringLiteral("no gpmd stream")));
    }
    // The concat demuxer takes its layout from the first piece.
    return streams.first().dataStreamIndex;
}
