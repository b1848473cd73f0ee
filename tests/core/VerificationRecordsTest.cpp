/*
 * Checks three verification records and how each is written to JSON and read back. The per-pair
 * result gathers checks and derives its worst severity, first failure and summary from them. The
 * status value has an optional message, and the older single-file result must be written back
 * unchanged. The two newer readers map unknown enum words and numbers to fallbacks but reject
 * wrong JSON types and missing keys, while the older reader is strict throughout. The helpers fix
 * the label, time and duration, so only the checks vary between cases.
 */
#include "Core/SourceTargetResult.h"
#include "Core/VerificationResult.h"
#include "Core/VerificationStatus.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using Kind = VerificationCheck::Kind;

namespace {

QJsonObject parse(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Passing through serialised text means the reader sees what a stored file would hold, not the
// in-memory object.
QJsonObject reparse(const QJsonObject& object) {
    return QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
}

VerificationCheck check(CheckSeverity severity, QString detail, Kind kind = Kind::duration) {
    return VerificationCheck{kind, severity, "Label", std::move(detail)};
}

// This is the fast tier with a whole-second UTC time and a 1.25 second duration. The whole-second
// time is why its stored text has no fraction.
SourceTargetResult resultWith(QList<VerificationCheck> checks) {
    return SourceTargetResult{SourceTargetResult::Tier::fast, std::move(checks),
                              QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC), 1.25};
}

} // namespace

TEST(SourceTargetResult, DerivedValuesFollowTheWorstFindings) {
    struct Case {
        QList<VerificationCheck> checks;
        CheckSeverity worst;
        std::optional<QString> firstFailure;
        QString summary;
    };
    // Severity ranks pass, info, warning, fail. Info still counts as all passed in the summary. A
    // single warning shows its own detail, while two warnings give a count. When there are
    // failures, the first failing detail in list order becomes both the first failure and the
    // summary, whatever warnings come before it.
    const Case cases[] = {
        {{}, CheckSeverity::pass, std::nullopt, "All checks passed"},
        {{check(CheckSeverity::pass, "p"), check(CheckSeverity::info, "i")},
         CheckSeverity::info,
         std::nullopt,
         "All checks passed"},
        {{check(CheckSeverity::info, "i"), check(CheckSeverity::warning, "drift 40 ms")},
         CheckSeverity::warning,
         std::nullopt,
         "drift 40 ms"},
        {{check(CheckSeverity::warning, "w1"), check(CheckSeverity::warning, "w2")},
         CheckSeverity::warning,
         std::nullopt,
         "2 warnings"},
        {{check(CheckSeverity::warning, "w1"), check(CheckSeverity::fail, "short by 3 packets"),
          check(CheckSeverity::warning, "w2"), check(CheckSeverity::fail, "second failure")},
         CheckSeverity::fail,
         QString("short by 3 packets"),
         "short by 3 packets"},
    };
    for (const Case& c : cases) {
        const SourceTargetResult result = resultWith(c.checks);
        EXPECT_EQ(result.worstSeverity(), c.worst) << c.summary.toStdString();
        EXPECT_EQ(result.firstFailureDetail(), c.firstFailure) << c.summary.toStdString();
        EXPECT_EQ(result.summary(), c.summary);
    }
}

TEST(SourceTargetResult, RoundTripsThroughItsStoredForm) {
    SourceTargetResult result = resultWith({check(CheckSeverity::pass, "ok", Kind::readability),
                                            check(CheckSeverity::fail, "bad", Kind::hashMatch)});
    // The tier is changed after construction so the test sees 'thorough' written, not just the
    // default.
    result.tier = SourceTargetResult::Tier::thorough;
    const QJsonObject written = result.toJson();
    EXPECT_EQ(written.value("tier").toString(), "thorough");
    EXPECT_EQ(written.value("verifiedAt").toString(), "2024-05-01T12:00:00Z");
    // Severity is stored as its number, fail being 3, while the kind is stored as its word.
    EXPECT_EQ(written.value("checks").toArray().at(1).toObject().value("severity").toInt(), 3);
    EXPECT_EQ(written.value("checks").toArray().at(1).toObject().value("kind").toString(),
              "hashMatch");
    EXPECT_EQ(SourceTargetResult::fromJson(reparse(written)).value(), result);
}

