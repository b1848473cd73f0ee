#pragma once

#include "Core/JsonReader.h"

#include <QJsonObject>
#include <QString>

// A job's place in the queue. Only failed carries a message.
class JobStatus {
public:
    enum class Type { pending, preparing, active, completed, cancelled, failed };

    JobStatus() = default;
    static JobStatus pending() { return JobStatus(Type::pending, {}); }
    static JobStatus preparing() { return JobStatus(Type::preparing, {}); }
    static JobStatus active() { return JobStatus(Type::active, {}); }
    static JobStatus completed() { return JobStatus(Type::completed, {}); }
    static JobStatus cancelled() { return JobStatus(Type::cancelled, {}); }
    static JobStatus failed(QString message) { return JobStatus(Type::failed, std::move(message)); }

    Type type() const { return m_type; }
    // Empty unless failed.
    const QString& message() const { return m_message; }

    // A type this version does not know reads as pending, so a newer queue
    // file still loads and its job simply runs again.
    QJsonObject toJson() const;
    static Decoded<JobStatus> fromJson(const QJsonObject& object);

    bool operator==(const JobStatus&) const = default;

private:
    JobStatus(Type type, QString message) : m_type(type), m_message(std::move(message)) {}

    Type m_type = Type::pending;
    QString m_message;
};
