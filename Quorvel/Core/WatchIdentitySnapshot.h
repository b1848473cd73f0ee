#pragma once

#include "Core/JsonReader.h"
#include "Core/WatchRecordingDescriptor.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// The identity of a recording that a watch folder admitted, carried by its
// job so that the folder's history can record the admission, also after a
// restart. A malformed snapshot (or descriptor) fails the job's reading.
struct WatchIdentitySnapshot {
    static constexpr qint64 currentVersion = 2;

    qint64 version = currentVersion;
    QUuid watchEntryID;
    QString ledgerNamespace;
    WatchRecordingDescriptor descriptor;

    QJsonObject toJson() const;
    static Decoded<WatchIdentitySnapshot> fromJson(const QJsonObject& object);

    bool operator==(const WatchIdentitySnapshot&) const = default;
};
