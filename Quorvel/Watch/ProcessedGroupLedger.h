#pragma once

#include "Core/DJIClip.h"
#include "Core/Result.h"
#include "Watch/WatchRecordingIdentity.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One watched folder's memory of the recordings it has dealt with, so that a
// recording is joined at most once however often it is found again, across
// restarts. A value: whoever opens it owns it. A history that cannot be read
// or written answers "unavailable" and records nothing, which blocks the
// folder's admissions rather than risking a second join.
//
// Stored as "processed_groups_v2.json" (compact, sorted keys); the earlier
// "processed_groups.json" (an array of fingerprints) is read whenever it
// exists and never written.
class ProcessedGroupLedger {
public:
    static constexpr int storageVersion = 2;

    enum class Resolution { processOnce, alreadyProcessed, admitted };
    static QString text(Resolution resolution);
    static std::optional<Resolution> resolutionFromText(const QString& text);

    struct LedgerError {
        enum class Kind {
            unavailable,         // carries its text
            unsupportedIdentity, // another version or a malformed digest
            weakIdentity,        // admitting a weak identity without a decision
            invalidFormat,       // the file's version or keys are malformed
            storage,             // a read or write failed; carries the system's text
        };
        Kind kind = Kind::unavailable;
        QString detail;

        static LedgerError unavailable(const QString& text) { return {Kind::unavailable, text}; }
        QString message() const;
        bool operator==(const LedgerError&) const = default;
    };

    // The history's answer about one recording.
    struct Decision {
        enum class Kind { weak, unavailable, skip, admit, legacy };
        Kind kind = Kind::admit;
        QList<WatchRecordingIdentity::WeakReason> reasons; // weak only
        QString message;                                   // unavailable only
        bool operator==(const Decision&) const = default;
    };

    // Writes the whole file; the error is the system's description.
    using Write =
        std::function<Result<Done, QString>(const QByteArray& bytes, const QString& path)>;
    static Result<Done, QString> standardWrite(const QByteArray& bytes, const QString& path);

    static QString storageUnavailableText() {
        return QStringLiteral("Processed-recording storage is unavailable.");
    }
    static QString fileName() { return QStringLiteral("processed_groups_v2.json"); }
    static QString legacyFileName() { return QStringLiteral("processed_groups.json"); }

    // Opens and reads the history of a folder (the application's storage
    // folder when none is given), creating the folder. Never fails: a load
    // failure is kept and reported by every later call.
    explicit ProcessedGroupLedger(const std::optional<QString>& directory,
                                  Write write = &ProcessedGroupLedger::standardWrite);

    Decision resolution(const WatchRecordingIdentity& identity,
                        const QString& legacyFingerprint) const;
    std::optional<Resolution> storedResolution(int version, const QString& digest) const;
    // Records the decision and saves; the first final decision wins.
    Result<Done, LedgerError> record(const WatchRecordingIdentity& identity, Resolution resolution);
    // Saves the current contents again (tests that the file is writable).
    Result<Done, LedgerError> persist();

    const std::optional<QString>& persistenceError() const { return m_persistenceError; }
    const std::optional<QString>& loadFailure() const { return m_loadFailure; }
    const std::optional<QString>& filePath() const { return m_filePath; }

    // SHA-256 over "stem|index|suffix" of every clip, joined by ";".
    static QString legacyFingerprint(const QList<DJIClip>& clips);
    // "v2:" and exactly 64 lower-case hexadecimal digits.
    static bool isValidKey(const QString& key);
    // 64 lower-case hexadecimal digits, two per byte in order.
    static QString hexString(const QByteArray& digest);

private:
    struct Storage {
        int version = storageVersion;
        QSet<QString> legacyFingerprints;
        QMap<QString, Resolution> resolutions;
        bool operator==(const Storage&) const = default;
    };
    static QByteArray encode(const Storage& storage);
    void load(const std::optional<QString>& directory);
    Result<Done, LedgerError> write(const Storage& storage);

    Storage m_storage;
    std::optional<QString> m_filePath;
    Write m_write;
    std::optional<QString> m_loadFailure;
    std::optional<QString> m_persistenceError;
};
