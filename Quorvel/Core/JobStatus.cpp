/*
 * Writes and reads a JobStatus through one table that maps each Type to its stored text; toJson
 * and fromJson both search it.
 */
#include "Core/JobStatus.h"

#include <array>
#include <utility>

namespace {

using Type = JobStatus::Type;

constexpr std::array<std::pair<Type, const char*>, 6> typeTexts{{
    {Type::pending, "pending"},
    {Type::preparing, "preparing"},
    {Type::active, "active"},
    {Type::completed, "completed"},
    {Type::cancelled, "cancelled"},
    {Type::failed, "failed"},
}};

} // namespace

QJsonObject JobStatus::toJson() const {
    QJsonObject object;
    for (const auto& [type, text] : typeTexts) {
        // Only the matching entry inserts "type", and every Type has an entry, so the key is
        // always written.
        if (type == m_type) {
            object.insert(QStringLiteral("type"), QLatin1String(text));
        }
    }
    if (m_type == Type::failed) {
        object.insert(QStringLiteral("errorMessage"), m_message);
    }
    return object;
}

Decoded<JobStatus> JobStatus::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    const QString text = reader.string(QStringLiteral("type"));
    JobStatus status;
    // Text that matches no entry records no error and leaves the default pending type.
    for (const auto& [type, candidate] : typeTexts) {
        if (text == QLatin1String(candidate)) {
            status.m_type = type;
        }
    }
    // errorMessage is required only for failed; for every other type it is neither read nor
    // checked.
    if (status.m_type == Type::failed) {
        status.m_message = reader.string(QStringLiteral("errorMessage"));
    }
    if (!reader.ok()) {
        return reader.error();
    }
    return status;
}
