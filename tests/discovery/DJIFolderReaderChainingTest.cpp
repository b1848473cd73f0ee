/*
 * Tests buildGroups, the step that chains clips into recordings, with no files on disk. Clips are
 * built in memory from ClipValues, and their sizes are handed over through a SizesByPath map.
 * describe turns the resulting groups into one-line strings, so each case compares against a
 * readable expectation. The cases cover the size floor for full DJI pieces, the creation-date gap,
 * index continuity, stream-parameter compatibility, GoPro timecode continuity and chapter
 * completeness, and recording order. Further tests cover the start-timecode conversion in segment
 * and totalClipCount.
 */
#include "Discovery/DJIFolderReader.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using DJIFolderReader::buildGroups;
using DJIFolderReader::SizesByPath;
using Family = DJIFilenameParser::CameraFamily;
using Completeness = RecordGroup::Completeness;

namespace {

// Decimal gigabytes: 3.9 * GB is 3,900,000,000 bytes. The double product is converted to int64
// when it is passed as a size.
constexpr std::int64_t GB = 1'000'000'000;
// Reference instant for the createdAfter offsets: a clip 63 seconds after it is dated 14:31:03
// UTC.
const QDateTime kStart = QDateTime(QDate(2024, 3, 15), QTime(14, 30, 0), Qt::UTC);

// Describes a 4K h264 stream in which only the frame rate and pixel format vary, so a case can
// make two pieces differ in exactly one parameter. The average and real frame rates both take the
// given rate.
StreamParameterGuard::SegmentStreamInfo streams(const QString& rate = QStringLiteral("30/1"),
                                                const QString& pixelFormat = "yuv420p") {
    StreamParameterGuard::SegmentStreamInfo info;
    info.video.codecName = QStringLiteral("h264");
    info.video.width = 3840;
    info.video.height = 2160;
    info.video.pixelFormat = pixelFormat;
    info.video.avgFrameRate = rate;
    info.video.rFrameRate = rate;
    info.video.timeBase = QStringLiteral("1/30000");
    return info;
}

// A clip as discovery would make it, with only what chaining reads filled in.
struct ClipValues {
    // Used both as the clip's stem and to build its video path.
    QString stem;
    Family family = Family::dji;
    std::int64_t index = 1;
    std::optional<QString> suffix;
    std::optional<std::int64_t> recordingNumber;
    std::int64_t size = 0;
    // Left empty, the clip gets no creationDate at all.
    std::optional<double> createdAfter; // seconds after kStart
    // Duration in seconds; makeClip turns it into microsecond ticks.
    double seconds = 60.0;
    // Set to 0 by withTimescaleZero to make the duration count as zero.
    int timescale = 1'000'000;
    std::optional<QString> timecode;
    // Defaults to 30/1 yuv420p, so pieces are compatible unless a case changes this.
    std::optional<StreamParameterGuard::SegmentStreamInfo> info = streams();
};

// Names a piece like DJI_20240315143000_0007_D for index 7, padding the index to four digits and
// storing D as the variant suffix. The timestamp part of the stem is the same for every index, so
// dates come only from createdAfter.
ClipValues dji(int index, std::int64_t size, std::optional<double> createdAfter,
               double seconds = 60.0) {
    ClipValues values;
    values.stem = QStringLiteral("DJI_20240315143000_%1_D").arg(index, 4, 10, QLatin1Char('0'));
    values.index = index;
    values.suffix = QStringLiteral("D");
    values.size = size;
    values.createdAfter = createdAfter;
    values.seconds = seconds;
    return values;
}

// Names a GoPro chapter GX, then a two-digit chapter, then a four-digit file number: chapter 2 of
// 123 is GX020123. Every chapter is 4 GB with a 25/1 stream and no creation date, so its chaining
// must rest on timecodes.
ClipValues gopro(int chapter, std::optional<QString> timecode, double seconds = 10.0,
                 int number = 123) {
    ClipValues values;
    values.stem = QStringLiteral("GX%1%2")
                      .arg(chapter, 2, 10, QLatin1Char('0'))
                      .arg(number, 4, 10, QLatin1Char('0'));
    values.family = Family::goPro;
    values.index = chapter;
    values.recordingNumber = number;
    values.size = 4 * GB;
    values.seconds = seconds;
    values.timecode = timecode;
    values.info = streams(QStringLiteral("25/1"));
    return values;
}

// Each clip gets a fresh id and a path under /card/DCIM/100MEDIA that is never opened, because
// sizes come from the map.
DJIClip makeClip(const ClipValues& values) {
    DJIClip clip;
    clip.id = QUuid::createUuid();
    clip.videoFilePath = QStringLiteral("/card/DCIM/100MEDIA/") + values.stem + ".MP4";
    clip.index = values.index;
    clip.variantSuffix = values.suffix;
    clip.stem = values.stem;
    clip.family = values.family;
    clip.recordingNumber = values.recordingNumber;
    if (values.createdAfter) {
        // Offsets are rounded to whole milliseconds: 72.001 s gives 72,001 ms, one millisecond
        // past 72 s.
        clip.creationDate = kStart.addMSecs(std::llround(*values.createdAfter * 1000.0));
    }
    // The duration is always counted at 1,000,000 ticks per second, so 60 s becomes 60,000,000.
    // The timescale field is set separately and may disagree with it.
    clip.durationValue = std::llround(values.seconds * 1'000'000.0);
    clip.durationTimescale = values.timescale;
    clip.streamInfo = values.info;
    // A timecode is attached only when stream info exists, so a clip whose info was cleared has no
    // timecode either.
    if (clip.streamInfo) {
        clip.streamInfo->startTimecode = values.timecode;
    }
    return clip;
}

// Maps each clip's path to the size from the ClipValues at the same position, so both lists must
// have the same length and order.
SizesByPath sizesOf(const QList<DJIClip>& clips, const QList<ClipValues>& values) {
    SizesByPath sizes;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        sizes.insert(clips[i].videoFilePath, values[i].size);
    }
    return sizes;
}

