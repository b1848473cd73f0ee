/*
 * Runs the join's ffmpeg through ToolRun and turns how it ended into a Result, feeding its
 * standard error to the log, progress and metrics callbacks on the way. runFFmpegProcess registers
 * a fresh stop_source in the shared RunnerState so cancel() can stop it, awaits the run,
 * unregisters it, and then sorts the end into not started, failed to start, clean exit, cancelled
 * or failed. Each standard-error chunk passes through an OutputCollector, which keeps the whole
 * output for the failure path and lets progress out at most once per 100 ms. The error texts and
 * the pure status-line parsers used by the progress path live here too.
 */
#include "Media/FFmpegWrapper.h"

#include "Media/FFmpegRunnerState.h"
#include "Media/ToolRun.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>

namespace {

// The runner's callbacks reach their owners on the main thread, posted so that
// they arrive in the order written and after the handler has moved on.
void postToMain(std::function<void()> call) {
    // Without an application object there is no event loop to queue on, so the call runs at once
    // on the current thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        call();
        return;
    }
    // Queued on the application object, so the call runs in the main thread's event loop, in
    // posting order.
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// An empty handler posts nothing at all.
void postLog(const FFmpegWrapper::LogHandler& log, const QString& line) {
    if (log) {
        postToMain([log, line] { log(line); });
    }
}

// Everything one run collects from standard error. All its handlers run on the
// thread that runs the tool, one after another, so it needs no lock of its own.
struct OutputCollector {
    // Stateful: a character split across two chunks is decoded whole.
    QStringDecoder decoder{QStringDecoder::Utf8};
    // Every decoded chunk in arrival order; joined after the run, it is the full error output
    // given to failedDespiteSuccess and to conversionFailed.
    QStringList outputParts;
    // Empty until the first emission, so the first chunk that carries a frame number always gets
    // through.
    std::optional<std::chrono::steady_clock::time_point> lastProgressUpdate;
    static constexpr std::chrono::milliseconds progressThrottleInterval{100};

    OutputCollector() { outputParts.reserve(1000); }

    // True, and the interval restarts, only when at least 100 ms have passed since the last true;
    // chunks at 0, 40 and 120 ms emit at 0 and 120.
    bool shouldEmitProgress() {
        const auto now = std::chrono::steady_clock::now();
        if (lastProgressUpdate && now - *lastProgressUpdate < progressThrottleInterval) {
            return false;
        }
        lastProgressUpdate = now;
        return true;
    }
};

using RunHandlers = FFmpegRunHandlers;

void handleStderrChunk(const QByteArray& bytes, OutputCollector& collector,
                       const RunHandlers& handlers) {
    // A chunk that ends mid-character decodes to less text, possibly none, and the rest arrives
    // with the next chunk.
    const QString text = collector.decoder.decode(bytes);
    if (text.isEmpty()) {
        return;
    }
    // The untrimmed text is kept, so the joined output reads as the tool wrote it.
    collector.outputParts.append(text);
    const QString trimmed = text.trimmed();
    // Status lines come many times a second; they feed progress, not the log.
    if (!trimmed.startsWith(QLatin1String("frame="))) {
        postLog(handlers.log, QStringLiteral("FFmpeg: ") + trimmed);
    }
    // Once the wrapper is released, log lines still go out, but no progress or metrics are parsed
    // or posted.
    if (handlers.runner.expired()) {
        return;
    }
    // The chunk is parsed as a whole, and each pattern takes only its first match in it.
    const FFmpegWrapper::FFmpegOutputMetrics parsed = FFmpegWrapper::parseMetrics(text);
    // The frame test comes first, so chunks without a frame number never use up the throttle
    // interval.
    if (!parsed.frame || !collector.shouldEmitProgress()) {
        return;
    }
    const ProgressMetrics metrics = FFmpegWrapper::progressMetrics(parsed, handlers.totalFrames);
    // The handlers and the metrics are captured by value, so the posted call needs nothing from
    // this function's frame.
    postToMain([progress = handlers.progress, metricsHandler = handlers.metrics, metrics] {
        if (progress) {
            progress(metrics.progress, metrics.phase);
        }
        if (metricsHandler) {
            metricsHandler(metrics);
        }
    });
}

// Registers the run for cancel(), unless a cancel already arrived: then the
// tool must not start at all.
bool registerRun(const std::weak_ptr<FFmpegWrapper::RunnerState>& weak,
                 const std::stop_source& run) {
    // With the wrapper gone there is nothing that could cancel, so the run goes ahead.
    const auto state = weak.lock();
    if (!state) {
        return true;
    }
    // Flag and registration are read and written under one lock, so cancel() either is seen here
    // or finds this run registered and stops it.
    QMutexLocker locker(&state->cancelLock);
    if (state->isCancelling) {
        return false;
    }
    state->currentRun = run;
    return true;
}

// Clears the registration once the run has ended, so a later cancel() has no finished run to
// signal.
void unregisterRun(const std::weak_ptr<FFmpegWrapper::RunnerState>& weak) {
    if (const auto state = weak.lock()) {
        QMutexLocker locker(&state->cancelLock);
        state->currentRun.reset();
    }
}

// A released wrapper counts as not cancelling.
bool isCancelling(const std::weak_ptr<FFmpegWrapper::RunnerState>& weak) {
    const auto state = weak.lock();
    return state && state->cancelling();
}

using RunResult = Result<Done, FFmpegWrapper::RunError>;

RunResult runFailure(FFmpegWrapper::RunError error) {
    return RunResult(std::move(error));
}

} // namespace

