/*
 * Reads a file's container duration from ffprobe's format JSON, each step handing on to the next:
 * run the probe, parse its output into an object, then check format.duration and turn its seconds
 * into whole milliseconds. Failures come back as the probe's or parser's own GuardError, or as
 * malformedProbeOutput naming the bare file name.
 */
#include "Media/FFmpegWrapper.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using StreamParameterGuard::GuardError;

Result<qint64, GuardError> FFmpegWrapper::probeDurationMilliseconds(const QString& file) {
    // Only the name, not the whole path, appears in messages.
    const QString fileName = QFileInfo(file).fileName();
    // An absolute path can be neither an option ("-…") nor a protocol ("name:…").
    const auto output = StreamParameterGuard::runFFprobe(
        {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
         QStringLiteral("json"), QStringLiteral("-show_format"),
         QFileInfo(file).absoluteFilePath()},
        fileName);
    if (!output.ok()) {
        return output.error();
    }
    return durationMillisecondsFromJson(output.value(), fileName);
}

Result<qint64, GuardError> FFmpegWrapper::durationMillisecondsFromJson(const QByteArray& json,
                                                                       const QString& fileName) {
    const auto document = StreamParameterGuard::probeOutputObject(json, fileName);
    if (!document.ok()) {
        return document.error();
    }
    return durationMillisecondsFromObject(document.value(), fileName);
}

Result<qint64, GuardError>
FFmpegWrapper::durationMillisecondsFromObject(const QJsonObject& document,
                                              const QString& fileName) {
    const QJsonValue format = document.value(QStringLiteral("format"));
    if (!format.isObject()) {
        return GuardError::malformedProbeOutput(
            fileName + QStringLiteral(": the key \"format\" is missing or not an object"));
    }
    const QJsonValue duration = format.toObject().value(QStringLiteral("duration"));
    // A missing or null duration passes this test and then fails the number check below, as its
    // text is empty.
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
    // Rounds half away from zero: 12345.6 ms gives 12346, and 2.5 ms gives 3.
    return qint64(std::llround(milliseconds));
}
