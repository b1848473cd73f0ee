#include "Media/FFmpegWrapper.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

namespace {

// Hands the waiting caller exactly one result, whichever of the tool's end and
// the watchdog comes first. Both run on the caller's thread.
class ContinuationGuard {
public:
    ContinuationGuard() { m_promise.start(); }
    QFuture<QImage> future() { return m_promise.future(); }
    void resume(const QImage& image) {
        if (m_delivered) {
            return;
        }
        m_delivered = true;
        m_promise.addResult(image);
        m_promise.finish();
    }

private:
    QPromise<QImage> m_promise;
    bool m_delivered = false;
};

constexpr int watchdogPeriodMs = 50;

} // namespace

QStringList FFmpegWrapper::frameGrabArguments(const QString& file, double atSeconds,
                                              qint64 maxWidth) {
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
    if (!ffmpeg || stop.stop_requested()) {
        co_return QImage();
    }

    auto guard = std::make_shared<ContinuationGuard>();
    auto bytes = std::make_shared<QByteArray>();
    // The process may outlive this call when the caller stops waiting; it then
    // deletes itself once the tool has ended.
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The image is read as it comes: a large JPEG must never fill the pipe.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, bytes] { bytes->append(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::finished, process, [process, bytes, guard] {
        bytes->append(process->readAllStandardOutput());
        guard->resume(bytes->isEmpty() ? QImage() : QImage::fromData(*bytes));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, guard](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             guard->resume(QImage());
                             process->deleteLater();
                         }
                     });

    auto* watchdog = new QTimer(process);
    watchdog->setInterval(watchdogPeriodMs);
    QObject::connect(watchdog, &QTimer::timeout, process, [process, watchdog, guard, stop] {
        if (process->state() == QProcess::NotRunning) {
            watchdog->stop();
            return;
        }
        if (stop.stop_requested()) {
            watchdog->stop();
            process->terminate();
            guard->resume(QImage());
        }
    });

    process->start(*ffmpeg, frameGrabArguments(file, atSeconds, maxWidth), QIODevice::ReadOnly);
    watchdog->start();
    QFuture<QImage> result = guard->future();
    const QImage image = co_await result;
    co_return image;
}
