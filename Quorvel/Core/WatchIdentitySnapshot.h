#pragma once

#include "Core/JsonReader.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// The identity of a recording that a watch folder admitted, carried by its
// job so that the folder's history can be updated when the job ends. The
// descriptor belongs to the watch folders; here it is kept as the exact JSON
// object they wrote, so a job round-trips it untouched.
struct WatchIdentitySnapshot {
    static constexpr qint64 currentVersion = 2;

    qint64 version = currentVersion;
    QUuid watchEntryID;
    QString ledgerNamespace;
    QJsonObject descriptor;

    QJsonObject toJson() const;
    static Decoded<WatchIdentitySnapshot> fromJson(const QJsonObject& object);

    bool operator==(const WatchIdentitySnapshot&) const = default;
};
