/*
 * Tests RecordingStartResolver, which picks a recording's start instant from ranked signals: a
 * manual override, then the first dated sidecar cue, then the filename timestamp, then a plausible
 * embedded creation date, then the file system's birth time. ClipMaker creates each clip in a
 * MediaFixture with a fresh numbered stem, so the files of different clips never collide. A fixed
 * "now" and a zone two hours ahead of UTC keep the plausibility window and local-time conversion
 * independent of the machine. The tests also cover the mismatch report when sidecar and filename
 * differ by more than 120 s, lenient normalising of out-of-range components in date(), and
 * round-tripping Provenance through its raw text.
 */
#include "Discovery/RecordingStartResolver.h"

#include "Media/SRTParser.h"

#include "MediaFixture.h"
#include "TestDates.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>

using QuorvelTest::dateComponents;
using QuorvelTest::MediaFixture;
using RecordingStartResolver::Mismatch;
using RecordingStartResolver::Provenance;
using RecordingStartResolver::Resolution;

namespace {

// A zone two hours ahead of UTC, so that no test depends on the machine's zone.
const QTimeZone plusTwo = QTimeZone(2 * 3600);

// The "Z" suffix makes each parsed value a UTC instant; ISODateWithMs keeps fractional seconds.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Builds one cue at 0 ms in which the wall clock sits between font tags after a frame-count line,
// so the date must be picked out from surrounding telemetry.
QByteArray cueText(const char* wallClock) {
    return QByteArray("1\n00:00:00,000 --> 00:00:00,033\n<font>FrameCnt : 1\n") + wallClock +
           "\n</font>\n\n";
}

// A first piece as discovery describes it. The video file need not be media:
// only its file-system dates are read.
struct ClipMaker {
    MediaFixture card;
    int count = 0;

    // With videoExists false the video path is only a name. Writing placeholder bytes gives the
    // file a real birth time to read.
    DJIClip clip(const std::optional<QByteArray>& sidecar,
                 std::optional<DateComponents> timestamp = std::nullopt,
                 std::optional<QDateTime> creationDate = std::nullopt, bool videoExists = false) {
        ++count;
        DJIClip clip;
        // The count is zero-padded to four digits, which gives each clip made by one maker a
        // distinct stem.
        clip.stem = QStringLiteral("DJI_%1").arg(count, 4, 10, QChar('0'));
        clip.videoFilePath = card.path(clip.stem + ".MP4");
        if (videoExists) {
            card.writeFile(clip.stem + ".MP4", "not really a movie");
        }
        if (sidecar) {
            clip.srtFilePath = card.writeFile(clip.stem + ".SRT", *sidecar);
        }
        clip.filenameTimestamp = timestamp;
        clip.creationDate = creationDate;
        return clip;
    }
};

const QDateTime now = utc("2026-12-14T12:00:00Z");

} // namespace

TEST(RecordingStartResolver, SidecarWallClockIsReadInTheCalendarsZone) {
    ClipMaker maker;
    const DJIClip clip = maker.clip(cueText("2023-06-15 14:23:45.5"));
    // 14:23:45.5 read at +2 h gives 12:23:45.500 UTC, keeping the fraction. There is no filename
    // timestamp, so there is no mismatch.
    EXPECT_EQ(RecordingStartResolver::resolve(clip, std::nullopt, plusTwo, now),
              (Resolution{utc("2023-06-15T12:23:45.500Z"), Provenance::srtFirstCue, std::nullopt}));
    // Read in UTC, the same wall clock keeps its clock time unchanged.
    EXPECT_EQ(RecordingStartResolver::resolve(clip, std::nullopt, QTimeZone::utc(), now).date,
              utc("2023-06-15T14:23:45.500Z"));

    // A Latin-1 sidecar with CRLF line ends still gives its wall clock.
    const DJIClip latin1 = maker.clip(QByteArray("1\r\n00:00:00,000 --> 00:00:01,000\r\n"
                                                 "Caf\xE9 2023-06-15 14:23:45\r\n"));
    // Bytes that are not UTF-8 and CRLF line ends do not stop the wall clock from being found.
    EXPECT_EQ(RecordingStartResolver::resolve(latin1, std::nullopt, plusTwo, now).date,
              utc("2023-06-15T12:23:45Z"));
}

