/*
 * Tests the recording-row presenter and the shared row formatting. It covers the date, time and
 * provenance texts before and after an integrity evaluation, the chips and warning badge, and the
 * stream and telemetry summaries. It also covers the count, duration and size columns and the row
 * background. Groups come from the in-memory fixtures, and the integrity helper builds evaluation
 * results directly. An English locale with UTC keeps the date texts the same on every machine.
 */
#include "Views/Models/RecordingRowPresenter.h"
#include "Views/Models/RowFormatting.h"

#include "RecordingFixtures.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordingIntegrity::Flag::Kind;
using Provenance = RecordingStartResolver::Provenance;

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QTimeZone utc = QTimeZone::utc();

using ViewModelTest::clip;
using ViewModelTest::group;

// Only codec and average frame rate vary. The size stays 3840×2160, so every summary shares that
// middle part.
StreamParameterGuard::SegmentStreamInfo stream(const QString& codec, const QString& rate) {
    StreamParameterGuard::SegmentStreamInfo info;
    info.video.codecName = codec;
    info.video.width = 3840;
    info.video.height = 2160;
    info.video.avgFrameRate = rate;
    return info;
}

RecordingIntegrity integrity(std::optional<QDateTime> date, Provenance provenance, bool nonEmbedded,
                             QList<RecordingIntegrity::Flag> flags = {}) {
    RecordingIntegrity result;
    result.resolvedDate = date;
    result.provenance = provenance;
    result.usedNonEmbeddedSignal = nonEmbedded;
    result.flags = flags;
    return result;
}

// Both instants fall on the same day, so only the time and the provenance word tell the two
// sources apart.
const QDateTime embedded(QDate(2024, 3, 5), QTime(14, 3, 9), Qt::UTC);
const QDateTime fromName(QDate(2024, 3, 5), QTime(9, 0, 0), Qt::UTC);

TEST(RecordingRowPresenter, DateLineBeforeAndAfterTheEvaluation) {
    RecordGroup dated = group({clip(QStringLiteral("DJI_0001"))});
    dated.clips[0].creationDate = embedded;
    const RecordGroup undated = group({clip(QStringLiteral("DJI_0002"))});

    struct Case {
        const char* name;
        RecordGroup group;
        std::optional<RecordingIntegrity> integrity;
        QString date, time, word, noDate;
    };
    // Before evaluation the row reads the first clip's creation date, or says no embedded date.
    // Once evaluated, the resolved date wins, and a missing one shows a dash. The same-as-embedded
    // case has no non-embedded signal and a date equal to the embedded one, so it gets no word. An
    // empty group reads like an evaluation without a date.
    const Case cases[] = {
        {"embedded, not evaluated", dated, std::nullopt, "Mar 5, 2024", "14:03:09", "", ""},
        {"no embedded date yet", undated, std::nullopt, "", "", "", "no embedded date"},
        {"evaluated without any date", undated,
         integrity(std::nullopt, Provenance::unavailable, false), "", "", "", "—"},
        {"dated from the file name", undated, integrity(fromName, Provenance::filename, true),
         "Mar 5, 2024", "09:00:00", "from filename", ""},
        {"same as embedded: no word", dated, integrity(embedded, Provenance::srtFirstCue, false),
         "Mar 5, 2024", "14:03:09", "", ""},
        {"manual", dated, integrity(fromName, Provenance::manualOverride, true), "Mar 5, 2024",
         "09:00:00", "manual", ""},
        {"SRT cue", dated, integrity(fromName, Provenance::srtFirstCue, true), "Mar 5, 2024",
         "09:00:00", "from SRT cue", ""},
        {"file date", dated, integrity(fromName, Provenance::filesystem, true), "Mar 5, 2024",
         "09:00:00", "from file date", ""},
        {"no clips", group({}), integrity(std::nullopt, Provenance::unavailable, false), "", "", "",
         "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingRowTexts texts = RecordingRowPresenter::texts(
            c.group, QStringLiteral("name"), c.integrity, 0, english, utc);
        EXPECT_EQ(texts.date, c.date);
        EXPECT_EQ(texts.time, c.time);
        EXPECT_EQ(texts.provenanceWord, c.word);
        EXPECT_EQ(texts.noDate, c.noDate);
    }
    // The embedded creation time needs no qualifier, so its word is empty.
    EXPECT_EQ(RecordingRowPresenter::provenanceWord(Provenance::embeddedCreationTime), QString());
}

