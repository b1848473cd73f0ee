#pragma once

#include "Core/JsonReader.h"
#include "Core/VerificationCheck.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One verification run of a joined output against its source pieces.
struct SourceTargetResult {
    // fast: structural checks; thorough: byte-exact hashes of the kept streams.
    enum class Tier { fast, thorough };

    Tier tier = Tier::fast;
    // In the order the verifier made them.
    QList<VerificationCheck> checks;
    QDateTime verifiedAt;
    // Seconds from the start of the run to verifiedAt.
    double duration = 0;

    // The worst severity among the checks; pass when there are none.
    CheckSeverity worstSeverity() const;
    // The detail of the first failed check.
    std::optional<QString> firstFailureDetail() const;
    // The first failure, else the one warning's detail, else a warning count,
    // else "All checks passed".
    QString summary() const;

    static QString tierText(Tier tier);
    // Exact text values only.
    static std::optional<Tier> tierFromText(const QString& text);

    QJsonObject toJson() const;
    static Decoded<SourceTargetResult> fromJson(const QJsonObject& object);

    bool operator==(const SourceTargetResult&) const = default;
};

inline size_t qHash(SourceTargetResult::Tier value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