QCoro::Task<Result<Done, FFmpegWrapper::RunError>>
runFFmpegProcess(QString executable, QStringList arguments, FFmpegRunHandlers handlers) {
    using FFmpegError = FFmpegWrapper::FFmpegError;

    // One stop source per run; its token goes into the request and a copy into RunnerState.
    std::stop_source stop;
    if (!registerRun(handlers.runner, stop)) {
        postLog(handlers.log, QStringLiteral("FFmpeg not started: the join was cancelled"));
        // A cancel came first, so the tool is never started.
        co_return runFailure(FFmpegError::cancelled());
    }
    postLog(handlers.log, QStringLiteral("Starting process: ") + executable);

    // Standard output is never used and goes to the null device; standard
    // error is read as it comes, on the run's thread.
    auto collector = std::make_shared<OutputCollector>();
    ToolRun::Request request;
    request.program = executable;
    request.arguments = arguments;
    request.stop = stop.get_token();
    // The lambda holds the collector by shared pointer and the handlers by copy, so both live as
    // long as ToolRun keeps the callback.
    request.onStandardError = [collector, handlers](const QByteArray& chunk) {
        handleStderrChunk(chunk, *collector, handlers);
    };
    request.onStarted = [log = handlers.log](qint64 pid) {
        postLog(log, QStringLiteral("Process started with PID: %1").arg(pid));
    };
    QCoro::Task<ToolRun::Outcome> running = ToolRun::start(request);
    const ToolRun::Outcome run = co_await running;
    // Unregistered on every kind of end, before the outcome is examined.
    unregisterRun(handlers.runner);

    if (run.end == ToolRun::Outcome::End::notStarted) {
        // A cancel from another thread came between registration and the start.
        postLog(handlers.log, QStringLiteral("FFmpeg not started: the join was cancelled"));
        co_return runFailure(FFmpegError::cancelled());
    }
    if (run.end == ToolRun::Outcome::End::failedToStart) {
        postLog(handlers.log, QStringLiteral("Failed to start process: ") + run.failure);
        co_return runFailure(FFmpegWrapper::LaunchError{run.failure});
    }
    // Read only after the run, so a cancel that arrived at any point during it decides how a
    // non-zero exit is reported.
    const bool cancelling = isCancelling(handlers.runner);
    // After a signal, the signal number stands as the exit code.
    const int status = run.exitCode;
    postLog(handlers.log, QStringLiteral("FFmpeg exit code: %1%2")
                              .arg(status)
                              .arg(cancelling ? QStringLiteral(" (cancelled)") : QString()));
    const QString output = collector->outputParts.join(QString());
    // A clean exit succeeds unless failedDespiteSuccess judges the output a failure; then it falls
    // through to the log line and conversionFailed below.
    if (run.exitedWith(0)) {
        if (!handlers.failedDespiteSuccess || !handlers.failedDespiteSuccess(output)) {
            co_return RunResult(Done{});
        }
    } else if (cancelling) {
        // Only a non-zero exit during a cancel reports cancelled; a clean exit during a cancel
        // still counts as success.
        co_return runFailure(FFmpegError::cancelled());
    }
    // Reached on a non-zero exit without a cancel, or on a clean exit judged a failure.
    postLog(handlers.log, QStringLiteral("FFmpeg error output: ") + output);
    co_return runFailure(FFmpegError::conversionFailed(output));
}

QString FFmpegWrapper::FFmpegError::message() const {
    switch (kind) {
    case Kind::conversionFailed:
        return QStringLiteral("Conversion failed: ") + detail;
    case Kind::invalidInput:
        return QStringLiteral("Invalid input: ") + detail;
    case Kind::sourceIdentityChanged:
        return QStringLiteral("Source file changed before joining: ") + detail +
               QStringLiteral(". The card may have been swapped or the file replaced — re-add the "
                              "recording and try again.");
    case Kind::dataStreamLayoutMismatch:
        return QStringLiteral("Telemetry data stream layout mismatch: ") + detail;
    case Kind::ffmpegNotFound:
        return QStringLiteral(
            "FFmpeg binary not found in app bundle. Please add ffmpeg to Resources/Helpers.");
    case Kind::cancelled:
        return QStringLiteral("Conversion was cancelled");
    }
    // Only for a kind value outside the enumerators.
    return detail;
}

// The state is shared, so a run still awaiting ffmpeg keeps its weak pointer valid to test after
// the wrapper is gone.
FFmpegWrapper::FFmpegWrapper() : m_state(std::make_shared<RunnerState>()) {}

