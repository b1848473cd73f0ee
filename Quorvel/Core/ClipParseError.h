#pragma once

#include "Core/JsonReader.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// A camera video that discovery could not read into a clip, with the reason
// as discovery words it.
struct ClipParseError {
    QUuid id;
    QString filePathString;
    QString errorMessage;

    QJsonObject toJson() const;
    static Decoded<ClipParseError> fromJson(const QJsonObject& object);

    bool operator==(const ClipParseError&) const = default;
};
