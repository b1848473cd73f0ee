/*
 * Tests ProcessedGroupLedger, the per-folder history of recording decisions stored as
 * processed_groups_v2.json, with an earlier processed_groups.json list of fingerprints read beside
 * it. Each test gets its own temporary folder from History and opens ledgers with the standard
 * writer or an injected one. The cases cover the exact JSON written, legacy fingerprint lookups
 * that never rewrite the old file, malformed files making the ledger unavailable, the first final
 * decision winning, weak identities needing a process-once decision, and a failed write blocking
 * all decisions until a later persist succeeds.
 */
#include "Watch/ProcessedGroupLedger.h"
#include "WatchTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using D = WatchRecordingDescriptor;
using Resolution = ProcessedGroupLedger::Resolution;
using Kind = ProcessedGroupLedger::Decision::Kind;

// One DJI clip whose index is the only field that varies, so strong(2) serves as a second
// recording next to strong().
WatchRecordingIdentity strong(qint64 index = 1) {
    return WatchRecordingIdentity(D{{D::Clip{
        "dji", "DJI_0001", index, {}, {}, 42, D::ExactDuration{3, 2}, "DJI_0001.MP4", 900}}});
}
// An empty descriptor gives the identity the ledger reports as Kind::weak.
WatchRecordingIdentity weak() {
    return WatchRecordingIdentity(D{});
}

struct History {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath("WatchFolders/ENTRY"); }
    QString file() const { return folder() + "/processed_groups_v2.json"; }
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(folder());
        WatchTest::writeFile(folder() + "/" + name, bytes);
    }
    ProcessedGroupLedger
    open(ProcessedGroupLedger::Write writer = &ProcessedGroupLedger::standardWrite) const {
        return ProcessedGroupLedger(folder(), std::move(writer));
    }
};

} // namespace

TEST(ProcessedGroupLedger, FirstRecordWritesTheCanonicalFile) {
    History h;
    ProcessedGroupLedger ledger = h.open();
    EXPECT_EQ(ledger.persistenceError(), std::nullopt);
    EXPECT_FALSE(QFile::exists(h.file())) << "opening writes nothing";
    const WatchRecordingIdentity identity = strong();
    // An identity with no stored decision is admitted; once it is recorded as admitted, the same
    // identity is skipped.
    EXPECT_EQ(ledger.resolution(identity, "fp").kind, Kind::admit);
    ASSERT_TRUE(ledger.record(identity, Resolution::admitted).ok());
    // The expected bytes are compact JSON with keys in sorted order, as QJsonObject keeps them,
    // and the single resolution is stored under the identity's history key.
    EXPECT_EQ(WatchTest::readFile(h.file()), R"({"legacyFingerprints":[],"resolutions":{")" +
                                                 identity.historyKey().toUtf8() +
                                                 R"(":"admitted"},"version":2})");
    EXPECT_EQ(ledger.resolution(identity, "fp").kind, Kind::skip);
    // A second history of the same folder reads it back.
    EXPECT_EQ(h.open().storedResolution(2, identity.digest), Resolution::admitted);
}

TEST(ProcessedGroupLedger, EarlierFingerprintsAreReadAndNeverWritten) {
    History h;
    const QByteArray legacy = R"(["aaa","bbb"])";
    h.write("processed_groups.json", legacy);
    ProcessedGroupLedger ledger = h.open();
    // A matching legacy fingerprint, "bbb" here, gives Kind::legacy even for a strong identity;
    // "ccc" is not in the list, so the identity is admitted.
    EXPECT_EQ(ledger.resolution(strong(), "bbb").kind, Kind::legacy);
    EXPECT_EQ(ledger.resolution(strong(), "ccc").kind, Kind::admit);
    ASSERT_TRUE(ledger.record(strong(2), Resolution::alreadyProcessed).ok());
    // The first record copies the legacy fingerprints into the new file, while the old file stays
    // byte for byte as it was.
    EXPECT_TRUE(
        WatchTest::readFile(h.file()).startsWith(R"({"legacyFingerprints":["aaa","bbb"],)"));
    EXPECT_EQ(WatchTest::readFile(h.folder() + "/processed_groups.json"), legacy);

    // Read also beside a new file.
    h.write("processed_groups.json", R"(["ddd"])");
    // With both files present, "ddd" matches in the rewritten old file and "aaa" matches through
    // the copy kept in the new file.
    EXPECT_EQ(h.open().resolution(strong(), "ddd").kind, Kind::legacy);
    EXPECT_EQ(h.open().resolution(strong(), "aaa").kind, Kind::legacy);
}

