/*
 * Converts a ClipParseError to and from a JSON object with the keys id, filePathString and
 * errorMessage.
 */
#include "Core/ClipParseError.h"

QJsonObject ClipParseError::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), JsonForm::uuidText(id)},
        {QStringLiteral("filePathString"), filePathString},
        {QStringLiteral("errorMessage"), errorMessage},
    };
}

Decoded<ClipParseError> ClipParseError::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    ClipParseError error;
    error.id = reader.uuid(QStringLiteral("id"));
    error.filePathString = reader.string(QStringLiteral("filePathString"));
    error.errorMessage = reader.string(QStringLiteral("errorMessage"));
    // All three fields are read first; one check then returns either the reader's error or the
    // record.
    if (!reader.ok()) {
        return reader.error();
    }
    return error;
}