TEST(RecordingStartResolver, MismatchBeyondTwoMinutesIsReportedWhicheverSignalWins) {
    ClipMaker maker;
    const auto filename = dateComponents(2023, 6, 15, 14, 0, 0);
    const QDateTime filenameInstant = utc("2023-06-15T12:00:00Z");
    struct Case {
        const char* wallClock;
        std::optional<QDateTime> manualOverride;
        bool mismatch;
    };
    // The filename reads 14:00:00 local. 14:02:01 is 121 s off and is reported, exactly 120 s is
    // not, and 13:57:59 is 121 s early. With an override, the override date wins but the mismatch
    // is still reported.
    const Case cases[] = {
        {"2023-06-15 14:02:01", std::nullopt, true},
        {"2023-06-15 14:02:00", std::nullopt, false}, // exactly 120 s
        {"2023-06-15 13:57:59", std::nullopt, true},
        {"2023-06-15 14:05:00", utc("2020-01-01T00:00:00Z"), true},
    };
    for (const Case& c : cases) {
        const DJIClip clip = maker.clip(cueText(c.wallClock), filename);
        const Resolution resolved =
            RecordingStartResolver::resolve(clip, c.manualOverride, plusTwo, now);
        // The expected sidecar instant goes through the same parser and date(), so only the choice
        // between signals is under test here.
        const QDateTime srtInstant = *RecordingStartResolver::date(
            SRTParser::wallClock(QString::fromLatin1(c.wallClock)), plusTwo);
        EXPECT_EQ(resolved.date, c.manualOverride ? *c.manualOverride : srtInstant) << c.wallClock;
        EXPECT_EQ(resolved.provenance,
                  c.manualOverride ? Provenance::manualOverride : Provenance::srtFirstCue);
        // Mismatch holds the sidecar instant first and the filename instant second.
        EXPECT_EQ(resolved.mismatch,
                  c.mismatch ? std::optional(Mismatch{srtInstant, filenameInstant}) : std::nullopt)
            << c.wallClock;
    }
}

