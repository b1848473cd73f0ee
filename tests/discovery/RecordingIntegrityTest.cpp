/*
 * Tests how RecordingIntegrity::evaluateNow turns a recording group into a resolved start date,
 * its provenance, whether a non-embedded signal was used, and an ordered list of flags. Each
 * fixture test builds a group around one first clip whose video path is never written, so only the
 * sidecar, the filename timestamp and the embedded creation date can supply a date. evaluate pins
 * the zone to UTC-5 and "now" to kNow, so the plausibility window and local-time conversion do not
 * depend on the machine. The free-standing tests check the fixed flag texts, the rounding in
 * compactDuration, and how flag kinds and whole results compare for equality.
 */
#include "Discovery/RecordingIntegrity.h"

#include "MediaFixture.h"
#include "TestDates.h"

#include <QCoroTask>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using QuorvelTest::MediaFixture;
using Provenance = RecordingStartResolver::Provenance;
using Kind = RecordingIntegrity::Flag::Kind;
using Type = Kind::Type;

// Five hours behind UTC, whatever the machine's zone.
const QTimeZone kZone(-5 * 3600);
// Upper end of the plausible window for embedded dates: the cases below show that a date up to 86
// 400 s after it still counts.
const QDateTime kNow = QDateTime::fromString("2024-03-01T12:00:00Z", Qt::ISODate);
// Lies inside the window, so it raises no flag as an embedded date, and it also serves as a manual
// override value.
const QDateTime kPlausible = QDateTime::fromString("2023-06-15T10:00:00Z", Qt::ISODate);

// Builds SRT text with one numbered cue per pair. Each cue starts at the given offset and ends 33
// ms later, capped at ,999 so it stays in the same second, and its body is the wall-clock text.
// For example, {10000, ...} gives "00:00:10,000 --> 00:00:10,033". Whole seconds never carry into
// the minutes field, so offsets must stay under 60 000 ms.
QByteArray sidecarAt(const QList<QPair<qint64, QString>>& cues) {
    QByteArray text;
    int index = 1;
    for (const auto& [startMs, wallClock] : cues) {
        text +=
            QStringLiteral("%1\n00:00:%2,%3 --> 00:00:%2,%4\n%5\n\n")
                .arg(index++)
                .arg(startMs / 1000, 2, 10, QLatin1Char('0'))
                .arg(startMs % 1000, 3, 10, QLatin1Char('0'))
                .arg(startMs % 1000 + 33 > 999 ? 999 : startMs % 1000 + 33, 3, 10, QLatin1Char('0'))
                .arg(wallClock)
                .toUtf8();
    }
    return text;
}

// The first piece of a recording. The video path does not exist, so the file
// system offers no date of its own; the sidecar is a real file when given.
struct Piece {
    // When set, it is written to a real file and its path is stored on the clip; when absent, the
    // clip has no sidecar path.
    std::optional<QByteArray> sidecar;
    std::optional<DateComponents> filenameTimestamp;
    std::optional<QDateTime> creationDate;
};

class RecordingIntegrityTest : public ::testing::Test {
protected:
    // Wraps a single clip in a group with the given completeness. Each sidecar gets a new numbered
    // name under srt/, so a second call in the same test does not overwrite a sidecar an earlier
    // group still points at.
    RecordGroup
    group(const Piece& piece,
          RecordGroup::Completeness completeness = RecordGroup::Completeness::complete) {
        DJIClip clip;
        clip.id = QUuid::createUuid();
        // Nothing is ever written under gone/, so the file-system birth-time fallback never finds
        // a date.
        clip.videoFilePath = m_card.path("gone/DJI_20230615100000_0001_D.MP4");
        clip.stem = QStringLiteral("DJI_20230615100000_0001_D");
        clip.filenameTimestamp = piece.filenameTimestamp;
        clip.creationDate = piece.creationDate;
        if (piece.sidecar) {
            clip.srtFilePath =
                m_card.writeFile(QStringLiteral("srt/%1.SRT").arg(++m_sidecars), *piece.sidecar);
        }
        RecordGroup g;
        g.clips = {clip};
        g.completeness = completeness;
        return g;
    }

