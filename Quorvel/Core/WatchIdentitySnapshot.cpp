/*
 * Writes and reads a watch identity snapshot. Reading rejects another version, an empty ledger
 * namespace or a malformed descriptor.
 */
#include "Core/WatchIdentitySnapshot.h"

QJsonObject WatchIdentitySnapshot::toJson() const {
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("watchEntryID"), JsonForm::uuidText(watchEntryID)},
        {QStringLiteral("ledgerNamespace"), ledgerNamespace},
        {QStringLiteral("descriptor"), descriptor.toJson()},
    };
}

Decoded<WatchIdentitySnapshot> WatchIdentitySnapshot::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    WatchIdentitySnapshot snapshot;
    snapshot.version = reader.int64(QStringLiteral("version"));
    // The version is checked only if it read; with currentVersion 2, a stored 1 or 3 fails.
    if (reader.ok() && snapshot.version != currentVersion) {
        reader.fail(QStringLiteral("Unsupported watch identity version"));
    }
    snapshot.watchEntryID = reader.uuid(QStringLiteral("watchEntryID"));
    snapshot.ledgerNamespace = reader.string(QStringLiteral("ledgerNamespace"));
    // An empty namespace would leave no history to confirm the admission in, so it fails.
    if (reader.ok() && snapshot.ledgerNamespace.isEmpty()) {
        reader.fail(QStringLiteral("Missing watch ledger ownership"));
    }
    // Any failure of the nested descriptor fails this snapshot too.
    snapshot.descriptor = reader.record<WatchRecordingDescriptor>(QStringLiteral("descriptor"));
    if (!reader.ok()) {
        return reader.error();
    }
    return snapshot;
}