// Label used by describe; "?" covers any value outside the three listed.
const char* completenessName(Completeness value) {
    switch (value) {
    case Completeness::complete:
        return "complete";
    case Completeness::missingFirstChapter:
        return "missingFirstChapter";
    case Completeness::chapterGap:
        return "chapterGap";
    }
    return "?";
}

// "#1 [0001 0002] split complete": index, clips by their last four stem
// characters (DJI index / GoPro file number) or chapter, type and verdict.
std::vector<std::string> describe(const QList<RecordGroup>& groups) {
    std::vector<std::string> lines;
    for (const RecordGroup& group : groups) {
        QStringList names;
        for (const DJIClip& clip : group.clips) {
            // A GoPro clip shows its two chapter digits (GX020123 gives 02). A DJI clip shows its
            // last six stem characters, the index and suffix (0001_D).
            names << (clip.family == Family::goPro ? clip.stem.mid(2, 2) : clip.stem.right(6));
        }
        lines.push_back(
            QStringLiteral("#%1 [%2] %3 %4")
                .arg(group.groupIndex)
                .arg(names.join(' '))
                .arg(group.groupType == RecordGroup::GroupType::split ? "split" : "single")
                .arg(completenessName(group.completeness))
                .toStdString());
    }
    return lines;
}

// The case's list order is the order handed to buildGroups, and every clip is sized from its own
// values.
std::vector<std::string> chain(const QList<ClipValues>& values) {
    QList<DJIClip> clips;
    for (const ClipValues& value : values) {
        clips.append(makeClip(value));
    }
    return describe(buildGroups(clips, sizesOf(clips, values)));
}

struct ChainCase {
    const char* name;
    QList<ClipValues> clips;
    std::vector<std::string> expected;
};

// Replaces the stream description. nullopt leaves the stream parameters unknown.
ClipValues withInfo(ClipValues values,
                    std::optional<StreamParameterGuard::SegmentStreamInfo> info) {
    values.info = std::move(info);
    return values;
}

// A zero timescale makes the piece's duration unusable for the gap test.
ClipValues withTimescaleZero(ClipValues values) {
    values.timescale = 0;
    return values;
}

} // namespace