TEST(RecordingRowPresenter, ChipsAndTheBadgeFollowTheEvaluation) {
    const RecordGroup single = group({clip(QStringLiteral("DJI_0001"))});
    const RecordGroup split =
        group({clip(QStringLiteral("DJI_0001")), clip(QStringLiteral("DJI_0002"))});
    const QList<RecordingIntegrity::Flag> warning{{Kind::of(Kind::Type::noSignalAtAll)}};
    const QList<RecordingIntegrity::Flag> slowOnly{{Kind::of(Kind::Type::slowMotionDualTimebase)}};
    const auto flagged = [](const RecordGroup& g, const std::optional<RecordingIntegrity>& i) {
        return RecordingRowPresenter::texts(g, {}, i, 0, english, utc).badgeFlagged;
    };
    // Only a single recording with a warning flag is badged. A slow-motion dual-timebase flag
    // alone does not count, and a split recording stays unbadged even with a warning.
    EXPECT_FALSE(flagged(single, std::nullopt));
    EXPECT_TRUE(flagged(single, integrity(std::nullopt, Provenance::unavailable, false, warning)));
    EXPECT_FALSE(
        flagged(single, integrity(std::nullopt, Provenance::unavailable, false, slowOnly)));
    EXPECT_FALSE(flagged(split, integrity(std::nullopt, Provenance::unavailable, false, warning)));

    // These calls take the default locale and zone, which only affect date texts not checked here.
    const RecordingRowTexts before = RecordingRowPresenter::texts(split, {}, std::nullopt, 0);
    EXPECT_TRUE(before.chips.isEmpty());
    const QList<RecordingIntegrity::Flag> two{{Kind::of(Kind::Type::chapterGap)},
                                              {Kind::of(Kind::Type::slowMotionDualTimebase)}};
    // After evaluation the chips are the evaluation's flags, unchanged and in order.
    EXPECT_EQ(RecordingRowPresenter::texts(
                  split, {}, integrity(std::nullopt, Provenance::unavailable, false, two), 0)
                  .chips,
              two);
    EXPECT_TRUE(before.isSplit);
    EXPECT_EQ(before.clipCount, 2);
}

TEST(RecordingRowPresenter, StreamSummaryTelemetryAndColumns) {
    RecordGroup withRate = group({clip(QStringLiteral("DJI_0001"))});
    withRate.clips[0].streamInfo = stream(QStringLiteral("hevc"), QStringLiteral("30000/1001"));
    RecordGroup withoutRate = withRate;
    withoutRate.clips[0].streamInfo = stream(QStringLiteral("h264"), QStringLiteral("0/0"));
    RecordGroup wholeRate = withRate;
    wholeRate.clips[0].streamInfo = stream(QStringLiteral("prores"), QStringLiteral("25/1"));
    // 30000/1001 reads 29.97, 0/0 drops the rate part, and a whole rate prints without decimals.
    // Known codecs map to labels and others are upper-cased. A clip without stream info, or no
    // clip at all, gives no summary.
    EXPECT_EQ(RecordingRowPresenter::streamSummary(withRate),
              QStringLiteral("HEVC · 3840×2160 · 29.97 fps"));
    EXPECT_EQ(RecordingRowPresenter::streamSummary(withoutRate),
              QStringLiteral("H.264 · 3840×2160"));
    EXPECT_EQ(RecordingRowPresenter::streamSummary(wholeRate),
              QStringLiteral("PRORES · 3840×2160 · 25 fps"));
    EXPECT_EQ(RecordingRowPresenter::streamSummary(group({clip(QStringLiteral("x"))})),
              std::nullopt);
    EXPECT_EQ(RecordingRowPresenter::streamSummary(group({})), std::nullopt);

    // Telemetry: counted for a split recording only.
    QList<DJIClip> three{clip(QStringLiteral("DJI_0001")), clip(QStringLiteral("DJI_0002")),
                         clip(QStringLiteral("DJI_0003"))};
    three[0].srtFilePath = QStringLiteral("/card/DJI_0001.SRT");
    three[2].srtFilePath = QStringLiteral("/card/DJI_0003.SRT");
    // Only clips with an SRT path count, so two of the three here. Single recordings and splits
    // with no SRT get an empty text.
    EXPECT_EQ(RecordingRowPresenter::telemetryText(group(three)),
              QStringLiteral("+ 2 telemetry .SRT"));
    EXPECT_EQ(RecordingRowPresenter::telemetryText(group({three[0]})), QString());
    EXPECT_EQ(RecordingRowPresenter::telemetryText(
                  group({clip(QStringLiteral("a")), clip(QStringLiteral("b"))})),
              QString());

    // Columns: noun by count, the total duration, the size handed in.
    const RecordingRowTexts one = RecordingRowPresenter::texts(
        group({clip(QStringLiteral("a"), 3725500, 1000)}), {}, std::nullopt, 512LL << 20);
    EXPECT_EQ(one.fileCount + one.fileNoun, QStringLiteral("1 file"));
    EXPECT_EQ(one.duration, QStringLiteral("1:02:06"));
    EXPECT_EQ(one.size, QStringLiteral("512 MB"));
    const RecordingRowTexts two = RecordingRowPresenter::texts(
        group({clip(QStringLiteral("a")), clip(QStringLiteral("b"), 59000, 1000)}), {},
        std::nullopt, 3LL << 29);
    EXPECT_EQ(two.fileCount + two.fileNoun, QStringLiteral("2 files"));
    // 30 s + 59 s = 89 s reads 1:29. 3 << 29 bytes is 1.5 GiB, which reads 1.50 GB.
    EXPECT_EQ(two.duration, QStringLiteral("1:29"));
    EXPECT_EQ(two.size, QStringLiteral("1.50 GB"));
    const RecordingRowTexts noTimescale = RecordingRowPresenter::texts(
        group({clip(QStringLiteral("a"), 5000, 0), clip(QStringLiteral("b"))}), {}, std::nullopt,
        0);
    // A zero timescale in one clip makes the whole total 0:00, not just that clip's share.
    EXPECT_EQ(noTimescale.duration, QStringLiteral("0:00"));
    EXPECT_EQ(noTimescale.size, QStringLiteral("0 MB"));
}