TEST(SourceTargetResult, ReadsUnknownValuesTolerantlyAndWrongTypesStrictly) {
    const QString checkTemplate = R"({"kind":%1,"severity":%2,"label":"L","detail":"D"})";
    const QString resultTemplate =
        R"({"tier":%1,"checks":[%2],"verifiedAt":"2024-05-01T12:00:00Z","duration":2})";
    auto read = [&](const QString& tier, const QString& kind, const QString& severity) {
        return SourceTargetResult::fromJson(
            parse(resultTemplate.arg(tier, checkTemplate.arg(kind, severity))));
    };
    struct Tolerant {
        QString tier, kind, severity;
        SourceTargetResult::Tier expectedTier;
        Kind expectedKind;
        CheckSeverity expectedSeverity;
    };
    // Unknown values do not fail the read. Any tier text other than exactly 'thorough' gives fast,
    // so case matters. An unknown or miscased kind gives unknown, and a severity number outside 0
    // to 3 becomes warning.
    const Tolerant tolerant[] = {
        {R"("fast")", R"("avDrift")", "1", SourceTargetResult::Tier::fast, Kind::avDrift,
         CheckSeverity::info},
        {R"("Thorough")", R"("hashmatch")", "7", SourceTargetResult::Tier::fast, Kind::unknown,
         CheckSeverity::warning},
        {R"("")", R"("")", "-1", SourceTargetResult::Tier::fast, Kind::unknown,
         CheckSeverity::warning},
        {R"("thorough")", R"("gpmdParity")", "0", SourceTargetResult::Tier::thorough,
         Kind::gpmdParity, CheckSeverity::pass},
    };
    for (const Tolerant& c : tolerant) {
        const auto decoded = read(c.tier, c.kind, c.severity);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        EXPECT_EQ(decoded.value().tier, c.expectedTier);
        const VerificationCheck& only = decoded.value().checks.at(0);
        EXPECT_EQ(only.kind, c.expectedKind);
        EXPECT_EQ(only.severity, c.expectedSeverity);
        EXPECT_EQ(only.label, "L");
        EXPECT_EQ(only.detail, "D");
        // Written back in the known vocabulary.
        const QJsonObject rewritten = only.toJson();
        // The fallback values are what get written back, so the unrecognised input is not kept on
        // rewrite.
        EXPECT_EQ(rewritten.value("severity").toInt(), int(c.expectedSeverity));
        EXPECT_EQ(rewritten.value("kind").toString(), VerificationCheck::kindText(c.expectedKind));
    }

    // Each entry breaks the type of a single key or drops a required one. Severity is a string or
    // a fraction, kind or tier is a number, or a check is a plain number. One check lacks its
    // detail, verifiedAt is missing or unreadable, checks is an object, or duration is a string.
    const QString failing[] = {
        resultTemplate.arg(R"("fast")", checkTemplate.arg(R"("duration")", R"("2")")),
        resultTemplate.arg(R"("fast")", checkTemplate.arg(R"("duration")", "2.5")),
        resultTemplate.arg(R"("fast")", checkTemplate.arg("3", "2")),
        resultTemplate.arg("1", checkTemplate.arg(R"("duration")", "2")),
        resultTemplate.arg(R"("fast")", "5"),
        resultTemplate.arg(R"("fast")", R"({"kind":"duration","severity":2,"label":"L"})"),
        R"({"tier":"fast","checks":[],"duration":2})",
        R"({"tier":"fast","checks":{},"verifiedAt":"2024-05-01T12:00:00Z","duration":2})",
        R"({"tier":"fast","checks":[],"verifiedAt":"2024-05-01T12:00:00Z","duration":"2"})",
        R"({"tier":"fast","checks":[],"verifiedAt":"yesterday","duration":2})",
    };
    for (const QString& json : failing) {
        EXPECT_FALSE(SourceTargetResult::fromJson(parse(json)).ok()) << json.toStdString();
    }
}

