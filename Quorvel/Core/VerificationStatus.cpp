/*
 * Writes a verification status as a "type" text, plus "errorMessage" for warning and failed, and
 * reads it back.
 */
#include "Core/VerificationStatus.h"

QJsonObject VerificationStatus::toJson() const {
    // Only warning and failed write their message; the other three types write just the type.
    switch (m_type) {
    case Type::unverified:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("unverified")}};
    case Type::verifying:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("verifying")}};
    case Type::verified:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("verified")}};
    case Type::warning:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("warning")},
                           {QStringLiteral("errorMessage"), m_message}};
    case Type::failed:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("failed")},
                           {QStringLiteral("errorMessage"), m_message}};
    }
    // Reached only for a value outside the enum, which is written as unverified.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("unverified")}};
}

Decoded<VerificationStatus> VerificationStatus::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    const QString type = reader.string(QStringLiteral("type"));
    VerificationStatus status;
    // Any other type text, "unverified" or an unknown one alike, keeps the default unverified
    // status. The message is read only for warning and failed.
    if (type == QLatin1String("verifying")) {
        status = verifying();
    } else if (type == QLatin1String("verified")) {
        status = verified();
    } else if (type == QLatin1String("warning")) {
        status = warning(reader.string(QStringLiteral("errorMessage")));
    } else if (type == QLatin1String("failed")) {
        status = failed(reader.string(QStringLiteral("errorMessage")));
    }
    // A reader failure, such as one while reading the message, fails the decode.
    if (!reader.ok()) {
        return reader.error();
    }
    return status;
}
