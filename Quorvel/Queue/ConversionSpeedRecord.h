#pragma once

#include "Core/ConversionSettings.h"
#include "Core/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>

// One successful job in the speed history: how many bytes it joined and how
// fast, for the estimates of later jobs.
struct ConversionSpeedRecord {
    QDateTime date;               // when the job ended
    qint64 bytesProcessed = 0;    // the job's total source bytes
    double durationSeconds = 0.0; // wall-clock seconds from join to verification end
    double speedMultiplier = 0.0; // media seconds per wall-clock second
    ConversionSettings::OutputContainer outputFormat = ConversionSettings::OutputContainer::mp4;

    // Keys "date", "bytesProcessed", "durationSeconds", "speedMultiplier",
    // "outputFormat"; every key is required, the date is whole-second UTC.
    QJsonObject toJson() const;
    static Decoded<ConversionSpeedRecord> fromJson(const QJsonObject& object);

    bool operator==(const ConversionSpeedRecord&) const = default;
};
