/*
 * Checks that SegmentLines::of turns a recording group into one row per clip, in clip order,
 * carrying a tree glyph, the file name, an optional sidecar label, a formatted duration and a size
 * taken by position from the list passed with the group.
 */
#include "Views/Models/SegmentLines.h"

#include "RecordingFixtures.h"

#include <gtest/gtest.h>

namespace {

using ViewModelTest::clip;
using ViewModelTest::group;

TEST(SegmentLines, OneLinePerClipWithTreeGlyphsSidecarsAndRecordedSizes) {
    // The durations 7 and 61000 are expected to read "0:00" and "1:01", so they are counted in
    // milliseconds.
    QList<DJIClip> clips{clip(QStringLiteral("DJI_0001")), clip(QStringLiteral("DJI_0002"), 7, 0),
                         clip(QStringLiteral("DJI_0003"), 61000, 1000)};
    clips[1].srtFilePath = QStringLiteral("/card/DCIM/DJI_0002.SRT");
    // 1<<30 bytes shows as "1.00 GB" and 3<<20 as "3 MB"; the third clip lies past the end of the
    // size list, so it shows "0 MB".
    const QList<SegmentLine> lines = SegmentLines::of(group(clips), {1LL << 30, 3LL << 20});
    ASSERT_EQ(lines.size(), 3);
    const QStringList glyphs{lines[0].glyph, lines[1].glyph, lines[2].glyph};
    EXPECT_EQ(glyphs, (QStringList{"├", "├", "└"}));
    EXPECT_EQ(lines[0].fileName, QStringLiteral("DJI_0001.MP4"));
    EXPECT_EQ(lines[0].sidecar, QString());
    EXPECT_EQ(lines[1].sidecar, QStringLiteral("+ DJI_0002.SRT"));
    EXPECT_EQ(lines[0].duration, QStringLiteral("0:30"));
    EXPECT_EQ(lines[1].duration, QStringLiteral("0:00"));
    EXPECT_EQ(lines[2].duration, QStringLiteral("1:01"));
    EXPECT_EQ(lines[0].size, QStringLiteral("1.00 GB"));
    EXPECT_EQ(lines[1].size, QStringLiteral("3 MB"));
    EXPECT_EQ(lines[2].size, QStringLiteral("0 MB")) << "no recorded size";
    EXPECT_EQ(lines[2].id, clips[2].id);

    // With two clips, the second and last one takes the closing glyph.
    const QList<SegmentLine> pair = SegmentLines::of(group({clips[0], clips[2]}), {});
    EXPECT_EQ(pair[0].glyph + pair[1].glyph, QStringLiteral("├└"));
}

} // namespace
