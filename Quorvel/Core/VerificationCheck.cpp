/*
 * Maps each check kind to and from its stored text through one shared table, and writes and reads
 * a check as JSON. Reading is lenient for the kind and severity: a text that matches no kind
 * becomes unknown and a severity outside 0 to 3 becomes warning. Only a failure reported by the
 * reader itself fails the decode.
 */
#include "Core/VerificationCheck.h"

#include <array>
#include <utility>

namespace {

using Kind = VerificationCheck::Kind;

// One table serves both directions, so a new Kind needs an entry here, or kindText answers
// "unknown" for it and kindFromText never yields it.
constexpr std::array<std::pair<Kind, const char*>, 10> kindTexts{{
    {Kind::readability, "readability"},
    {Kind::packetCount, "packetCount"},
    {Kind::packetBytes, "packetBytes"},
    {Kind::duration, "duration"},
    {Kind::avDrift, "avDrift"},
    {Kind::codecParams, "codecParams"},
    {Kind::timecodeWriteback, "timecodeWriteback"},
    {Kind::gpmdParity, "gpmdParity"},
    {Kind::hashMatch, "hashMatch"},
    {Kind::unknown, "unknown"},
}};

} // namespace

// Only 0 to 3 map onto CheckSeverity; 4 or -1 give nothing, and fromJson then uses warning.
std::optional<CheckSeverity> checkSeverityFromValue(qint64 value) {
    if (value < 0 || value > 3) {
        return std::nullopt;
    }
    return CheckSeverity(value);
}

// A linear search over the table; a kind without an entry falls through to "unknown".
QString VerificationCheck::kindText(Kind kind) {
    for (const auto& [candidate, text] : kindTexts) {
        if (candidate == kind) {
            return QLatin1String(text);
        }
    }
    return QStringLiteral("unknown");
}

// The comparison is case-sensitive, so "Readability" gives nothing.
std::optional<VerificationCheck::Kind> VerificationCheck::kindFromText(const QString& text) {
    for (const auto& [kind, candidate] : kindTexts) {
        if (text == QLatin1String(candidate)) {
            return kind;
        }
    }
    return std::nullopt;
}

QJsonObject VerificationCheck::toJson() const {
    return QJsonObject{
        {QStringLiteral("kind"), kindText(kind)},
        {QStringLiteral("severity"), int(severity)},
        {QStringLiteral("label"), label},
        {QStringLiteral("detail"), detail},
    };
}

Decoded<VerificationCheck> VerificationCheck::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    VerificationCheck check;
    check.kind = kindFromText(reader.string(QStringLiteral("kind"))).value_or(Kind::unknown);
    check.severity = checkSeverityFromValue(reader.int64(QStringLiteral("severity")))
                         .value_or(CheckSeverity::warning);
    check.label = reader.string(QStringLiteral("label"));
    check.detail = reader.string(QStringLiteral("detail"));
    // The reader's state is checked once, after every field has been read.
    if (!reader.ok()) {
        return reader.error();
    }
    return check;
}