FFmpegWrapper::~FFmpegWrapper() = default;

QCoro::Task<Result<Done, FFmpegWrapper::RunError>>
FFmpegWrapper::runFFmpeg(QString executable, QStringList arguments,
                         std::optional<qint64> totalFrames, ProgressHandler progress,
                         LogHandler logHandler, MetricsHandler metricsHandler) {
    // No failedDespiteSuccess is given, so here every exit with 0 succeeds.
    return runFFmpegProcess(std::move(executable), std::move(arguments),
                            FFmpegRunHandlers{m_state,
                                              totalFrames,
                                              std::move(progress),
                                              std::move(logHandler),
                                              std::move(metricsHandler),
                                              {}});
}

void FFmpegWrapper::cancel() {
    // Setting the flag and stopping the run under the lock pairs with registerRun: a run
    // registering afterwards sees the flag and never starts.
    QMutexLocker locker(&m_state->cancelLock);
    m_state->isCancelling = true;
    // The run itself sends the signals and reaps the tool, on its own thread.
    if (m_state->currentRun) {
        m_state->currentRun->request_stop();
    }
    // Cleared, so a second cancel() does not signal the same run again; isCancelling stays set
    // until the next join() resets it.
    m_state->currentRun.reset();
}

FFmpegWrapper::FFmpegOutputMetrics FFmpegWrapper::parseMetrics(const QString& text) {
    // Compiled once and shared by every call.
    static const QRegularExpression frameRe(QStringLiteral("frame=\\s*(\\d+)"));
    static const QRegularExpression fpsRe(QStringLiteral("fps=\\s*([\\d.]+)"));
    static const QRegularExpression speedRe(QStringLiteral("speed=\\s*([\\d.]+x|N/A)"));
    static const QRegularExpression timeRe(QStringLiteral("time=\\s*([\\d:.]+)"));
    static const QRegularExpression bitrateRe(QStringLiteral("bitrate=\\s*([\\d.]+\\s*\\w+/s)"));
    static const QRegularExpression sizeRe(QStringLiteral("size=\\s*([\\d.]+\\s*\\w+)"));
    const auto value = [&text](const QRegularExpression& re) -> std::optional<QString> {
        const QRegularExpressionMatch match = re.match(text);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).trimmed();
    };

    FFmpegOutputMetrics metrics;
    if (const auto frame = value(frameRe)) {
        bool ok = false;
        // Text that does not convert leaves the frame empty, and that chunk then yields no
        // progress.
        const qint64 number = frame->toLongLong(&ok);
        if (ok) {
            metrics.frame = number;
        }
    }
    if (const auto fps = value(fpsRe)) {
        bool ok = false;
        const double number = fps->toDouble(&ok);
        if (ok) {
            metrics.fps = number;
        }
    }
    // "N/A" is matched but dropped, so speed stays empty and the fps is shown instead.
    if (const auto speed = value(speedRe); speed && *speed != QLatin1String("N/A")) {
        metrics.speed = speed;
    }
    metrics.time = value(timeRe);
    metrics.bitrate = value(bitrateRe);
    metrics.size = value(sizeRe);
    return metrics;
}

ProgressMetrics FFmpegWrapper::progressMetrics(const FFmpegOutputMetrics& metrics,
                                               std::optional<qint64> totalFrames) {
    // A missing frame counts as 0.
    const qint64 frame = metrics.frame.value_or(0);
    double fraction = 0.0;
    QString text = QStringLiteral("Frame %1").arg(frame);
    // Frame 450 of 900 gives 0.5; frame 900 of 900 is capped at 0.99. A total below 1 is treated
    // as no total.
    if (totalFrames && *totalFrames >= 1) {
        fraction = std::min(double(frame) / double(*totalFrames), 0.99);
    } else {
        // Without a usable total the bar creeps towards 0.9 and no further.
        fraction = std::min(double(frame) / 1000.0, 0.9);
    }
    // The total is shown whenever present, even when it was too small to use above, so frame 5 of
    // 0 reads "Frame 5/0".
    if (totalFrames) {
        text += QStringLiteral("/%1").arg(*totalFrames);
    }
    QStringList parts{text};
    // Frame 450 of 900 at 1.02x reads "Frame 450/900 • 1.02x"; the fps, rounded to whole frames,
    // appears only when no speed is known.
    if (metrics.speed) {
        parts << *metrics.speed;
    } else if (metrics.fps && *metrics.fps > 0) {
        parts << QString::asprintf("%.0f fps", *metrics.fps);
    }

    ProgressMetrics out;
    out.progress = fraction;
    out.phase = parts.join(QStringLiteral(" • "));
    // A single status chunk knows no clips or start time, so these stay zero and empty.
    out.currentClipIndex = 0;
    out.totalClips = 0;
    out.startTime = std::nullopt;
    out.speed = metrics.speed;
    out.fps = metrics.fps;
    out.processedTime = metrics.time;
    out.currentFrame = metrics.frame;
    out.totalFrames = totalFrames;
    return out;
}
