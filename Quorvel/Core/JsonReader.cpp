/*
 * Defines the shared written forms for dates and UUIDs, and the strict JsonReader. Every typed
 * read first calls required() or optional(), which give nothing once an error is recorded. It then
 * passes the value to a converter that yields nothing for a wrong type, and wrongType() then
 * records the error through fail(). A macro generates each required/optional pair from one
 * converter, and the 32-bit reads narrow the 64-bit ones.
 */
#include "Core/JsonReader.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace JsonForm {

// Converts to UTC and drops the milliseconds: 14:30:05.250 at +02:00 becomes "…T12:30:05Z".
QString dateText(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseDate(const QString& text) {
    // Internet date-time always names its offset ("Z" or "+hh:mm").
    if (text.size() < 20 || text.at(10) != QLatin1Char('T')) {
        return std::nullopt;
    }
    // The text must name its offset. It must end in Z or z, or, when at least 25 characters long,
    // carry a sign six from the end, as in "2024-05-01T12:00:00+02:00". The earlier check needs 20
    // characters with T at index 10, the length of "2024-05-01T12:00:00Z".
    const QChar last = text.back();
    if (last != QLatin1Char('Z') && last != QLatin1Char('z') &&
        !(text.size() >= 25 && (text.at(text.size() - 6) == QLatin1Char('+') ||
                                text.at(text.size() - 6) == QLatin1Char('-')))) {
        return std::nullopt;
    }
    // Tries the form with fractional seconds first, then plain ISO text; either result is returned
    // in UTC.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // Only the 36-character form without braces gets this far. fromString signals failure with a
    // null QUuid, so a null result passes only when the text itself spells the null UUID.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

} // namespace JsonForm

// Keeps the first message and leaves it unchanged on later calls, so the error names the first bad
// key.
void JsonReader::fail(const QString& message) {
    if (!m_error) {
        m_error = JsonDecodeError{message};
    }
}

bool JsonReader::has(const QString& key) const {
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// After an earlier error it returns nothing without recording another, so every later read yields
// its default. Missing and null are treated alike.
std::optional<QJsonValue> JsonReader::required(const QString& key) {
    if (!ok()) {
        return std::nullopt;
    }
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        fail(QStringLiteral("Missing value for key \"%1\"").arg(key));
        return std::nullopt;
    }
    return value;
}

// Like required(), except that absence is not an error; a wrong type is still reported by the
// caller's converter.
std::optional<QJsonValue> JsonReader::optional(const QString& key) {
    if (!ok()) {
        return std::nullopt;
    }
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return value;
}

void JsonReader::wrongType(const QString& key, const char* expected) {
    fail(QStringLiteral("Expected %1 for key \"%2\"").arg(QLatin1String(expected), key));
}

namespace {

// Accepts only a JSON number with no fractional part: 3.0 gives 3, while 3.5 and non-finite values
// give nothing.
std::optional<qint64> integral(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d)) {
        return std::nullopt;
    }
    // toInteger returns its default when the double has no exact qint64 value, so the two calls
    // differ only when conversion failed. A real 1 comes back as 1 from both calls.
    constexpr qint64 sentinelA = 1;
    constexpr qint64 sentinelB = 2;
    const qint64 a = value.toInteger(sentinelA);
    const qint64 b = value.toInteger(sentinelB);
    if (a != b) {
        return std::nullopt; // out of the 64-bit range
    }
    return a;
}

} // namespace

// Defines a required read that returns Default on failure and an optional read that returns
// nothing. Both share one converter, and Expected goes into the message, as in "Expected a string
// for key \"name\"".
#define QV_JSON_READ(Type, Name, OptName, Expected, Convert, Default)                               \
    Type JsonReader::Name(const QString& key) {                                                    \
        const auto value = required(key);                                                          \
        if (!value) {                                                                              \
            return Default;                                                                        \
        }                                                                                          \
        auto converted = Convert(*value);                                                          \
        if (!converted) {                                                                          \
            wrongType(key, Expected);                                                              \
            return Default;                                                                        \
        }                                                                                          \
        return *converted;                                                                         \
    }                                                                                              \
    std::optional<Type> JsonReader::OptName(const QString& key) {                                  \
        const auto value = optional(key);                                                          \
        if (!value) {                                                                              \
            return std::nullopt;                                                                   \
        }                                                                                          \
        auto converted = Convert(*value);                                                          \
        if (!converted) {                                                                          \
            wrongType(key, Expected);                                                              \
            return std::nullopt;                                                                   \
        }                                                                                          \
        return converted;                                                                          \
    }

namespace {

std::optional<QString> asString(const QJsonValue& v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
std::optional<double> asNumber(const QJsonValue& v) {
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}
std::optional<bool> asBool(const QJsonValue& v) {
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}
std::optional<QDateTime> asDate(const QJsonValue& v) {
    return v.isString() ? JsonForm::parseDate(v.toString()) : std::nullopt;
}
std::optional<QUuid> asUuid(const QJsonValue& v) {
    return v.isString() ? JsonForm::parseUuid(v.toString()) : std::nullopt;
}
std::optional<QJsonObject> asObject(const QJsonValue& v) {
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}
std::optional<QJsonArray> asArray(const QJsonValue& v) {
    return v.isArray() ? std::optional<QJsonArray>(v.toArray()) : std::nullopt;
}
// Decoding aborts on any invalid Base64 character, and that failure is reported as a wrong type.
std::optional<QByteArray> asBytes(const QJsonValue& v) {
    if (!v.isString()) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace

// Each line yields two methods, such as string and optionalString; the last argument is what a
// failed required read returns.
QV_JSON_READ(QString, string, optionalString, "a string", asString, QString())
QV_JSON_READ(qint64, int64, optionalInt64, "an integer", integral, qint64(0))
QV_JSON_READ(double, number, optionalNumber, "a number", asNumber, 0.0)
QV_JSON_READ(bool, boolean, optionalBoolean, "a boolean", asBool, false)
QV_JSON_READ(QDateTime, date, optionalDate, "an ISO 8601 date", asDate, QDateTime())
QV_JSON_READ(QUuid, uuid, optionalUuid, "a UUID", asUuid, QUuid())
QV_JSON_READ(QJsonObject, object, optionalObject, "an object", asObject, QJsonObject())
QV_JSON_READ(QJsonArray, array, optionalArray, "an array", asArray, QJsonArray())
QV_JSON_READ(QByteArray, bytes, optionalBytes, "Base64 data", asBytes, QByteArray())

#undef QV_JSON_READ

namespace {

bool fitsInt32(qint64 value) {
    return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

} // namespace

// Narrows the 64-bit read: 3000000000 passes int64 but records "Expected a 32-bit integer" here
// and returns 0.
qint32 JsonReader::int32(const QString& key) {
    const qint64 value = int64(key);
    if (ok() && !fitsInt32(value)) {
        wrongType(key, "a 32-bit integer");
        return 0;
    }
    return qint32(value);
}

// A missing or null key stays absent. A present value outside the 32-bit range fails the reader
// and also reads as absent.
std::optional<qint32> JsonReader::optionalInt32(const QString& key) {
    const auto value = optionalInt64(key);
    if (!value) {
        return std::nullopt;
    }
    if (!fitsInt32(*value)) {
        wrongType(key, "a 32-bit integer");
        return std::nullopt;
    }
    return qint32(*value);
}
