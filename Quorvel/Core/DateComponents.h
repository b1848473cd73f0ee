#pragma once

#include "Core/JsonReader.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <optional>

// A calendar date and wall-clock time as a camera wrote it, in separate
// fields, without a calendar or time zone: a file name's capture timestamp or
// a telemetry cue's wall clock. Any field may be unset; the numbers are kept
// as written (month 13 stays 13) until a calendar turns them into an instant.
struct DateComponents {
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> nanosecond;

    // Stored form: an object holding only the fields that are set, each an integer.
    QJsonObject toJson() const;
    static Decoded<DateComponents> fromJson(const QJsonObject& object);

    bool operator==(const DateComponents&) const = default;
};

size_t qHash(const DateComponents& components, size_t seed = 0) noexcept;
