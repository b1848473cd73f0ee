/*
 * Keeps the persistent record of decided recording groups, keyed by history key, plus a set of
 * fingerprints taken from an earlier history file. load reads and validates the JSON file from the
 * given folder or the application folder, then merges the legacy array. Any failure there is kept
 * as m_loadFailure, which blocks every later write. resolution answers from memory and record adds
 * a decision through write. write updates m_storage only after the injected Write function
 * succeeds; otherwise memory stays as it was and m_persistenceError is set, which makes resolution
 * report unavailable until a write succeeds.
 */
#include "Watch/ProcessedGroupLedger.h"

#include "Core/JsonReader.h"
#include "Platform/AppStorage.h"
#include "Watch/WatchStorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using LedgerError = ProcessedGroupLedger::LedgerError;

// A JSON document's object, or the parser's description of why not.
Result<QJsonObject, QString> parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return error.errorString();
    }
    if (!document.isObject()) {
        return QStringLiteral("Expected a JSON object");
    }
    return document.object();
}

} // namespace

// The stored spelling of each resolution. resolutionFromText inverts it, so changing a string
// makes existing files fail to load.
QString ProcessedGroupLedger::text(Resolution resolution) {
    switch (resolution) {
    case Resolution::processOnce:
        return QStringLiteral("processOnce");
    case Resolution::alreadyProcessed:
        return QStringLiteral("alreadyProcessed");
    case Resolution::admitted:
        return QStringLiteral("admitted");
    }
    return {};
}

std::optional<ProcessedGroupLedger::Resolution>
ProcessedGroupLedger::resolutionFromText(const QString& value) {
    for (Resolution r :
         {Resolution::processOnce, Resolution::alreadyProcessed, Resolution::admitted}) {
        if (text(r) == value) {
            return r;
        }
    }
    return std::nullopt;
}

// Unavailable and storage errors carry their own text in detail; the other kinds have fixed
// messages and ignore it.
QString ProcessedGroupLedger::LedgerError::message() const {
    switch (kind) {
    case Kind::unavailable:
    case Kind::storage:
        return detail;
    case Kind::unsupportedIdentity:
        return QStringLiteral("Unsupported recording identity.");
    case Kind::weakIdentity:
        return QStringLiteral("Weak recording identity requires an explicit process-once "
                              "decision before admission.");
    case Kind::invalidFormat:
        return QStringLiteral("Unsupported or corrupt processed-recording history.");
    }
    return detail;
}

Result<Done, QString> ProcessedGroupLedger::standardWrite(const QByteArray& bytes,
                                                          const QString& path) {
    auto written = WatchStorage::writeDataFile(bytes, path);
    if (!written.ok()) {
        return written.error().message();
    }
    return Done{};
}

ProcessedGroupLedger::ProcessedGroupLedger(const std::optional<QString>& directory, Write write)
    : m_write(std::move(write)) {
    load(directory);
}