    RecordingIntegrity evaluate(const RecordGroup& g, const ConversionSettings& settings = {}) {
        return RecordingIntegrity::evaluateNow(g, settings, kZone, kNow);
    }

    // Keeps the flags' order so tests can compare the whole ordered list in one expectation.
    static QList<Kind> kinds(const RecordingIntegrity& result) {
        QList<Kind> all;
        for (const auto& flag : result.flags) {
            all.append(flag.kind);
        }
        return all;
    }

    MediaFixture m_card;
    int m_sidecars = 0;
};

TEST_F(RecordingIntegrityTest, AGroupWithoutClipsHasNothingToSay) {
    // A group with no clips must equal a default-constructed result: no date, no flags, provenance
    // unavailable.
    const RecordingIntegrity result = evaluate(RecordGroup{});
    EXPECT_EQ(result, RecordingIntegrity{});
    EXPECT_EQ(result.provenance, Provenance::unavailable);
    EXPECT_FALSE(result.hasWarnings());
}

TEST_F(RecordingIntegrityTest, ASidecarDisagreeingWithTheFileNameIsFlaggedBySize) {
    // The file name says 10:00:00 local; the sidecar 3 minutes later or earlier.
    for (const QString& cue :
         {QStringLiteral("2023-06-15 10:03:00"), QStringLiteral("2023-06-15 09:57:00")}) {
        // Both cues are 180 s away from the filename's 10:00:00, one later and one earlier, and
        // both yield a payload of 180, so the reported size is a magnitude without a sign.
        const RecordGroup g =
            group({sidecarAt({{0, cue}}), QuorvelTest::dateComponents(2023, 6, 15, 10, 0, 0),
                   kPlausible});
        const RecordingIntegrity result = evaluate(g);
        EXPECT_EQ(result.provenance, Provenance::srtFirstCue);
        EXPECT_EQ(kinds(result), QList<Kind>{Kind::srtFilenameMismatch(180)});
        EXPECT_EQ(result.flags.at(0).kind.shortLabel(),
                  QStringLiteral("SRT/filename differ by 3 min"));
        // True because the date came from the sidecar rather than from the embedded creation time.
        EXPECT_TRUE(result.usedNonEmbeddedSignal);
        EXPECT_TRUE(result.hasWarnings());
        // Local time in the zone given: 10:03 at UTC-5 is 15:03 UTC.
        if (cue.endsWith("10:03:00")) {
            EXPECT_EQ(result.resolvedDate,
                      QDateTime::fromString("2023-06-15T15:03:00Z", Qt::ISODate));
        }

        // A manual override wins and clears every flag, including the mismatch. It still counts as
        // a non-embedded signal.
        ConversionSettings overridden;
        overridden.dateOverride = kPlausible;
        const RecordingIntegrity manual = evaluate(g, overridden);
        EXPECT_EQ(manual.provenance, Provenance::manualOverride);
        EXPECT_EQ(manual.resolvedDate, kPlausible);
        EXPECT_TRUE(manual.flags.isEmpty());
        EXPECT_TRUE(manual.usedNonEmbeddedSignal);
    }
}