TEST(DJIFolderReaderChaining, ChainsPiecesIntoRecordings) {
    // Gap numbers traced from the cases: a 60 s piece followed by one dated 72 s later links (60 s
    // plus 12 s of slack), while 72.001 s does not. With a timescale of 0 only the 12 s slack is
    // left, so a 20 s gap splits. The floor is 3,000,000,000 bytes or 0.93 of the largest piece,
    // whichever is larger, so a 5 GB chapter lifts it to 4,650,000,000 and 3.9 GB pieces stop
    // linking.
    const std::vector<ChainCase> cases{
        {"no clips", {}, {}},
        {"one clip", {dji(1, 1 * GB, 0)}, {"#1 [0001_D] single complete"}},
        {"full DJI pieces within their durations",
         {dji(1, 3.9 * GB, 0), dji(2, 3.9 * GB, 63), dji(3, 1.2 * GB, 126)},
         {"#1 [0001_D 0002_D 0003_D] split complete"}},
        {"a first piece below the floor ends its recording",
         {dji(1, 2'999'999'999, 0), dji(2, 3.9 * GB, 63), dji(3, 1.2 * GB, 126)},
         {"#1 [0001_D] single complete", "#2 [0002_D 0003_D] split complete"}},
        // The floor is 0.93 of the largest piece: 3,720,000,000 bytes beside a 4 GB piece.
        {"a first piece at exactly the floor links",
         {dji(1, 3'720'000'000, 0), dji(2, 4 * GB, 63), dji(3, 1 * GB, 126)},
         {"#1 [0001_D 0002_D 0003_D] split complete"}},
        {"one byte under the floor does not",
         {dji(1, 3'719'999'999, 0), dji(2, 4 * GB, 63), dji(3, 1 * GB, 126)},
         {"#1 [0001_D] single complete", "#2 [0002_D 0003_D] split complete"}},
        // Below 3,000,000,000 bytes the full-piece minimum is the floor.
        {"a 2.5 GB largest piece is not full",
         {dji(1, 2.5 * GB, 0), dji(2, 1 * GB, 63)},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete"}},
        {"exactly the full-piece minimum is full",
         {dji(1, 3'000'000'000, 0), dji(2, 1 * GB, 63)},
         {"#1 [0001_D 0002_D] split complete"}},
        {"gap of exactly duration + 12 s links",
         {dji(1, 3.9 * GB, 0), dji(2, 1 * GB, 72)},
         {"#1 [0001_D 0002_D] split complete"}},
        {"gap 1 ms longer does not",
         {dji(1, 3.9 * GB, 0), dji(2, 1 * GB, 72.001)},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete"}},
        {"same creation date does not link",
         {dji(1, 3.9 * GB, 0), dji(2, 1 * GB, 0)},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete"}},
        {"a piece without a creation date never links",
         {dji(1, 3.9 * GB, 0), dji(2, 1 * GB, std::nullopt)},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete"}},
        {"index must be consecutive",
         {dji(1, 3.9 * GB, 0), dji(3, 1 * GB, 63)},
         {"#1 [0001_D] single complete", "#2 [0003_D] single complete"}},
        {"different stream parameters split a recording",
         {dji(1, 3.9 * GB, 0), withInfo(dji(2, 1 * GB, 63), streams("30/1", "yuv420p10le"))},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete"}},
        {"missing stream facts skip the compatibility test",
         {dji(1, 3.9 * GB, 0), withInfo(dji(2, 1 * GB, 63), std::nullopt)},
         {"#1 [0001_D 0002_D] split complete"}},
        {"a timescale of 0 is a zero duration: only the slack is left",
         {withTimescaleZero(dji(1, 3.9 * GB, 0)), dji(2, 1 * GB, 20)},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete"}},
        {"a 5 GB GoPro chapter raises the floor for DJI pieces",
         {[] {
              // The GoPro chapter is dated 1000 s after the DJI pieces. It sorts last and matters
              // here only by raising the size floor.
              ClipValues big = gopro(1, std::nullopt);
              big.size = 5 * GB;
              big.createdAfter = 1000;
              return big;
          }(),
          dji(1, 3.9 * GB, 0), dji(2, 3.9 * GB, 63)},
         {"#1 [0001_D] single complete", "#2 [0002_D] single complete", "#3 [01] single complete"}},
        {"a split DJI recording in the middle of singles",
         {dji(9, 1 * GB, 900), dji(1, 3.9 * GB, 0), dji(2, 1 * GB, 63), dji(5, 1 * GB, 300)},
         {"#1 [0001_D 0002_D] split complete", "#2 [0005_D] single complete",
          "#3 [0009_D] single complete"}},
        {"GoPro chapters with continuous timecodes",
         {gopro(1, "10:00:00:00"), gopro(2, "10:00:10:00"), gopro(3, "10:00:20:00")},
         {"#1 [01 02 03] split complete"}},
        {"GoPro chapters 02 and 03 only",
         {gopro(2, "10:00:10:00"), gopro(3, "10:00:20:00")},
         {"#1 [02 03] split missingFirstChapter"}},
        {"GoPro chapter 02 alone",
         {gopro(2, "10:00:10:00")},
         {"#1 [02] single missingFirstChapter"}},
        {"GoPro chapters 01, 02 and 04",
         {gopro(1, "10:00:00:00"), gopro(2, "10:00:10:00"), gopro(4, "10:00:30:00")},
         {"#1 [01 02] split chapterGap", "#2 [04] single chapterGap"}},
        {"GoPro chapters 02 and 04",
         {gopro(2, "10:00:10:00"), gopro(4, "10:00:30:00")},
         {"#1 [02] single missingFirstChapter", "#2 [04] single missingFirstChapter"}},
        {"GoPro chapters without timecodes",
         {gopro(1, std::nullopt), gopro(2, std::nullopt), gopro(3, std::nullopt)},
         {"#1 [01] single chapterGap", "#2 [02] single chapterGap", "#3 [03] single chapterGap"}},
        {"GoPro drop-frame timecodes give no start seconds",
         {gopro(1, "10:00:00;00"), gopro(2, "10:00:10;00")},
         {"#1 [01] single chapterGap", "#2 [02] single chapterGap"}},
        {"GoPro timecode 0.5 ms off continuity links",
         {gopro(1, "10:00:00:00", 9.9995), gopro(2, "10:00:10:00")},
         {"#1 [01 02] split complete"}},
        {"GoPro timecode 2 ms off continuity does not",
         {gopro(1, "10:00:00:00", 9.998), gopro(2, "10:00:10:00")},
         {"#1 [01] single chapterGap", "#2 [02] single chapterGap"}},
        {"GoPro chapters of different file numbers are separate recordings",
         {gopro(1, "10:00:00:00", 10.0, 5), gopro(2, "10:00:10:00", 10.0, 6)},
         {"#1 [01] single complete", "#2 [02] single missingFirstChapter"}},
    };
    // EXPECT rather than ASSERT, so every case runs and each failing one is named.
    for (const ChainCase& test : cases) {
        EXPECT_EQ(chain(test.clips), test.expected) << test.name;
    }
}

// A timecode becomes seconds by counting frames at the nominal rate and dividing by the real rate.
// 00:00:01:00 at 30000/1001 is 30 frames, and 30 * 1001 / 30000 = 1.001 s. A drop-frame separator,
// a 0/0 rate or a frame count that overflows gives no value.
TEST(DJIFolderReaderChaining, StartTimecodeCountsNominalFramesAtTheRealRate) {
    struct Case {
        QString timecode;
        QString rate;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases{
        {"00:00:01:00", "30000/1001", 30.0 / (30000.0 / 1001.0)},
        {"01:00:00:00", "25/1", 3600.0},
        {"01:00:00;00", "25/1", std::nullopt},
        {"01:00:00:00", "0/0", std::nullopt},
        // Absurd components overflow the frame count: no value, no failure.
        {"9223372036854775807:00:00:00", "30/1", std::nullopt},
    };
    for (const Case& test : cases) {
        ClipValues values = gopro(1, test.timecode);
        values.info = streams(test.rate);
        // An empty size map is enough, since only the start timecode is read.
        const auto meta = DJIFolderReader::segment(makeClip(values), SizesByPath{});
        // Presence is checked first, so values are compared only where one is expected.
        ASSERT_EQ(meta.startTimecodeSeconds.has_value(), test.seconds.has_value())
            << test.timecode.toStdString();
        if (test.seconds) {
            EXPECT_NEAR(*meta.startTimecodeSeconds, *test.seconds, 1e-9);
        }
    }
}

TEST(DJIFolderReaderChaining, SizesComeFromTheMapWithoutTouchingFiles) {
    // Paths that do not exist: with a map, a listed piece keeps its size and
    // an unlisted one counts 0 bytes and so can never be followed.
    QList<ClipValues> values{dji(1, 3.9 * GB, 0), dji(2, 3.9 * GB, 63), dji(3, 1 * GB, 126)};
    QList<DJIClip> clips;
    for (const ClipValues& value : values) {
        clips.append(makeClip(value));
    }
    SizesByPath sizes = sizesOf(clips, values);
    // Piece 2's size is dropped, so it counts as 0 bytes. It can still follow the full piece 1,
    // but nothing can follow it, and piece 3 starts its own recording.
    sizes.remove(clips[1].videoFilePath);
    EXPECT_EQ(describe(buildGroups(clips, sizes)),
              (std::vector<std::string>{"#1 [0001_D 0002_D] split complete",
                                        "#2 [0003_D] single complete"}));
    // Without a map the (missing) files are asked and count 0 bytes.
    EXPECT_EQ(buildGroups(clips).size(), 3);
}

TEST(DJIFolderReaderChaining, OrdersByDateThenIndexThenStem) {
    // Overrides the stem so the order can be read off each group's first stem.
    auto named = [](ClipValues value, const QString& stem) {
        value.stem = stem;
        return value;
    };
    struct Case {
        const char* name;
        QList<ClipValues> clips;
        QStringList firstStems;
    };
    // Dated pieces go by date: 100, 300 and 500 s give b, c, a. Equal or missing dates fall back
    // to index, then stem in byte order, where B (0x42) comes before b (0x62).
    const std::vector<Case> cases{
        {"dates first",
         {named(dji(1, GB, 500), "a"), named(dji(2, GB, 100), "b"), named(dji(3, GB, 300), "c")},
         {"b", "c", "a"}},
        {"equal dates: index, then stem",
         {named(dji(7, GB, 500), "x"), named(dji(3, GB, 500), "z"), named(dji(3, GB, 500), "y")},
         {"y", "z", "x"}},
        {"undated: index, then stem (byte order, upper case first)",
         {named(dji(5, GB, std::nullopt), "b"), named(dji(5, GB, std::nullopt), "B"),
          named(dji(2, GB, std::nullopt), "c")},
         {"c", "B", "b"}},
    };
    for (const Case& test : cases) {
        QList<DJIClip> clips;
        for (const ClipValues& value : test.clips) {
            clips.append(makeClip(value));
        }
        QStringList order;
        // 1 GB pieces never chain, so each clip is its own group and the first stems give the full
        // order.
        for (const RecordGroup& group : buildGroups(clips, sizesOf(clips, test.clips))) {
            order << group.clips.first().stem;
        }
        EXPECT_EQ(order, test.firstStems) << test.name;
    }
}

TEST(DJIFolderReaderChaining, MixedDatedAndUndatedPiecesSortWithoutFailing) {
    // Dates decide between dated pieces and indexes between the others, so
    // the order has cycles (a < b < c < a). Every piece must still come out
    // exactly once, the same way every time.
    QList<ClipValues> values;
    // Every third index gets a date that falls as the index rises (index 3 gets 9,979 s, index 6
    // gets 9,958 s), against index order. All other pieces are undated.
    for (int i = 1; i <= 200; ++i) {
        ClipValues value =
            dji(i, 1 * GB, i % 3 == 0 ? std::optional<double>(10'000 - i * 7) : std::nullopt);
        values.append(value);
    }
    QList<DJIClip> clips;
    for (const ClipValues& value : values) {
        clips.append(makeClip(value));
    }
    const QList<RecordGroup> first = buildGroups(clips, sizesOf(clips, values));
    ASSERT_EQ(DJIFolderReader::totalClipCount(first), 200);
    // Ids are collected to show that no clip was duplicated or lost.
    QSet<QUuid> seen;
    for (const RecordGroup& group : first) {
        for (const DJIClip& clip : group.clips) {
            seen.insert(clip.id);
        }
    }
    EXPECT_EQ(seen.size(), 200);
    // A second run on the same input must give identical group descriptions.
    EXPECT_EQ(describe(buildGroups(clips, sizesOf(clips, values))), describe(first));
}

TEST(DJIFolderReaderChaining, TotalClipCountAddsEveryGroup) {
    // Pieces 1 to 3 chain (3.9 and 3.9 GB, then a 1 GB tail, 63 s apart), 7 stands alone, and 9
    // and 10 chain: three groups holding six clips.
    QList<ClipValues> values{dji(1, 3.9 * GB, 0),  dji(2, 3.9 * GB, 63),   dji(3, 1 * GB, 126),
                             dji(7, 1 * GB, 1000), dji(9, 3.9 * GB, 2000), dji(10, 1 * GB, 2063)};
    QList<DJIClip> clips;
    for (const ClipValues& value : values) {
        clips.append(makeClip(value));
    }
    const QList<RecordGroup> groups = buildGroups(clips, sizesOf(clips, values));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(DJIFolderReader::totalClipCount(groups), 6);
    // An empty group list counts zero clips.
    EXPECT_EQ(DJIFolderReader::totalClipCount({}), 0);
}
