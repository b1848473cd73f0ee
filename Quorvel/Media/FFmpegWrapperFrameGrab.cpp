/*
 * Grabs one video frame as an image. frameGrabArguments builds an ffmpeg command that seeks, takes
 * one frame, scales it and writes a JPEG to standard output; extractFrame runs it through ToolRun,
 * keeps the output in memory and decodes it. The run is not registered with RunnerState, so only
 * its own stop token ends it.
 */
#include "Media/FFmpegWrapper.h"

#include "Media/ToolRun.h"

#include <QFileInfo>

QStringList FFmpegWrapper::frameGrabArguments(const QString& file, double atSeconds,
                                              qint64 maxWidth) {
    // "-ss" before "-i" seeks the input, to the millisecond; a scale height of -1 keeps the aspect
    // ratio.
    return {QStringLiteral("-ss"), QString::asprintf("%.3f", atSeconds), QStringLiteral("-i"),
            // Absolute, so a name can be neither an option nor a protocol.
            QFileInfo(file).absoluteFilePath(), QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-vf"), QStringLiteral("scale=%1:-1").arg(maxWidth),
            QStringLiteral("-q:v"), QStringLiteral("2"), QStringLiteral("-f"),
            QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("mjpeg"),
            QStringLiteral("-")};
}

QCoro::Task<QImage> FFmpegWrapper::extractFrame(QString file, double atSeconds, qint64 maxWidth,
                                                std::stop_token stop) {
    const std::optional<QString> ffmpeg = m_toolResolver.url(BundledToolResolver::Tool::ffmpeg);
    // No bundled ffmpeg, or a stop already requested: a null image, and no process starts.
    if (!ffmpeg || stop.stop_requested()) {
        co_return QImage();
    }
    ToolRun::Request request;
    request.program = *ffmpeg;
    request.arguments = frameGrabArguments(file, atSeconds, maxWidth);
    // The image is read as it comes: a large JPEG must never fill the pipe.
    request.standardOutput = ToolRun::Capture::memory;
    request.stop = std::move(stop);
    QCoro::Task<ToolRun::Outcome> running = ToolRun::start(std::move(request));
    const ToolRun::Outcome run = co_await running;
    // Any stop, non-zero exit or empty output gives a null image; bytes that do not decode also
    // give one from fromData.
    if (run.stopped || !run.exitedWith(0) || run.standardOutput.isEmpty()) {
        co_return QImage();
    }
    co_return QImage::fromData(run.standardOutput);
}