void ProcessedGroupLedger::load(const std::optional<QString>& directory) {
    // Every load failure sets both fields: m_loadFailure stops writes for the life of the ledger,
    // and m_persistenceError stops answers.
    auto fail = [this](const QString& description) {
        m_loadFailure = description;
        m_persistenceError = description;
    };
    const QString folder = directory.value_or(AppStorage::directory());
    if (folder.isEmpty()) {
        fail(storageUnavailableText());
        return;
    }
    // The path is set before the folder is created, so it is known even when mkpath fails.
    m_filePath = folder + u'/' + fileName();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("Could not create the folder %1").arg(folder));
        return;
    }

    const auto current = WatchStorage::readDataFile(*m_filePath);
    // A missing file is not an error; the ledger then starts from the default Storage. Any other
    // read error fails the load.
    if (!current.ok() && current.error().kind != QueueFileError::Kind::missing) {
        fail(current.error().message());
        return;
    }
    if (current.ok()) {
        const auto object = parseObject(current.value());
        if (!object.ok()) {
            fail(object.error());
            return;
        }
        JsonReader reader(object.value());
        Storage stored;
        stored.version = int(reader.int64(QStringLiteral("version")));
        const QJsonArray fingerprints = reader.array(QStringLiteral("legacyFingerprints"));
        const QJsonObject resolutions = reader.object(QStringLiteral("resolutions"));
        // The first non-text fingerprint marks the reader failed. The resolutions loop then never
        // runs, since it checks reader.ok() on each step.
        for (const QJsonValue& each : fingerprints) {
            if (!each.isString()) {
                reader.fail(QStringLiteral("Expected texts in \"legacyFingerprints\""));
                break;
            }
            stored.legacyFingerprints.insert(each.toString());
        }
        for (auto it = resolutions.begin(); reader.ok() && it != resolutions.end(); ++it) {
            const auto resolution = resolutionFromText(it.value().toString());
            if (!it.value().isString() || !resolution) {
                reader.fail(QStringLiteral("Unknown resolution for key \"%1\"").arg(it.key()));
                break;
            }
            stored.resolutions.insert(it.key(), *resolution);
        }
        if (!reader.ok()) {
            fail(reader.error().message);
            return;
        }
        const QStringList keys = stored.resolutions.keys();
        // Parsed data is rejected unless its version equals storageVersion and every key passes
        // isValidKey. Only then does it replace m_storage.
        if (stored.version != storageVersion ||
            !std::all_of(keys.begin(), keys.end(), &ProcessedGroupLedger::isValidKey)) {
            fail(LedgerError{LedgerError::Kind::invalidFormat, {}}.message());
            return;
        }
        m_storage = std::move(stored);
    }

    // The earlier history is merged whenever it exists, also beside a new file.
    const auto legacy = WatchStorage::readDataFile(folder + u'/' + legacyFileName());
    // A missing legacy file is normal and ends the load. Any other read error fails the load even
    // after the main file has loaded, which leaves that history in memory but blocks writes.
    if (!legacy.ok()) {
        if (legacy.error().kind != QueueFileError::Kind::missing) {
            fail(legacy.error().message());
        }
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(legacy.value(), &error);
    if (error.error != QJsonParseError::NoError) {
        fail(error.errorString());
        return;
    }
    const QJsonArray array = document.array();
    if (!document.isArray() || !std::all_of(array.begin(), array.end(),
                                            [](const QJsonValue& v) { return v.isString(); })) {
        fail(QStringLiteral("Expected an array of fingerprint texts"));
        return;
    }
    // Legacy fingerprints are added to the set, so duplicates between the two files collapse.
    for (const QJsonValue& each : array) {
        m_storage.legacyFingerprints.insert(each.toString());
    }
}

ProcessedGroupLedger::Decision
ProcessedGroupLedger::resolution(const WatchRecordingIdentity& identity,
                                 const QString& legacyFingerprint) const {
    // Checks run in this order: persistence error, identity version and key, weakness, stored
    // decision, then legacy fingerprint.
    if (m_persistenceError) {
        return {Decision::Kind::unavailable, {}, *m_persistenceError};
    }
    if (identity.version != storageVersion || !isValidKey(identity.historyKey())) {
        return {Decision::Kind::unavailable,
                {},
                LedgerError{LedgerError::Kind::unsupportedIdentity, {}}.message()};
    }
    if (identity.isWeak()) {
        return {Decision::Kind::weak, identity.weakReasons, {}};
    }
    const auto stored = m_storage.resolutions.constFind(identity.historyKey());
    if (stored != m_storage.resolutions.constEnd()) {
        // Only a stored processOnce admits again; alreadyProcessed and admitted both mean skip.
        // With no stored decision, a fingerprint found in the legacy history yields legacy instead
        // of admit.
        return {*stored == Resolution::processOnce ? Decision::Kind::admit : Decision::Kind::skip,
                {},
                {}};
    }
    return {m_storage.legacyFingerprints.contains(legacyFingerprint) ? Decision::Kind::legacy
                                                                     : Decision::Kind::admit,
            {},
            {}};
}

std::optional<ProcessedGroupLedger::Resolution>
ProcessedGroupLedger::storedResolution(int version, const QString& digest) const {
    // Builds the key from "v", the version, a colon and the digest; version 2 with digest d gives
    // "v2:d".
    const auto stored =
        m_storage.resolutions.constFind(QStringLiteral("v%1:%2").arg(version).arg(digest));
    if (stored == m_storage.resolutions.constEnd()) {
        return std::nullopt;
    }
    return *stored;
}

