/*
 * Summarises one verification run from its ordered checks and converts it to and from JSON, with
 * the tier stored as the text "fast" or "thorough".
 */
#include "Core/SourceTargetResult.h"

#include <algorithm>

CheckSeverity SourceTargetResult::worstSeverity() const {
    CheckSeverity worst = CheckSeverity::pass;
    for (const VerificationCheck& check : checks) {
        // std::max compares the scoped enum by its underlying values, so the order of
        // CheckSeverity's enumerators decides which severity counts as worst.
        worst = std::max(worst, check.severity);
    }
    return worst;
}

std::optional<QString> SourceTargetResult::firstFailureDetail() const {
    for (const VerificationCheck& check : checks) {
        if (check.severity == CheckSeverity::fail) {
            return check.detail;
        }
    }
    return std::nullopt;
}

QString SourceTargetResult::summary() const {
    // A failure wins over any number of warnings; with no failure, one warning gives its own
    // detail and two or more give a count such as "2 warnings".
    if (const auto failure = firstFailureDetail()) {
        return *failure;
    }
    const VerificationCheck* firstWarning = nullptr;
    qsizetype warnings = 0;
    for (const VerificationCheck& check : checks) {
        if (check.severity == CheckSeverity::warning) {
            if (!firstWarning) {
                firstWarning = &check;
            }
            ++warnings;
        }
    }
    if (warnings == 0) {
        return QStringLiteral("All checks passed");
    }
    if (warnings == 1) {
        return firstWarning->detail;
    }
    return QStringLiteral("%1 warnings").arg(warnings);
}

QString SourceTargetResult::tierText(Tier tier) {
    return tier == Tier::thorough ? QStringLiteral("thorough") : QStringLiteral("fast");
}

std::optional<SourceTargetResult::Tier> SourceTargetResult::tierFromText(const QString& text) {
    // The match is case-sensitive: "Fast" or " fast" gives none.
    if (text == QLatin1String("fast")) {
        return Tier::fast;
    }
    if (text == QLatin1String("thorough")) {
        return Tier::thorough;
    }
    return std::nullopt;
}

QJsonObject SourceTargetResult::toJson() const {
    return QJsonObject{
        {QStringLiteral("tier"), tierText(tier)},
        {QStringLiteral("checks"), JsonForm::recordArray(checks)},
        {QStringLiteral("verifiedAt"), JsonForm::dateText(verifiedAt)},
        {QStringLiteral("duration"), JsonForm::storableNumber(duration)},
    };
}

Decoded<SourceTargetResult> SourceTargetResult::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    SourceTargetResult result;
    // A tier text other than the two exact values decodes as fast instead of failing the decode.
    result.tier = tierFromText(reader.string(QStringLiteral("tier"))).value_or(Tier::fast);
    result.checks = reader.records<VerificationCheck>(QStringLiteral("checks"));
    result.verifiedAt = reader.date(QStringLiteral("verifiedAt"));
    result.duration = reader.number(QStringLiteral("duration"));
    if (!reader.ok()) {
        return reader.error();
    }
    return result;
}
