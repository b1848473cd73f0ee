#pragma once

#include "Core/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What identifies one recording to a watch folder's history: the facts of its
// pieces, in recording order. The watch folders turn it into canonical bytes
// and a digest; a job keeps it (inside its identity snapshot) so that the
// admission can be confirmed in the right history after a restart. Reading is
// strict: a malformed descriptor fails the job that carries it.
struct WatchRecordingDescriptor {
    // A duration as an exact fraction of seconds, always reduced: value >= 0,
    // timescale >= 1 and no common divisor (600/1200 is held as 1/2).
    struct ExactDuration {
        qint64 value = 0;
        qint32 timescale = 1;

        // Nothing when the value is negative or the timescale below 1.
        static std::optional<ExactDuration> make(qint64 value, qint32 timescale);

        QJsonObject toJson() const;
        static Decoded<ExactDuration> fromJson(const QJsonObject& object);

        bool operator==(const ExactDuration&) const = default;
    };

    struct Clip {
        QString cameraFamily; // "dji" or "goPro"
        QString stem;
        qint64 index = 0;
        std::optional<QString> variant;
        std::optional<qint64> recordingNumber;
        std::optional<qint64> captureMicroseconds; // since 1970-01-01 UTC
        std::optional<ExactDuration> duration;
        QString relativePath; // to the watched folder
        std::optional<qint64> settledVideoBytes;

        QJsonObject toJson() const;
        static Decoded<Clip> fromJson(const QJsonObject& object);

        bool operator==(const Clip&) const = default;
    };

    QList<Clip> clips;

    QJsonObject toJson() const;
    static Decoded<WatchRecordingDescriptor> fromJson(const QJsonObject& object);

    bool operator==(const WatchRecordingDescriptor&) const = default;
};
