#pragma once

#include "Core/Result.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cmath>
#include <optional>

// A decoding failure of a stored record; the message names the key and the
// problem. One failure makes the whole enclosing record unreadable.
struct JsonDecodeError {
    QString message;
    bool operator==(const JsonDecodeError&) const = default;
};

template <typename T>
using Decoded = Result<T, JsonDecodeError>;

// Strict reading of one JSON object: a required key that is missing or null,
// or a value of the wrong type, records the first error and every later read
// returns a default. Optional keys read as absent when missing or null but
// still fail on a wrong type. Check ok() once after reading every field.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object) : m_object(std::move(object)) {}

    bool ok() const { return !m_error.has_value(); }
    const JsonDecodeError& error() const { return *m_error; }
    // Records a failure (the first one wins).
    void fail(const QString& message);
    // Takes over the error of a nested record's decoding; returns its value or a default.
    template <typename T>
    T adopt(Decoded<T> nested, T fallback = T{}) {
        if (!nested.ok()) {
            fail(nested.error().message);
            return fallback;
        }
        return std::move(nested).value();
    }
    // A nested record under a key; its reading error becomes this reader's.
    template <typename T>
    T record(const QString& key) {
        const QJsonObject nested = object(key);
        return ok() ? adopt(T::fromJson(nested)) : T{};
    }
    template <typename T>
    std::optional<T> optionalRecord(const QString& key) {
        const auto nested = optionalObject(key);
        if (!nested || !ok()) {
            return std::nullopt;
        }
        auto decoded = T::fromJson(*nested);
        if (!decoded.ok()) {
            fail(decoded.error().message);
            return std::nullopt;
        }
        return std::move(decoded).value();
    }
    // An array of nested records; any element that is not a readable record fails.
    template <typename T>
    QList<T> records(const QString& key) {
        QList<T> list;
        const QJsonArray array = this->array(key);
        for (const QJsonValue& element : array) {
            if (!ok()) {
                break;
            }
            if (!element.isObject()) {
                fail(QStringLiteral("Expected objects in \"%1\"").arg(key));
                break;
            }
            list.append(adopt(T::fromJson(element.toObject())));
        }
        return list;
    }

    bool has(const QString& key) const; // present and not null

    QString string(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    qint64 int64(const QString& key);
    std::optional<qint64> optionalInt64(const QString& key);
    // An integer that must also fit in 32 bits.
    qint32 int32(const QString& key);
    std::optional<qint32> optionalInt32(const QString& key);
    double number(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    bool boolean(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    // ISO 8601 internet date-time text.
    QDateTime date(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    QUuid uuid(const QString& key);
    std::optional<QUuid> optionalUuid(const QString& key);
    QJsonObject object(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    QJsonArray array(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);
    // Base64 text.
    QByteArray bytes(const QString& key);
    std::optional<QByteArray> optionalBytes(const QString& key);

    const QJsonObject& raw() const { return m_object; }

private:
    std::optional<QJsonValue> required(const QString& key);
    std::optional<QJsonValue> optional(const QString& key);
    void wrongType(const QString& key, const char* expected);

    QJsonObject m_object;
    std::optional<JsonDecodeError> m_error;
};

// The written forms shared by every record.
namespace JsonForm {
// "2024-05-01T12:00:00Z": UTC, whole seconds.
QString dateText(const QDateTime& date);
// Parses ISO 8601 internet date-time text (with or without fractional seconds or an offset).
std::optional<QDateTime> parseDate(const QString& text);
// Upper-case, no braces: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString uuidText(const QUuid& uuid);
std::optional<QUuid> parseUuid(const QString& text);
// JSON has no NaN or infinity: Qt would write null, which fails the strict
// reading of the whole record later. A non-finite number is stored as 0.
inline double storableNumber(double value) { return std::isfinite(value) ? value : 0.0; }
template <typename T>
QJsonArray recordArray(const QList<T>& records) {
    QJsonArray array;
    for (const T& record : records) {
        array.append(record.toJson());
    }
    return array;
}
// Optional fields are written only when present, never as null; dates and
// bytes in their shared written forms, records in their own.
template <typename T>
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    if (!value) {
        return;
    }
    if constexpr (std::is_same_v<T, QDateTime>) {
        object.insert(key, dateText(*value));
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        object.insert(key, QString::fromLatin1(value->toBase64()));
    } else if constexpr (requires { value->toJson(); }) {
        object.insert(key, value->toJson());
    } else {
        object.insert(key, *value);
    }
}
} // namespace JsonForm
