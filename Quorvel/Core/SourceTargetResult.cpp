#include "Core/SourceTargetResult.h"

#include <QJsonArray>

#include <algorithm>

CheckSeverity SourceTargetResult::worstSeverity() const {
    CheckSeverity worst = CheckSeverity::pass;
    for (const VerificationCheck& check : checks) {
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
    if (text == QLatin1String("fast")) {
        return Tier::fast;
    }
    if (text == QLatin1String("thorough")) {
        return Tier::thorough;
    }
    return std::nullopt;
}

QJsonObject SourceTargetResult::toJson() const {
    QJsonArray checkArray;
    for (const VerificationCheck& check : checks) {
        checkArray.append(check.toJson());
    }
    return QJsonObject{
        {QStringLiteral("tier"), tierText(tier)},
        {QStringLiteral("checks"), checkArray},
        {QStringLiteral("verifiedAt"), JsonForm::dateText(verifiedAt)},
        {QStringLiteral("duration"), JsonForm::storableNumber(duration)},
    };
}

Decoded<SourceTargetResult> SourceTargetResult::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    SourceTargetResult result;
    result.tier = tierFromText(reader.string(QStringLiteral("tier"))).value_or(Tier::fast);
    const QJsonArray checkArray = reader.array(QStringLiteral("checks"));
    for (const QJsonValue& value : checkArray) {
        if (!reader.ok()) {
            break;
        }
        if (!value.isObject()) {
            reader.fail(QStringLiteral("Expected an object in \"checks\""));
            break;
        }
        result.checks.append(reader.adopt(VerificationCheck::fromJson(value.toObject())));
    }
    result.verifiedAt = reader.date(QStringLiteral("verifiedAt"));
    result.duration = reader.number(QStringLiteral("duration"));
    if (!reader.ok()) {
        return reader.error();
    }
    return result;
}