TEST(RecordingStartResolver, FallsBackThroughFileNameEmbeddedAndFileSystemDates) {
    ClipMaker maker;
    const auto stamp = dateComponents(2023, 6, 15, 14, 0, 0);

    // No sidecar, or one without any wall clock: the file name wins.
    for (const auto& sidecar :
         {std::optional<QByteArray>(), std::optional<QByteArray>("1\n00:00:00,000 --> "
                                                                 "00:00:01,000\nISO 100\n")}) {
        // A sidecar with no date-looking line is treated the same as having no sidecar at all.
        EXPECT_EQ(
            RecordingStartResolver::resolve(maker.clip(sidecar, stamp), std::nullopt, plusTwo, now),
            (Resolution{utc("2023-06-15T12:00:00Z"), Provenance::filename, std::nullopt}));
    }

    // Embedded creation dates count only from 2010 until a day after now.
    struct Case {
        QDateTime embedded;
        bool plausible;
    };
    const Case cases[] = {
        {utc("2009-12-31T23:59:59Z"), false},
        {utc("2010-01-01T00:00:00Z"), true},
        {now.addSecs(86'400), true},
        {now.addSecs(86'401), false},
    };
    for (const Case& c : cases) {
        const Resolution resolved = RecordingStartResolver::resolve(
            maker.clip(std::nullopt, std::nullopt, c.embedded), std::nullopt, plusTwo, now);
        const Resolution expected =
            c.plausible ? Resolution{c.embedded, Provenance::embeddedCreationTime, std::nullopt}
                        : Resolution{};
        EXPECT_EQ(resolved, expected) << c.embedded.toString(Qt::ISODate).toStdString();
    }

    // The file system's creation date comes last, with the same window.
    const DJIClip onDisk =
        maker.clip(std::nullopt, std::nullopt, utc("2001-01-01T00:00:00Z"), true);
    // With "now" set to 2005, the freshly written file's birth time is far in the future, and the
    // 2001 embedded date is before 2010, so the same window rejects both.
    EXPECT_EQ(
        RecordingStartResolver::resolve(onDisk, std::nullopt, plusTwo, utc("2005-01-01T00:00:00Z")),
        Resolution{});
    // Some file systems record no birth time; the last check is skipped there instead of failing.
    const QDateTime born = QFileInfo(onDisk.videoFilePath).birthTime();
    if (!born.isValid()) {
        GTEST_SKIP() << "this file system keeps no creation dates";
    }
    // Against the real current time the new file's birth time falls inside the window and is
    // returned in UTC.
    EXPECT_EQ(RecordingStartResolver::resolve(onDisk, std::nullopt, plusTwo,
                                              QDateTime::currentDateTimeUtc()),
              (Resolution{born.toUTC(), Provenance::filesystem, std::nullopt}));
}

TEST(RecordingStartResolver, OnlyTheFirstDatedCueCounts) {
    ClipMaker maker;
    // The hour is written in Arabic-Indic digits: it matches but does not read.
    const QByteArray sidecar = cueText("2023-06-15 1\xD9\xA4:23:45") +
                               "2\n00:00:01,000 --> 00:00:02,000\n2023-06-15 14:23:46\n";
    const DJIClip clip = maker.clip(sidecar, dateComponents(2023, 6, 15, 14, 0, 0));
    EXPECT_EQ(RecordingStartResolver::resolve(clip, std::nullopt, plusTwo, now),
              (Resolution{utc("2023-06-15T12:00:00Z"), Provenance::filename, std::nullopt}));
}

TEST(RecordingStartResolver, RealSidecarsAndDamagedOnes) {
    ClipMaker maker;
    struct Case {
        const char* name;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"old_format.SRT", utc("2017-08-05T12:11:51Z")},
        {"broken_incomplete.SRT", utc("2017-07-03T08:15:03Z")},
        {"air2s.srt", utc("2022-08-07T11:40:40.774Z")},
        {"p4p_sample.SRT", std::nullopt},
    };
    for (const Case& c : cases) {
        DJIClip clip = maker.clip(std::nullopt);
        // The clip is made without a sidecar and then pointed at a copy of a shared sample;
        // p4p_sample yields no date.
        clip.srtFilePath = maker.card.copySharedMedia(QStringLiteral("srt/") + c.name, c.name);
        EXPECT_EQ(RecordingStartResolver::resolve(clip, std::nullopt, plusTwo, now).date,
                  c.expected)
            << c.name;
    }
    // Unreadable sidecars just remove the signal.
    DJIClip gone = maker.clip(std::nullopt, dateComponents(2023, 6, 15, 14, 0, 0));
    // This path is never written, so the sidecar read fails and the filename takes over.
    gone.srtFilePath = maker.card.path("gone.SRT");
    EXPECT_EQ(RecordingStartResolver::resolve(gone, std::nullopt, plusTwo, now).provenance,
              Provenance::filename);
    // An absent path and a directory named like a sidecar both yield no wall clock.
    EXPECT_FALSE(RecordingStartResolver::firstCueWallClock(std::nullopt));
    EXPECT_FALSE(RecordingStartResolver::firstCueWallClock(maker.card.makeFolder("dir.SRT")));
}

TEST(RecordingStartResolver, ComponentsBecomeInstantsLikeALenientCalendar) {
    struct Case {
        DateComponents components;
        std::optional<QDateTime> expected;
    };
    DateComponents withNanos = dateComponents(2023, 6, 15, 14, 23, 45);
    withNanos.nanosecond = 100'000'000;
    DateComponents noSecond = dateComponents(2023, 6, 15, 14, 23, 45);
    noSecond.second.reset();
    // Out-of-range parts roll over. Month 13 becomes January 2024, and 00:00 at +2 h is
    // 2023-12-31T22:00Z. Month 0 with second -1 becomes 23:59:59 on the last day of November 2022
    // local, which is 21:59:59Z. A missing second or a month of INT_MIN gives no date.
    const Case cases[] = {
        {withNanos, utc("2023-06-15T12:23:45.100Z")},
        {dateComponents(2023, 13, 1, 0, 0, 0), utc("2023-12-31T22:00:00Z")},  // January 2024
        {dateComponents(2023, 1, 32, 0, 0, 0), utc("2023-01-31T22:00:00Z")},  // February 1st
        {dateComponents(2023, 6, 15, 24, 0, 0), utc("2023-06-15T22:00:00Z")}, // next midnight
        {dateComponents(2023, 0, 1, 0, 0, -1), utc("2022-11-30T21:59:59Z")},
        {noSecond, std::nullopt},
        {dateComponents(2023, INT_MIN, 1, 0, 0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingStartResolver::date(c.components, plusTwo), c.expected);
    }
    EXPECT_FALSE(RecordingStartResolver::date(std::nullopt, plusTwo));

    // A camera clock that ignores daylight saving can show the skipped hour.
    const QTimeZone berlin("Europe/Berlin");
    // The zone database may not know this zone, in which case these checks are skipped.
    if (berlin.isValid()) {
        // 02:30 falls in the hour skipped by the daylight-saving jump. It is read with the +1 h
        // offset in force before the jump, giving 01:30 UTC, the same offset used for 01:30.
        EXPECT_EQ(RecordingStartResolver::date(dateComponents(2023, 3, 26, 2, 30, 0), berlin),
                  utc("2023-03-26T01:30:00Z"));
        EXPECT_EQ(RecordingStartResolver::date(dateComponents(2023, 3, 26, 1, 30, 0), berlin),
                  utc("2023-03-26T00:30:00Z"));
    }
}

// The raw text must match exactly: a different capitalisation or an empty string gives no
// provenance.
TEST(RecordingStartResolver, ProvenanceTextsAndLabels) {
    const std::tuple<Provenance, const char*, const char*> cases[] = {
        {Provenance::manualOverride, "manualOverride", "manual override"},
        {Provenance::srtFirstCue, "srtFirstCue", "SRT first cue"},
        {Provenance::filename, "filename", "filename datetime"},
        {Provenance::embeddedCreationTime, "embeddedCreationTime", "embedded creation_time"},
        {Provenance::filesystem, "filesystem", "filesystem date"},
        {Provenance::unavailable, "unavailable", "no usable signal"},
    };
    for (const auto& [provenance, raw, label] : cases) {
        EXPECT_EQ(RecordingStartResolver::rawValue(provenance), raw);
        EXPECT_EQ(RecordingStartResolver::label(provenance), label);
        EXPECT_EQ(RecordingStartResolver::provenanceFromRawValue(raw), provenance);
    }
    EXPECT_FALSE(RecordingStartResolver::provenanceFromRawValue("SRTFirstCue"));
    EXPECT_FALSE(RecordingStartResolver::provenanceFromRawValue(""));
}