// Boundary cases: the epoch and the last second of 2009 are rejected, the first second of 2010 is
// accepted, kNow plus 86 400 s is accepted and one second more is rejected. The filename always
// supplies the date, so provenance stays filename and the flag names it.
TEST_F(RecordingIntegrityTest, AnEmbeddedDateOutsideThePlausibleWindowIsFlagged) {
    struct Case {
        QDateTime embedded;
        bool flagged;
    };
    const Case cases[] = {
        {QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), true},
        {QDateTime::fromString("2009-12-31T23:59:59Z", Qt::ISODate), true},
        {QDateTime::fromString("2010-01-01T00:00:00Z", Qt::ISODate), false},
        {kNow.addSecs(86'400), false},
        {kNow.addSecs(86'401), true},
    };
    for (const Case& c : cases) {
        const RecordingIntegrity result = evaluate(
            group({std::nullopt, QuorvelTest::dateComponents(2023, 6, 15, 10, 0, 0), c.embedded}));
        EXPECT_EQ(result.provenance, Provenance::filename);
        EXPECT_EQ(kinds(result), c.flagged
                                     ? QList<Kind>{Kind::embeddedDateUnusable(Provenance::filename)}
                                     : QList<Kind>{})
            << c.embedded.toString(Qt::ISODate).toStdString();
    }
    // The explanation names whichever provenance replaced the embedded date, as the srtFirstCue
    // variant further down also shows.
    EXPECT_EQ(Kind::embeddedDateUnusable(Provenance::filename).explanation(),
              QStringLiteral("The file's embedded creation time is implausible; Quorvel uses the "
                             "filename datetime instead. Re-export to stamp a correct timecode."));
}

// With an implausible embedded date and no other signal, only noSignalAtAll is raised;
// embeddedDateUnusable is not added on top.
TEST_F(RecordingIntegrityTest, WithoutAnyDateOnlyTheMissingSignalIsFlagged) {
    const RecordingIntegrity none = evaluate(
        group({std::nullopt, std::nullopt, QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())}));
    EXPECT_EQ(none.provenance, Provenance::unavailable);
    EXPECT_EQ(none.resolvedDate, std::nullopt);
    EXPECT_EQ(kinds(none), QList<Kind>{Kind::of(Type::noSignalAtAll)});
    EXPECT_FALSE(none.usedNonEmbeddedSignal);

    // A plausible embedded date alone raises no flag, and usedNonEmbeddedSignal stays false.
    const RecordingIntegrity embedded = evaluate(group({std::nullopt, std::nullopt, kPlausible}));
    EXPECT_EQ(embedded.provenance, Provenance::embeddedCreationTime);
    EXPECT_EQ(embedded.resolvedDate, kPlausible);
    EXPECT_TRUE(embedded.flags.isEmpty());
    EXPECT_FALSE(embedded.usedNonEmbeddedSignal);
}

TEST_F(RecordingIntegrityTest, ChaptersAndSlowMotionComeLastAndSlowMotionIsNoWarning) {
    // The two cues are 10 s apart in playback but only 4 s apart in wall clock; the evaluation
    // reports this as slowMotionDualTimebase.
    const QByteArray slow = sidecarAt({{0, "2023-06-15 10:00:00"}, {10000, "2023-06-15 10:00:04"}});

    const RecordingIntegrity slowOnly =
        evaluate(group({slow, QuorvelTest::dateComponents(2023, 6, 15, 10, 0, 0), kPlausible}));
    EXPECT_EQ(kinds(slowOnly), QList<Kind>{Kind::of(Type::slowMotionDualTimebase)});
    // The slow-motion flag alone does not make hasWarnings true.
    EXPECT_FALSE(slowOnly.hasWarnings());

    // With no filename timestamp no mismatch can arise, so the chapter flag comes first and slow
    // motion follows it.
    const RecordingIntegrity missing = evaluate(
        group({slow, std::nullopt, kPlausible}, RecordGroup::Completeness::missingFirstChapter));
    EXPECT_EQ(kinds(missing), (QList<Kind>{Kind::of(Type::missingFirstChapter),
                                           Kind::of(Type::slowMotionDualTimebase)}));
    EXPECT_TRUE(missing.hasWarnings());

    // At most one flag from each step, in order.
    const RecordingIntegrity all =
        evaluate(group({sidecarAt({{0, "2023-06-15 10:05:00"}, {10000, "2023-06-15 10:05:04"}}),
                        QuorvelTest::dateComponents(2023, 6, 15, 10, 0, 0),
                        QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())},
                       RecordGroup::Completeness::chapterGap));
    // Expected order: the unusable embedded date (naming srtFirstCue, because the sidecar won),
    // then the 300 s mismatch (10:05 against 10:00), then the chapter gap, then slow motion.
    EXPECT_EQ(kinds(all), (QList<Kind>{Kind::embeddedDateUnusable(Provenance::srtFirstCue),
                                       Kind::srtFilenameMismatch(300), Kind::of(Type::chapterGap),
                                       Kind::of(Type::slowMotionDualTimebase)}));
}

// The async evaluate takes no explicit "now". kPlausible is in the past, so the outcome matches
// evaluateNow.
TEST_F(RecordingIntegrityTest, EvaluationRunsOffTheCallingThreadWithTheSameAnswer) {
    const RecordGroup g =
        group({std::nullopt, QuorvelTest::dateComponents(2023, 6, 15, 10, 0, 0), kPlausible});
    // QCoro::waitFor blocks the test until the coroutine finishes and returns its result.
    const RecordingIntegrity result =
        QCoro::waitFor(RecordingIntegrity::evaluate(g, ConversionSettings{}, kZone));
    EXPECT_EQ(result.provenance, Provenance::filename);
    EXPECT_TRUE(result.usedNonEmbeddedSignal);
    EXPECT_TRUE(result.flags.isEmpty());
}

// The mismatch label formats its seconds through compactDuration, so 3660 s reads "1 h 1 min".
TEST(RecordingIntegrityFlags, LabelsAndExplanationsAreTheFixedTexts) {
    const QList<std::tuple<Kind, QString, QString>> cases{
        {Kind::srtFilenameMismatch(3660), "SRT/filename differ by 1 h 1 min",
         "The .SRT telemetry and the filename timestamp disagree by more than two minutes; the "
         "SRT value is used. Verify the camera clock."},
        {Kind::embeddedDateUnusable(Provenance::srtFirstCue), "bad embedded date",
         "The file's embedded creation time is implausible; Quorvel uses the SRT first cue "
         "instead. Re-export to stamp a correct timecode."},
        {Kind::of(Type::noSignalAtAll), "no recording date",
         "No .SRT, filename, or valid embedded date — Quorvel can't stamp a real timecode. "
         "Re-export with a manual date to fix."},
        {Kind::of(Type::slowMotionDualTimebase), "slow-mo",
         "Slow-motion: playback runs longer than real time. The timecode starts at the real "
         "recording instant and advances at the playback rate."},
        {Kind::of(Type::missingFirstChapter), "missing chapter 01",
         "This recording's chapter 01 isn't in this folder — a GoPro recording never starts "
         "above chapter 01 on camera, so it was likely moved or left out of the copy. Joining "
         "still produces a valid file, just not the whole recording."},
        {Kind::of(Type::chapterGap), "missing a chapter",
         "Not every chapter of this recording could be joined into one file — a chapter is "
         "missing or broke continuity partway through. Joining still produces a valid file, just "
         "not the whole recording."},
    };
    for (const auto& [kind, label, explanation] : cases) {
        EXPECT_EQ(kind.shortLabel(), label);
        EXPECT_EQ(kind.explanation(), explanation);
    }
}

// Rounds to the nearest whole second first (59.5 becomes 60, which reads "1 min"), then truncates
// to the largest units and drops zero minutes: 179 gives 2 min, 3659 gives 1 h and 7259 gives 2 h.
TEST(RecordingIntegrityFlags, CompactDurationRoundsToTheNearestSecondThenCutsDown) {
    const QList<QPair<double, QString>> cases{
        {0, "0 s"},       {45.4, "45 s"}, {59.49, "59 s"}, {59.5, "1 min"},     {179, "2 min"},
        {3599, "59 min"}, {3600, "1 h"},  {3659, "1 h"},   {3660, "1 h 1 min"}, {7259, "2 h"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(RecordingIntegrity::compactDuration(seconds), text) << seconds;
    }
}

TEST(RecordingIntegrityFlags, EqualityComparesPayloadsAndEveryField) {
    // Payloads compare exactly, so 180.0 differs from 180.5. A NaN payload never equals itself,
    // just as floating-point == behaves.
    EXPECT_NE(Kind::srtFilenameMismatch(180.0), Kind::srtFilenameMismatch(180.5));
    EXPECT_NE(Kind::srtFilenameMismatch(std::nan("")), Kind::srtFilenameMismatch(std::nan("")));
    EXPECT_NE(Kind::embeddedDateUnusable(Provenance::filename),
              Kind::embeddedDateUnusable(Provenance::filesystem));
    EXPECT_EQ(Kind::of(Type::chapterGap), Kind::of(Type::chapterGap));

    // Result equality covers every field, so changing only usedNonEmbeddedSignal makes two results
    // unequal.
    RecordingIntegrity a;
    a.provenance = Provenance::filename;
    RecordingIntegrity b = a;
    b.usedNonEmbeddedSignal = true;
    EXPECT_NE(a, b);
}

} // namespace
