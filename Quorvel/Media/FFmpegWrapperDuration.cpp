#include "Media/FFmpegWrapper.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <limits>

using StreamParameterGuard::GuardError;

Result<qint64, GuardError> FFmpegWrapper::probeDurationMilliseconds(const QString& file) {
    const std::optional<QString> ffprobe =
        BundledToolResolver().url(BundledToolResolver::Tool::ffprobe);
    if (!ffprobe) {
        return GuardError::probeFailed(QStringLiteral("ffprobe binary not found"));
    }
    const QString fileName = QFileInfo(file).fileName();

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // An absolute path can be neither an option ("-…") nor a protocol ("name:…").
    process.start(*ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                   QStringLiteral("json"), QStringLiteral("-show_format"),
                   QFileInfo(file).absoluteFilePath()},
                  QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        return GuardError::probeFailed(process.errorString());
    }
    // QProcess buffers standard output while it waits, so the pipe never fills.
    process.waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    const int status = process.exitCode();
    if (process.exitStatus() != QProcess::NormalExit || status != 0) {
        return GuardError::probeFailed(
            QStringLiteral("exit code %1 for %2").arg(status).arg(fileName));
    }
    return durationMillisecondsFromJson(output, fileName);
}

Result<qint64, GuardError> FFmpegWrapper::durationMillisecondsFromJson(const QByteArray& json,
                                                                       const QString& fileName) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return GuardError::malformedProbeOutput(QStringLiteral("%1: %2 at offset %3")
                                                    .arg(fileName, parseError.errorString())
                                                    .arg(parseError.offset));
    }
    const QJsonValue format = document.object().value(QStringLiteral("format"));
    if (!document.isObject() || !format.isObject()) {
        return GuardError::malformedProbeOutput(
            fileName + QStringLiteral(": the key \"format\" is missing or not an object"));
    }
    const QJsonValue duration = format.toObject().value(QStringLiteral("duration"));
    if (!duration.isUndefined() && !duration.isNull() && !duration.isString()) {
        return GuardError::malformedProbeOutput(
            fileName + QStringLiteral(": \"format.duration\" is not text"));
    }
    bool ok = false;
    const double seconds = duration.toString().toDouble(&ok);
    const double milliseconds = seconds * 1000.0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!ok || !std::isfinite(milliseconds) || seconds < 0 || milliseconds >= 0x1p63) {
        return GuardError::malformedProbeOutput(
            fileName + QStringLiteral(": missing or invalid format.duration"));
    }
    return qint64(std::llround(milliseconds));
}