TEST(VerificationStatus, StoredFormAndTolerantType) {
    const VerificationStatus statuses[] = {
        VerificationStatus::unverified(), VerificationStatus::verifying(),
        VerificationStatus::verified(), VerificationStatus::warning("2 warnings"),
        VerificationStatus::failed("hash mismatch")};
    for (const VerificationStatus& status : statuses) {
        // Every kind of status must come back equal after passing through text.
        EXPECT_EQ(VerificationStatus::fromJson(reparse(status.toJson())).value(), status);
    }
    // A status without a message writes no errorMessage key at all.
    EXPECT_FALSE(VerificationStatus::verified().toJson().contains("errorMessage"));
    // The message counts in equality, as does the status type.
    EXPECT_NE(VerificationStatus::warning("a"), VerificationStatus::warning("b"));
    EXPECT_NE(VerificationStatus::warning("a"), VerificationStatus::failed("a"));
    EXPECT_EQ(VerificationStatus(), VerificationStatus::unverified());

    struct Case {
        QString json;
        std::optional<VerificationStatus> expected; // nullopt: fails to read
    };
    // Type words are case-sensitive. 'Verified' is unknown and reads as unverified, and a message
    // on verifying is dropped. Warning and failed need a string message, and type must be present
    // as a string.
    const Case cases[] = {
        {R"({"type":"Verified"})", VerificationStatus::unverified()},
        {R"({"type":"verifying","errorMessage":"ignored"})", VerificationStatus::verifying()},
        {R"({"type":"failed","errorMessage":"x"})", VerificationStatus::failed("x")},
        {R"({"type":"warning"})", std::nullopt},
        {R"({"type":"failed","errorMessage":null})", std::nullopt},
        {R"({"type":"warning","errorMessage":3})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"type":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = VerificationStatus::fromJson(parse(c.json));
        ASSERT_EQ(decoded.ok(), c.expected.has_value()) << c.json.toStdString();
        if (c.expected) {
            EXPECT_EQ(decoded.value(), *c.expected) << c.json.toStdString();
        }
    }
}

TEST(VerificationResult, OlderRecordIsWrittenBackUnchangedAndReadStrictly) {
    // The older record stores its file as a percent-encoded file URL and its mode as a capitalised
    // word. Writing it back must give an object equal to the one read, with no extra keys such as
    // errorMessage.
    const QString stored =
        R"({"containerValid":true,"decodingSpeed":"4.2x","duration":12.5,"fileURL":"file:///home/me/Out%20Dir/DJI_0001.MP4",
            "framesDecoded":1800,"mode":"Full","passed":true,"totalFrames":1800,"verifiedAt":"2024-05-01T12:00:00Z"})";
    const auto decoded = VerificationResult::fromJson(parse(stored));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    // Percent-encoding is decoded, so %20 becomes a space in the local path.
    EXPECT_EQ(decoded.value().fileURL.toLocalFile(), "/home/me/Out Dir/DJI_0001.MP4");
    EXPECT_EQ(decoded.value().mode, VerificationResult::VerificationMode::full);
    EXPECT_EQ(decoded.value().errorMessage, std::nullopt);
    EXPECT_EQ(decoded.value().toJson(), parse(stored));

    // Unlike the tolerant readers above, this one rejects a lowercase or unknown mode word and an
    // empty URL or one with a raw space. It also rejects a number for the passed flag, a string
    // frame count and a missing containerValid.
    const QString failing[] = {
        QString(stored).replace(R"("Full")", R"("full")"),
        QString(stored).replace(R"("Full")", R"("Thorough")"),
        QString(stored).replace(R"("file:///home/me/Out%20Dir/DJI_0001.MP4")", R"("")"),
        QString(stored).replace(R"("file:///home/me/Out%20Dir/DJI_0001.MP4")", R"("file:///a b")"),
        QString(stored).replace(R"("passed":true)", R"("passed":1)"),
        QString(stored).replace(R"("framesDecoded":1800)", R"("framesDecoded":"1800")"),
        QString(stored).replace(R"("containerValid":true,)", ""),
    };
    for (const QString& json : failing) {
        EXPECT_FALSE(VerificationResult::fromJson(parse(json)).ok()) << json.toStdString();
    }
    // Modes are listed quick first, then full.
    EXPECT_EQ(VerificationResult::allModes(), (QList{VerificationResult::VerificationMode::quick,
                                                     VerificationResult::VerificationMode::full}));
}
