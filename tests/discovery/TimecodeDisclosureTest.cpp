/*
 * Tests TimecodeDisclosure::make, which reads a job's clips and settings and reports the source
 * timecode, the timecode to apply, where that timecode comes from and the frame rate. The file
 * also tests frameRateLabel formatting and the static detectSlowMotion sidecar check. Fixture
 * media and generated sidecar text stand in for a memory card. Each make call is a coroutine that
 * QCoro::waitFor drives to its result. Every time of day is read in the fixed kZone.
 */
#include "Discovery/TimecodeDisclosure.h"

#include "Media/StreamParameterGuard.h"
#include "MediaFixture.h"

#include <QCoroTask>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using Provenance = RecordingStartResolver::Provenance;

// Two hours ahead of UTC, whatever the machine's zone: wall clocks and the
// printed time of day are read in the zone the caller passes.
const QTimeZone kZone(2 * 3600);

// A DJI-style sidecar: one cue per (media start ms, wall clock text).
QByteArray sidecar(const QList<QPair<qint64, QString>>& cues) {
    // Cues are numbered from 1, and each one spans 33 ms from its start, so a cue at 1000 ms reads
    // "00:00:01,000 --> 00:00:01,033".
    QByteArray text;
    int index = 1;
    for (const auto& [startMs, wallClock] : cues) {
        // Formats milliseconds as HH:MM:SS,mmm. Hours are not wrapped at 24, so 90'000'000 ms
        // prints as "25:00:00,000".
        const auto stamp = [](qint64 ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3'600'000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        // QString::arg fills every %1 with the same index, so the cue number and FrameCnt always
        // match. The second arg call then fills %2, %3 and %4 in one pass.
        text += QStringLiteral("%1\n%2 --> %3\n<font size=\"28\">FrameCnt: %1, DiffTime: 33ms\n%4\n"
                               "[iso : 100] [shutter : 1/500.0]</font>\n\n")
                    .arg(index++)
                    .arg(stamp(startMs), stamp(startMs + 33), wallClock)
                    .toUtf8();
    }
    return text;
}

// Each call gets a new id. The stem drops only the last extension, so "DJI_0001.MP4" gives
// "DJI_0001". streamInfo is left unset.
DJIClip clipAt(const QString& videoPath, const std::optional<QString>& srtPath = std::nullopt) {
    DJIClip clip;
    clip.id = QUuid::createUuid();
    clip.videoFilePath = videoPath;
    clip.srtFilePath = srtPath;
    clip.stem = QFileInfo(videoPath).completeBaseName();
    return clip;
}

// With no clips, the result equals a default-constructed disclosure except for timecodeEnabled,
// and the label shows the default rate of 30.
TEST(TimecodeDisclosure, AJobWithoutClipsShowsOnlyTheSetting) {
    for (const bool stamping : {true, false}) {
        ConversionJob job;
        job.settings.preserveTimecode = stamping;
        const TimecodeDisclosure disclosure = QCoro::waitFor(TimecodeDisclosure::make(job, kZone));
        TimecodeDisclosure expected;
        expected.timecodeEnabled = stamping;
        EXPECT_EQ(disclosure, expected);
        EXPECT_EQ(disclosure.frameRateLabel(), QStringLiteral("30"));
    }
}

// The first clip is a real 25 fps fixture with an embedded 10:00:00:00 track and a sidecar. The
// second clip names a file the card never created.
TEST(TimecodeDisclosure, StampingUsesTheSidecarTimeOfDayAtThePieceRate) {
    MediaFixture card;
    ClipSpec spec;
    spec.frameRate = QStringLiteral("25");
    spec.timecode = QStringLiteral("10:00:00:00");
    const QString video = card.makeClipWithSidecar(
        "DCIM/DJI_0001.MP4",
        sidecar({{0, "2023-06-15 14:23:45.500"}, {1000, "2023-06-15 14:23:46.500"}}), spec);
    DJIClip first = clipAt(video, card.path("DCIM/DJI_0001.SRT"));
    first.streamInfo = StreamParameterGuard::probe(video).value();

    ConversionJob job;
    job.clips = {first, clipAt(card.path("DCIM/DJI_0002.MP4"))};
    job.settings.preserveTimecode = true;
    TimecodeDisclosure disclosure = QCoro::waitFor(TimecodeDisclosure::make(job, kZone));

    // The source timecode is the embedded track, which is reported whatever is applied.
    EXPECT_EQ(disclosure.sourceTimecode, QStringLiteral("10:00:00:00"));
    // 0.5 s at 25 fps is frame 12; the wall clock's local time carries over.
    EXPECT_EQ(disclosure.appliedTimecode, QStringLiteral("14:23:45:12"));
    EXPECT_EQ(disclosure.origin, Provenance::srtFirstCue);
    EXPECT_EQ(disclosure.frameRate, 25.0);
    EXPECT_EQ(disclosure.frameRateLabel(), QStringLiteral("25"));
    EXPECT_TRUE(disclosure.timecodeEnabled);
    EXPECT_FALSE(disclosure.isSlowMotion);

    // With stamping off the origin is still told, but nothing is applied.
    job.settings.preserveTimecode = false;
    // Only the setting changes, so the same clips are read again.
    disclosure = QCoro::waitFor(TimecodeDisclosure::make(job, kZone));
    EXPECT_EQ(disclosure.appliedTimecode, std::nullopt);
    EXPECT_EQ(disclosure.origin, Provenance::srtFirstCue);

    // A typed timecode wins as typed, stamping on or off.
    job.timecodeStringOverride = QStringLiteral("10:00:00:00");
    disclosure = QCoro::waitFor(TimecodeDisclosure::make(job, kZone));
    EXPECT_EQ(disclosure.appliedTimecode, QStringLiteral("10:00:00:00"));
    EXPECT_EQ(disclosure.origin, Provenance::manualOverride);
    // Stamping is still off from the change above, so the flag reflects the setting even though
    // the typed value is applied.
    EXPECT_FALSE(disclosure.timecodeEnabled);
}

// The path does not exist, so nothing can be read and every field keeps its default, including 30
// fps.
TEST(TimecodeDisclosure, AnUnreadablePieceLeavesTheDefaults) {
    ConversionJob job;
    job.clips = {clipAt("/nonexistent/DJI_0001.MP4")};
    job.settings.preserveTimecode = true;
    const TimecodeDisclosure disclosure = QCoro::waitFor(TimecodeDisclosure::make(job, kZone));
    EXPECT_EQ(disclosure.sourceTimecode, std::nullopt);
    EXPECT_EQ(disclosure.frameRate, 30.0);
    EXPECT_EQ(disclosure.origin, Provenance::unavailable);
    EXPECT_EQ(disclosure.appliedTimecode, std::nullopt);
}

// 30000/1001 is about 29.97003, which rounds to "29.97". 23.976 rounds up to "23.98". Whole rates
// print without decimals.
TEST(TimecodeDisclosure, FrameRateLabelShowsWholeRatesPlainAndOthersWithTwoDecimals) {
    const QList<QPair<double, QString>> cases{
        {30.0, "30"}, {25.0, "25"}, {30000.0 / 1001.0, "29.97"}, {23.976, "23.98"}, {120.0, "120"}};
    for (const auto& [rate, label] : cases) {
        TimecodeDisclosure disclosure;
        disclosure.frameRate = rate;
        EXPECT_EQ(disclosure.frameRateLabel(), label) << rate;
    }
}

// The ratio is media span over wall span between the first and last dated cues. For example, 10000
// ms of media against 4 s of wall clock gives 2.5, and 6000 against 4000 gives exactly 1.5, which
// counts. 5960 against 4000 gives 1.49, which does not.
TEST(TimecodeDisclosure, SlowMotionIsMediaTimeRunningAtLeastHalfAgainFasterThanTheWallClock) {
    MediaFixture card;
    struct Case {
        const char* name;
        QByteArray sidecar;
        bool slow;
    };
    const QString t0 = QStringLiteral("2023-06-15 12:00:00.000");
    const QString t4 = QStringLiteral("2023-06-15 12:00:04.000");
    const Case cases[] = {
        {"ratio 2.5", sidecar({{0, t0}, {5000, "2023-06-15 12:00:02.000"}, {10000, t4}}), true},
        {"ratio exactly 1.5", sidecar({{0, t0}, {6000, t4}}), true},
        {"ratio 1.49", sidecar({{0, t0}, {5960, t4}}), false},
        {"real time", sidecar({{0, t0}, {4000, t4}}), false},
        {"one dated cue", sidecar({{0, t0}, {6000, "no clock here"}}), false},
        {"same start", sidecar({{1000, t0}, {1000, t4}}), false},
        {"wall clock not later", sidecar({{0, t4}, {6000, t4}}), false},
        {"wall clock backwards", sidecar({{0, t4}, {6000, t0}}), false},
        {"no cues", QByteArray("not a sidecar"), false},
    };
    for (const Case& c : cases) {
        // Each case is written to a file named after it, so no case reads another's sidecar.
        const QString srt = card.writeFile(QStringLiteral("%1.SRT").arg(c.name), c.sidecar);
        EXPECT_EQ(TimecodeDisclosure::detectSlowMotion(clipAt("/v.MP4", srt), kZone), c.slow)
            << c.name;
    }
    // A clip without a sidecar path, and one whose sidecar file is missing, both report no slow
    // motion.
    EXPECT_FALSE(TimecodeDisclosure::detectSlowMotion(clipAt("/v.MP4"), kZone));
    EXPECT_FALSE(
        TimecodeDisclosure::detectSlowMotion(clipAt("/v.MP4", card.path("gone.SRT")), kZone));
}

} // namespace
