/*
 * Writes and reads a recording descriptor, its clips and their exact durations as JSON. Every
 * duration passes through make, so each one held is reduced and non-negative with a timescale of
 * at least 1, whether it was built in code or read from JSON. Clips keep their stored order, and
 * any malformed clip fails the whole descriptor.
 */
#include "Core/WatchRecordingDescriptor.h"

#include <numeric>

std::optional<WatchRecordingDescriptor::ExactDuration>
WatchRecordingDescriptor::ExactDuration::make(qint64 value, qint32 timescale) {
    // Checked before the gcd, so a timescale of 0 never becomes a divisor.
    if (value < 0 || timescale < 1) {
        return std::nullopt;
    }
    // For a value of 0 the divisor is the timescale itself: 0/600 is 0/1.
    const qint64 divisor = std::gcd(value, qint64(timescale));
    // With 600/1200 the gcd is 600, giving 1/2; dividing by a divisor of the timescale keeps the
    // result within qint32.
    return ExactDuration{value / divisor, qint32(timescale / divisor)};
}

QJsonObject WatchRecordingDescriptor::ExactDuration::toJson() const {
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("timescale"), timescale}};
}

Decoded<WatchRecordingDescriptor::ExactDuration>
WatchRecordingDescriptor::ExactDuration::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    const qint64 value = reader.int64(QStringLiteral("value"));
    // The raw pair is read first and then reduced through make. A stored 600/1200 reads as 1/2 and
    // compares equal to a made one, while a negative value or a timescale of 0 fails as "Invalid
    // exact duration".
    const qint32 timescale = reader.int32(QStringLiteral("timescale"));
    if (!reader.ok()) {
        return reader.error();
    }
    const auto reduced = make(value, timescale);
    if (!reduced) {
        return JsonDecodeError{QStringLiteral("Invalid exact duration")};
    }
    return *reduced;
}

// The four required fields are always written; the optional ones only when present.
QJsonObject WatchRecordingDescriptor::Clip::toJson() const {
    QJsonObject object{
        {QStringLiteral("cameraFamily"), cameraFamily},
        {QStringLiteral("stem"), stem},
        {QStringLiteral("index"), index},
        {QStringLiteral("relativePath"), relativePath},
    };
    JsonForm::insertIfPresent(object, QStringLiteral("variant"), variant);
    JsonForm::insertIfPresent(object, QStringLiteral("recordingNumber"), recordingNumber);
    JsonForm::insertIfPresent(object, QStringLiteral("captureMicroseconds"), captureMicroseconds);
    JsonForm::insertIfPresent(object, QStringLiteral("duration"), duration);
    JsonForm::insertIfPresent(object, QStringLiteral("settledVideoBytes"), settledVideoBytes);
    return object;
}

Decoded<WatchRecordingDescriptor::Clip>
WatchRecordingDescriptor::Clip::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    Clip clip;
    clip.cameraFamily = reader.string(QStringLiteral("cameraFamily"));
    clip.stem = reader.string(QStringLiteral("stem"));
    clip.index = reader.int64(QStringLiteral("index"));
    // Absent optional keys read as nothing.
    clip.variant = reader.optionalString(QStringLiteral("variant"));
    clip.recordingNumber = reader.optionalInt64(QStringLiteral("recordingNumber"));
    clip.captureMicroseconds = reader.optionalInt64(QStringLiteral("captureMicroseconds"));
    clip.duration = reader.optionalRecord<ExactDuration>(QStringLiteral("duration"));
    clip.relativePath = reader.string(QStringLiteral("relativePath"));
    clip.settledVideoBytes = reader.optionalInt64(QStringLiteral("settledVideoBytes"));
    if (!reader.ok()) {
        return reader.error();
    }
    return clip;
}

QJsonObject WatchRecordingDescriptor::toJson() const {
    // Clips are written as an array in list order, which is the recording order that fromJson
    // keeps.
    return QJsonObject{{QStringLiteral("clips"), JsonForm::recordArray(clips)}};
}

Decoded<WatchRecordingDescriptor> WatchRecordingDescriptor::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    WatchRecordingDescriptor descriptor;
    // A failure in any single clip fails the whole descriptor.
    descriptor.clips = reader.records<Clip>(QStringLiteral("clips"));
    if (!reader.ok()) {
        return reader.error();
    }
    return descriptor;
}