TEST(RecordingRowPresenter, BackgroundKeepsTheSelectionTintWhileHovered) {
    for (const auto appearance : {Palette::Appearance::light, Palette::Appearance::dark}) {
        QColor tint = Palette::accent();
        tint.setAlphaF(0.12f);
        // A selected row keeps the accent tint at 12% alpha whether hovered or not. Hover alone
        // draws a 2.5% overlay, and an idle row is fully transparent, in both appearances.
        EXPECT_EQ(RecordingRowPresenter::background(true, true, appearance), tint);
        EXPECT_EQ(RecordingRowPresenter::background(true, false, appearance), tint);
        EXPECT_EQ(RecordingRowPresenter::background(false, true, appearance),
                  Palette::overlay(0.025, appearance));
        EXPECT_EQ(RecordingRowPresenter::background(false, false, appearance).alpha(), 0);
    }
}

TEST(RowFormatting, DurationsSizesCodecsAndRates) {
    // Durations round to whole seconds first, so 59.5 reads 1:00 and 3599.4 reads 59:59. Hours
    // appear from 3600 s, and negatives clamp to 0:00. Below 1 GiB sizes print as rounded whole
    // MB, so one byte short reads 1024 MB and 1.5 MiB reads 2 MB. A rate that rounds to a whole
    // number prints without decimals.
    EXPECT_EQ(RowFormatting::formatDuration(59.5), QStringLiteral("1:00"));
    EXPECT_EQ(RowFormatting::formatDuration(3599.4), QStringLiteral("59:59"));
    EXPECT_EQ(RowFormatting::formatDuration(3600), QStringLiteral("1:00:00"));
    EXPECT_EQ(RowFormatting::formatDuration(-3), QStringLiteral("0:00"));
    EXPECT_EQ(RowFormatting::formatBytes((1LL << 30) - 1), QStringLiteral("1024 MB"));
    EXPECT_EQ(RowFormatting::formatBytes(1LL << 30), QStringLiteral("1.00 GB"));
    EXPECT_EQ(RowFormatting::formatBytes(1536LL << 10), QStringLiteral("2 MB"));
    EXPECT_EQ(RowFormatting::codecLabel(QStringLiteral("H265")), QStringLiteral("HEVC"));
    EXPECT_EQ(RowFormatting::codecLabel(QStringLiteral("avc1")), QStringLiteral("H.264"));
    EXPECT_EQ(RowFormatting::codecLabel(QStringLiteral("av1")), QStringLiteral("AV1"));
    EXPECT_EQ(RowFormatting::fpsLabel(59.999), QStringLiteral("60 fps"));
    EXPECT_EQ(RowFormatting::fpsLabel(23.976), QStringLiteral("23.98 fps"));
    EXPECT_EQ(RowFormatting::fpsLabel(std::nullopt), QString());
}

} // namespace
