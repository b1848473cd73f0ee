#pragma once

#include "Core/JsonReader.h"

#include <QJsonObject>
#include <QString>

// Where a job's output stands with verification. Warning and failed carry the
// message that explains them; the other states carry none.
class VerificationStatus {
public:
    enum class Type { unverified, verifying, verified, warning, failed };

    VerificationStatus() = default;
    static VerificationStatus unverified() { return VerificationStatus(Type::unverified, {}); }
    static VerificationStatus verifying() { return VerificationStatus(Type::verifying, {}); }
    static VerificationStatus verified() { return VerificationStatus(Type::verified, {}); }
    static VerificationStatus warning(QString message) {
        return VerificationStatus(Type::warning, std::move(message));
    }
    static VerificationStatus failed(QString message) {
        return VerificationStatus(Type::failed, std::move(message));
    }

    Type type() const { return m_type; }
    // Empty unless the type is warning or failed.
    const QString& message() const { return m_message; }

    // A type this version does not know reads as unverified.
    QJsonObject toJson() const;
    static Decoded<VerificationStatus> fromJson(const QJsonObject& object);

    bool operator==(const VerificationStatus&) const = default;

private:
    VerificationStatus(Type type, QString message) : m_type(type), m_message(std::move(message)) {}

    Type m_type = Type::unverified;
    QString m_message;
};
