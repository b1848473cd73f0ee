#pragma once

#include "Core/BundledToolResolver.h"
#include "Core/ProgressMetrics.h"
#include "Core/Result.h"
#include "Core/SegmentStreamInfo.h"
#include "Media/OutputPublication.h"
#include "Media/PosixError.h"
#include "Media/StreamParameterGuard.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

// Runs ffmpeg: the lossless concat join with progress, metrics, log lines and
// cancellation, and single-frame grabs. One object serves one join at a time;
// cancel() reaches the join's ffmpeg from any thread. Frame grabs run their own
// processes, any number at once, and are never touched by cancel().
//
// Coroutines run on the calling thread, which must run a Qt event loop (the GUI
// thread in the application); blocking probes and disk flushes are moved to
// blockingWorkPool(). The runner's progress, metrics and log callbacks are
// posted to the main thread; the join's own phase texts and log lines are
// called on the join's thread. Callers must accept both.
class FFmpegWrapper {
public:
    struct FFmpegError {
        enum class Kind {
            conversionFailed,
            invalidInput,
            sourceIdentityChanged,
            dataStreamLayoutMismatch,
            ffmpegNotFound,
            cancelled
        };
        Kind kind = Kind::conversionFailed;
        QString detail;

        static FFmpegError conversionFailed(QString text) { return {Kind::conversionFailed, text}; }
        static FFmpegError invalidInput(QString text) { return {Kind::invalidInput, text}; }
        static FFmpegError sourceIdentityChanged(QString text) {
            return {Kind::sourceIdentityChanged, text};
        }
        static FFmpegError dataStreamLayoutMismatch(QString text) {
            return {Kind::dataStreamLayoutMismatch, text};
        }
        static FFmpegError ffmpegNotFound() { return {Kind::ffmpegNotFound, {}}; }
        static FFmpegError cancelled() { return {Kind::cancelled, {}}; }

        QString message() const;
        bool operator==(const FFmpegError&) const = default;
    };

    // The tool could not be started at all; the text is the system's own.
    struct LaunchError {
        QString description;
        QString message() const { return description; }
        bool operator==(const LaunchError&) const = default;
    };

    // The values of one chunk of ffmpeg's status output.
    struct FFmpegOutputMetrics {
        std::optional<qint64> frame;
        std::optional<double> fps;
        std::optional<QString> speed; // "1.02x"
        std::optional<QString> time;  // "00:01:02.50"
        std::optional<QString> bitrate;
        std::optional<QString> size;
        bool operator==(const FFmpegOutputMetrics&) const = default;
    };

    using ProgressHandler = std::function<void(double fraction, const QString& text)>;
    using LogHandler = std::function<void(const QString& line)>;
    using MetricsHandler = std::function<void(const ProgressMetrics& metrics)>;

    using RunError = std::variant<FFmpegError, LaunchError>;
    using JoinError = std::variant<FFmpegError, StreamParameterGuard::GuardError,
                                   OutputPublication::Conflict, PosixError, LaunchError>;

    FFmpegWrapper();
    ~FFmpegWrapper();
    FFmpegWrapper(const FFmpegWrapper&) = delete;
    FFmpegWrapper& operator=(const FFmpegWrapper&) = delete;

    // Runs ffmpeg with the arguments as they stand (no shell) until it ends.
    // Fails with cancelled after cancel(), with conversionFailed carrying all of
    // the tool's error output on a non-zero exit, or with LaunchError.
    QCoro::Task<Result<Done, RunError>> runFFmpeg(QString executable, QStringList arguments,
                                                  std::optional<qint64> totalFrames,
                                                  ProgressHandler progress, LogHandler logHandler,
                                                  MetricsHandler metricsHandler = {});

    // Stops the running join: its ffmpeg is terminated, or, while the join still
    // prepares, never started. Any thread, any time; never fails.
    void cancel();

    // Joins the pieces, in playing order, into `output` by stream copy: staged in
    // a hidden folder beside the output and published without replacing a file.
    // Leaves nothing behind but the published output.
    QCoro::Task<Result<Done, JoinError>>
    join(QStringList segments, QString output, std::optional<QString> creationTime,
         std::optional<QString> timecode, bool preserveTelemetry, std::optional<qint64> totalFrames,
         bool checkCompatibility, ProgressHandler progress, LogHandler logHandler,
         MetricsHandler metricsHandler = {});

    // One frame as an image, scaled to the width; a null image on any problem
    // or once `stop` is requested (the tool is then stopped and awaited).
    QCoro::Task<QImage> extractFrame(QString file, double atSeconds, qint64 maxWidth,
                                     std::stop_token stop = {});

    // Pure helpers, shared with the verifier and exposed for tests.
    static FFmpegOutputMetrics parseMetrics(const QString& text);
    // The progress fraction, text and metrics of one status chunk with a frame number.
    static ProgressMetrics progressMetrics(const FFmpegOutputMetrics& metrics,
                                           std::optional<qint64> totalFrames);
    // The concat demuxer's list; refuses a path that is not absolute or holds a
    // control character, since either could change what the list says.
    static Result<QString, FFmpegError> concatListContents(const QStringList& segments);
    // Reads the list's pieces as stored: "-auto_convert 0" keeps the concat
    // demuxer from rewriting their H.264 packets.
    static QStringList concatInputArguments(const QString& listPath);
    static QStringList concatArguments(const QString& listPath, const QString& stagedOutput,
                                       const std::optional<QString>& creationTime,
                                       const std::optional<QString>& timecode,
                                       std::optional<qint64> dataStreamIndex);
    static Result<std::optional<qint64>, FFmpegError>
    telemetryStreamIndex(const QList<StreamParameterGuard::SegmentStreamInfo>& streams,
                         const QStringList& names);
    static QStringList frameGrabArguments(const QString& file, double atSeconds, qint64 maxWidth);

    // The container duration in milliseconds, rounded half away from zero.
    // Runs ffprobe and blocks the calling thread until it ends (no time-out):
    // run it off the GUI thread.
    static Result<qint64, StreamParameterGuard::GuardError>
    probeDurationMilliseconds(const QString& file);
    // Reads ffprobe's "-show_format" JSON; the file name is used only in messages.
    static Result<qint64, StreamParameterGuard::GuardError>
    durationMillisecondsFromJson(const QByteArray& json, const QString& fileName);
    // The same from the output already read as an object.
    static Result<qint64, StreamParameterGuard::GuardError>
    durationMillisecondsFromObject(const QJsonObject& document, const QString& fileName);

    struct RunnerState;

private:
    std::shared_ptr<RunnerState> m_state;
    BundledToolResolver m_toolResolver;
};
