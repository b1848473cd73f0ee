#pragma once

#include "Core/JsonReader.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// How bad one check's finding is; ordered, so the worst of a run is its maximum.
enum class CheckSeverity { pass = 0, info = 1, warning = 2, fail = 3 };

inline size_t qHash(CheckSeverity value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}

// Exact integer values only.
std::optional<CheckSeverity> checkSeverityFromValue(qint64 value);

// One finding of a verification run: what was checked and what was found.
struct VerificationCheck {
    enum class Kind {
        readability,
        packetCount,
        packetBytes,
        duration,
        avDrift,
        codecParams,
        timecodeWriteback,
        gpmdParity,
        hashMatch,
        unknown,
    };

    Kind kind = Kind::unknown;
    CheckSeverity severity = CheckSeverity::pass;
    QString label;
    QString detail;

    static QString kindText(Kind kind);
    // Exact text values only.
    static std::optional<Kind> kindFromText(const QString& text);

    // A kind or severity that this version does not know reads as "unknown" or
    // a warning rather than failing the job that holds the check.
    QJsonObject toJson() const;
    static Decoded<VerificationCheck> fromJson(const QJsonObject& object);

    bool operator==(const VerificationCheck&) const = default;
};

inline size_t qHash(VerificationCheck::Kind value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