TEST(ProcessedGroupLedger, MalformedFilesMakeTheHistoryUnavailable) {
    // A valid digest is 64 lower-case hex digits; each case below breaks one rule or the file
    // format.
    const QString digest = QString(64, 'a');
    const QString corrupt = "Unsupported or corrupt processed-recording history.";
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        QString message; // empty: any decoding description
    };
    const Case cases[] = {
        {"upper-case digest", "processed_groups_v2.json",
         R"({"legacyFingerprints":[],"resolutions":{"v2:)" + QString(64, 'A').toUtf8() +
             R"(":"admitted"},"version":2})",
         corrupt},
        {"v3 key", "processed_groups_v2.json",
         R"({"legacyFingerprints":[],"resolutions":{"v3:)" + digest.toUtf8() +
             R"(":"admitted"},"version":2})",
         corrupt},
        {"version 3", "processed_groups_v2.json",
         R"({"legacyFingerprints":[],"resolutions":{},"version":3})", corrupt},
        {"unknown resolution", "processed_groups_v2.json",
         R"({"legacyFingerprints":[],"resolutions":{"v2:)" + digest.toUtf8() +
             R"(":"queued"},"version":2})",
         ""},
        {"missing key", "processed_groups_v2.json", R"({"resolutions":{},"version":2})", ""},
        {"not JSON", "processed_groups_v2.json", "{", ""},
        {"legacy not an array of texts", "processed_groups.json", "[1]", ""},
    };
    for (const Case& c : cases) {
        History h;
        h.write(c.file, c.bytes);
        ProcessedGroupLedger ledger = h.open();
        // A malformed file is detected when the ledger is opened, not on first use.
        ASSERT_TRUE(ledger.loadFailure().has_value()) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(*ledger.loadFailure(), c.message) << c.name;
        }
        const auto decision = ledger.resolution(strong(), "");
        EXPECT_EQ(decision.kind, Kind::unavailable) << c.name;
        EXPECT_EQ(decision.message, *ledger.loadFailure()) << c.name;
        // Both record and persist must refuse, and the file's bytes must stay the same, so a
        // ledger that could not load never overwrites what it could not read.
        const QByteArray before = WatchTest::readFile(h.folder() + "/" + c.file);
        EXPECT_FALSE(ledger.record(strong(), Resolution::admitted).ok()) << c.name;
        EXPECT_FALSE(ledger.persist().ok()) << c.name;
        EXPECT_EQ(WatchTest::readFile(h.folder() + "/" + c.file), before) << c.name;
    }
}

TEST(ProcessedGroupLedger, DecisionsAndTheirOrder) {
    History h;
    ProcessedGroupLedger ledger = h.open();
    const auto id = strong();
    // processOnce is not a final decision: the identity is still admitted afterwards.
    ASSERT_TRUE(ledger.record(id, Resolution::processOnce).ok());
    EXPECT_EQ(ledger.resolution(id, "").kind, Kind::admit);
    ASSERT_TRUE(ledger.record(id, Resolution::alreadyProcessed).ok());
    ASSERT_TRUE(ledger.record(id, Resolution::admitted).ok());
    // alreadyProcessed came first, so the later admitted record does not replace it.
    EXPECT_EQ(ledger.storedResolution(2, id.digest), Resolution::alreadyProcessed)
        << "the first final decision wins";

    // A weak identity is admitted only after a decision of the user.
    const auto w = weak();
    // Recording a weak identity as admitted is refused until processOnce has been recorded for it.
    const auto refused = ledger.record(w, Resolution::admitted);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Weak recording identity requires an explicit "
                                         "process-once decision before admission.");
    ASSERT_TRUE(ledger.record(w, Resolution::processOnce).ok());
    // A weak identity resolves to Kind::weak whatever is stored, so the caller always has to
    // decide.
    EXPECT_EQ(ledger.resolution(w, "").kind, Kind::weak) << "weak whatever is stored";
    EXPECT_TRUE(ledger.record(w, Resolution::admitted).ok());
    EXPECT_EQ(ledger.storedResolution(2, w.digest), Resolution::admitted);

    WatchRecordingIdentity malformed = strong();
    // Upper-casing the digest breaks the lower-case hex rule, so the identity is refused by both
    // resolution and record.
    malformed.digest = malformed.digest.toUpper();
    EXPECT_EQ(ledger.resolution(malformed, "").message, "Unsupported recording identity.");
    EXPECT_EQ(ledger.record(malformed, Resolution::admitted).error().message(),
              "Unsupported recording identity.");
}

TEST(ProcessedGroupLedger, UnavailableAfterAFailedWriteUntilOneSucceeds) {
    History h;
    bool failing = true;
    // The writer reads failing by reference, so the test can switch storage back on without
    // reopening the ledger.
    ProcessedGroupLedger ledger = h.open([&](const QByteArray& bytes, const QString& path) {
        if (failing) {
            return Result<Done, QString>(QString("No space left on device"));
        }
        return ProcessedGroupLedger::standardWrite(bytes, path);
    });
    const auto id = strong();
    const auto failed = ledger.record(id, Resolution::admitted);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "No space left on device");
    // After a failed write, nothing is stored for the identity, and every identity, even one never
    // recorded, resolves as unavailable with the writer's message.
    EXPECT_EQ(ledger.storedResolution(2, id.digest), std::nullopt) << "storage unchanged";
    EXPECT_EQ(ledger.resolution(strong(2), "").kind, Kind::unavailable);
    EXPECT_EQ(ledger.resolution(strong(2), "").message, "No space left on device");

    failing = false;
    // persist retries the write; once it succeeds, persistenceError is cleared and new identities
    // are admitted again.
    ASSERT_TRUE(ledger.persist().ok());
    EXPECT_EQ(ledger.persistenceError(), std::nullopt);
    EXPECT_EQ(ledger.resolution(strong(2), "").kind, Kind::admit);
}

TEST(ProcessedGroupLedger, LegacyFingerprintAndKeys) {
    // Compared with a fixed 64-hex-digit value, so any change in how a clip is fingerprinted fails
    // here.
    EXPECT_EQ(ProcessedGroupLedger::legacyFingerprint({WatchTest::clip("/w/DJI_0001.MP4", 1)}),
              "7eaa1c316836d22bfc57afdfaa00d26a538151e1b32eb33dd9faa9531b6e0e68");
    // A key is "v2:" followed by exactly 64 hex digits; 63 digits, or a non-hex letter such as
    // 'g', is rejected.
    EXPECT_TRUE(ProcessedGroupLedger::isValidKey("v2:" + QString(64, 'f')));
    EXPECT_FALSE(ProcessedGroupLedger::isValidKey("v2:" + QString(63, 'f')));
    EXPECT_FALSE(ProcessedGroupLedger::isValidKey("v2:" + QString(64, 'g')));
}