Result<Done, LedgerError> ProcessedGroupLedger::record(const WatchRecordingIdentity& identity,
                                                       Resolution resolution) {
    if (m_loadFailure) {
        return LedgerError::unavailable(*m_loadFailure);
    }
    const QString key = identity.historyKey();
    if (identity.version != storageVersion || !isValidKey(key)) {
        return LedgerError{LedgerError::Kind::unsupportedIdentity, {}};
    }
    const auto stored = m_storage.resolutions.constFind(key);
    const bool hasStored = stored != m_storage.resolutions.constEnd();
    // A weak identity can be recorded as admitted only when some decision is already stored for
    // its key.
    if (identity.isWeak() && resolution == Resolution::admitted && !hasStored) {
        return LedgerError{LedgerError::Kind::weakIdentity, {}};
    }
    // Anything other than processOnce is final: later calls leave it as is and succeed. A stored
    // processOnce can be overwritten.
    if (hasStored && *stored != Resolution::processOnce) {
        // The first final decision stays; an earlier failed write is retried.
        if (m_persistenceError) {
            return write(m_storage);
        }
        return Done{};
    }
    // The change goes into a copy, so a failed write leaves m_storage as it was.
    Storage changed = m_storage;
    changed.resolutions.insert(key, resolution);
    return write(changed);
}

Result<Done, LedgerError> ProcessedGroupLedger::persist() {
    return write(m_storage);
}

Result<Done, LedgerError> ProcessedGroupLedger::write(const Storage& storage) {
    // The lambda gathers every failure path, so the single check below sets or clears
    // m_persistenceError in one place.
    auto result = [this, &storage]() -> Result<Done, LedgerError> {
        if (m_loadFailure) {
            return LedgerError::unavailable(*m_loadFailure);
        }
        if (!m_filePath) {
            return LedgerError::unavailable(storageUnavailableText());
        }
        auto written = m_write(encode(storage), *m_filePath);
        if (!written.ok()) {
            return LedgerError{LedgerError::Kind::storage, written.error()};
        }
        return Done{};
    }();
    if (!result.ok()) {
        m_persistenceError = result.error().message();
        return result;
    }
    // Only a successful write updates memory and clears the error, which also lets resolution
    // answer again.
    m_storage = storage;
    m_persistenceError.reset();
    return result;
}

QByteArray ProcessedGroupLedger::encode(const Storage& storage) {
    // Fingerprints come from an unordered set, so they are sorted to make the same content produce
    // the same bytes.
    QStringList fingerprints(storage.legacyFingerprints.begin(), storage.legacyFingerprints.end());
    fingerprints.sort();
    QJsonObject resolutions;
    for (auto it = storage.resolutions.begin(); it != storage.resolutions.end(); ++it) {
        resolutions.insert(it.key(), text(it.value()));
    }
    // A QJsonObject keeps its keys sorted, so the written form is canonical.
    const QJsonObject object{
        {QStringLiteral("legacyFingerprints"), QJsonArray::fromStringList(fingerprints)},
        {QStringLiteral("resolutions"), resolutions},
        {QStringLiteral("version"), storage.version},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each clip contributes stem|index|suffix, with an absent suffix written as nothing. The parts are
// joined with ';' in list order and hashed with SHA-256. Clips with stem A, indices 1 and 2 and no
// suffix hash "A|1|;A|2|", so reordering the clips changes the fingerprint.
QString ProcessedGroupLedger::legacyFingerprint(const QList<DJIClip>& clips) {
    QStringList parts;
    for (const DJIClip& clip : clips) {
        parts.append(clip.stem + u'|' + QString::number(clip.index) + u'|' +
                     clip.variantSuffix.value_or(QString()));
    }
    return hexString(
        QCryptographicHash::hash(parts.join(u';').toUtf8(), QCryptographicHash::Sha256));
}

bool ProcessedGroupLedger::isValidKey(const QString& key) {
    // Accepts only "v2:" followed by exactly 64 lowercase hexadecimal digits, 67 characters in
    // all. Uppercase hex and any other version prefix are rejected.
    if (key.size() != 67 || !key.startsWith(QStringLiteral("v2:"))) {
        return false;
    }
    return std::all_of(key.begin() + 3, key.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// toHex yields two lowercase digits per byte, the form isValidKey accepts.
QString ProcessedGroupLedger::hexString(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex());
}
