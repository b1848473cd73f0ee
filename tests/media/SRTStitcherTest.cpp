/*
 * Tests how per-piece subtitle sidecars are joined into one document. stitch shifts each segment's
 * cues by the summed durations of the pieces before it and numbers the result from 1.
 * stitchSidecars reads each sidecar file, measures each piece with a duration probe, logs one line
 * per skipped file or outcome, and returns serialized text or nothing. A fake probe keyed by file
 * name isolates the stitching; the last test uses the default probe on real clips made by the
 * media fixture.
 */
#include "Media/SRTStitcher.h"
#include "Media/FFmpegWrapper.h"

#include "MediaFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

using QuorvelTest::MediaFixture;
using SRTParser::Cue;
using SRTParser::Document;
using SRTStitcher::Piece;
using SRTStitcher::Segment;
using StreamParameterGuard::GuardError;

namespace {

// Builds a cue whose last field is derived from the payload by SRTParser::wallClock, so expected
// cues compare equal to cues the parser produces from the same text.
Cue cue(std::int64_t index, std::int64_t start, std::int64_t end, const QString& payload) {
    return Cue{index, start, end, payload, SRTParser::wallClock(payload)};
}

// Serializes a document and encodes it as UTF-8 bytes, ready to be written as a sidecar file.
QByteArray sidecar(const Document& document) {
    return SRTParser::serialize(document).toUtf8();
}

// Stands in for the duration probe where a test is about the stitching: known
// durations by file name, and a record of which files were probed.
struct FakeProbe {
    // Durations are keyed by bare file name; a name missing from the hash yields 0 from
    // QHash::value rather than an error.
    QHash<QString, std::int64_t> durations;
    std::optional<GuardError> failOn;
    QString failingName;
    // Every probed name in call order, including the one that fails, so tests can see where
    // probing stopped.
    QStringList probed;

    // The returned function captures the this pointer, so this FakeProbe must outlive every stitch
    // that uses it.
    SRTStitcher::DurationProbe function() {
        return [this](const QString& path) -> Result<std::int64_t, GuardError> {
            const QString name = QFileInfo(path).fileName();
            probed.append(name);
            if (failOn && name == failingName) {
                return *failOn;
            }
            return durations.value(name);
        };
    }
};

struct StitchRun {
    Result<std::optional<QString>, GuardError> result;
    QStringList log;
};

// Runs stitchSidecars with a logger that appends every line, and returns the result together with
// the collected lines.
StitchRun stitchWith(const QList<Piece>& pieces, FakeProbe& probe) {
    QStringList log;
    auto result = SRTStitcher::stitchSidecars(
        pieces, [&log](const QString& line) { log.append(line); }, probe.function());
    return StitchRun{std::move(result), log};
}

} // namespace

// The third segment starts after 10000 + 12500 = 22500 ms, so cue c at -40..10 becomes
// 22460..22510. The empty document and the trailing piece with no sidecar still count as segments,
// and cue d keeps its end before its start. Numbering runs 1 to 5 across pieces whatever the input
// indexes were.
TEST(SRTStitcher, ShiftsCuesByTheDurationsOfEarlierPiecesAndRenumbers) {
    const Document first{{cue(7, 0, 1000, "2023-06-15 14:23:45.5"), cue(8, 1000, 2000, "b")}};
    const Document third{{cue(1, -40, 10, "c"), cue(2, 500, 400, "d"), cue(3, 7000, 8000, "e")}};
    const Document stitched =
        SRTStitcher::stitch({Segment{10'000, first}, Segment{12'500, Document{}},
                             Segment{8'000, third}, Segment{5, std::nullopt}});
    EXPECT_EQ(stitched, (Document{{cue(1, 0, 1000, "2023-06-15 14:23:45.5"),
                                   cue(2, 1000, 2000, "b"), cue(3, 22'460, 22'510, "c"),
                                   cue(4, 23'000, 22'900, "d"), cue(5, 29'500, 30'500, "e")}}));
    // A piece without a sidecar still moves the later cues.
    EXPECT_EQ(SRTStitcher::stitch({Segment{4'000, std::nullopt}, Segment{1, first}}).cues.front(),
              cue(1, 4'000, 5'000, "2023-06-15 14:23:45.5"));
    EXPECT_EQ(SRTStitcher::stitch({}), Document{});
}

// B.SRT is empty, so C's cues start at 10000 + 12500 = 22500 ms and take numbers 3 to 5 after A's
// two; C's Latin-1 byte comes back as the same character in the output.
TEST(SRTStitcher, StitchesReadableSidecarsAndLogsTheOutcome) {
    MediaFixture card;
    FakeProbe probe;
    probe.durations = {{"A.MP4", 10'000}, {"B.MP4", 12'500}, {"C.MP4", 8'000}};
    // A byte-order mark, CRLF line ends and Latin-1 text are all read.
    const QString a = card.writeFile(
        "A.SRT",
        "\xEF\xBB\xBF" + sidecar(Document{{cue(1, 0, 1000, "a1"), cue(2, 1000, 2000, "a2")}}));
    const QString c =
        card.writeFile("C.SRT", "1\r\n00:00:00,000 --> 00:00:01,000\r\nCaf\xE9\r\n\r\n"
                                "2\r\n00:00:01,000 --> 00:00:02,000\r\nc2\r\n\r\n"
                                "3\r\n00:00:02,000 --> 00:00:03,000\r\nc3\r\n");
    const QString b = card.writeFile("B.SRT", "");
    const StitchRun run = stitchWith(
        {{card.path("A.MP4"), a}, {card.path("B.MP4"), b}, {card.path("C.MP4"), c}}, probe);
    ASSERT_TRUE(run.result.ok());
    ASSERT_TRUE(run.result.value());
    const Document stitched = SRTParser::parse(*run.result.value());
    ASSERT_EQ(stitched.cues.size(), 5);
    EXPECT_EQ(stitched.cues.at(2), cue(3, 22'500, 23'500, QString::fromUtf8("Caf\u00E9")));
    EXPECT_EQ(stitched.cues.at(4), cue(5, 24'500, 25'500, "c3"));
    EXPECT_EQ(run.log, QStringList{"SRT stitch: 5 cues across 3 segments"});
    // The output uses bare line feeds and has no byte-order mark, whatever the inputs used.
    EXPECT_FALSE(run.result.value()->contains('\r'));
    EXPECT_FALSE(run.result.value()->startsWith(QChar(0xFEFF)));
}

// C.SRT is one byte over 64 MiB. A missing file and an oversized one each log a "could not read"
// line and are skipped, while a piece with no sidecar path logs nothing. When nothing was read,
// the result is ok but empty and ends with a "nothing to write" line.
TEST(SRTStitcher, UnreadableSidecarsCostOnlyTheirOwnCues) {
    MediaFixture card;
    FakeProbe probe;
    probe.durations = {{"A.MP4", 3'000}, {"B.MP4", 2'000}, {"C.MP4", 1'000}};
    const QString huge = card.writeFile("C.SRT", "");
    ASSERT_TRUE(QFile::resize(huge, 64LL * 1024 * 1024 + 1));

    const StitchRun nothing = stitchWith({{card.path("A.MP4"), card.path("missing.SRT")},
                                          {card.path("B.MP4"), std::nullopt},
                                          {card.path("C.MP4"), huge}},
                                         probe);
    ASSERT_TRUE(nothing.result.ok());
    EXPECT_FALSE(nothing.result.value());
    ASSERT_EQ(nothing.log.size(), 3);
    EXPECT_TRUE(nothing.log.at(0).startsWith("SRT stitch: could not read missing.SRT — "));
    EXPECT_TRUE(nothing.log.at(1).startsWith("SRT stitch: could not read C.SRT — The file is "
                                             "larger than 64 MiB"));
    EXPECT_TRUE(nothing.log.at(1).endsWith("; skipping its cues"));
    EXPECT_EQ(nothing.log.at(2), "SRT stitch: no sidecars present — nothing to write");

    // Only the second piece has a sidecar: its first cue starts where the first piece ends.
    const QString b = card.writeFile("B.SRT", sidecar(Document{{cue(9, 0, 500, "b")}}));
    const StitchRun second = stitchWith(
        {{card.path("A.MP4"), card.path("missing.SRT")}, {card.path("B.MP4"), b}}, probe);
    ASSERT_TRUE(second.result.ok() && second.result.value());
    // B's cue 0..500 shifts by A's probed 3000 ms even though A's sidecar was missing, and its
    // index 9 becomes 1.
    EXPECT_EQ(SRTParser::parse(*second.result.value()), (Document{{cue(1, 3'000, 3'500, "b")}}));
}

// Probing goes piece by piece in order: the probe error for B is returned unchanged, and C is
// never probed even though its sidecar exists.
TEST(SRTStitcher, AFailedDurationProbeEndsTheStitchAtOnce) {
    MediaFixture card;
    FakeProbe probe;
    probe.durations = {{"A.MP4", 1'000}, {"C.MP4", 1'000}};
    probe.failOn = GuardError::malformedProbeOutput("B.MP4: missing or invalid format.duration");
    probe.failingName = "B.MP4";
    const QString sidecarPath = card.writeFile("A.SRT", sidecar(Document{{cue(1, 0, 1, "a")}}));
    const StitchRun run = stitchWith({{card.path("A.MP4"), sidecarPath},
                                      {card.path("B.MP4"), card.path("missing.SRT")},
                                      {card.path("C.MP4"), sidecarPath}},
                                     probe);
    ASSERT_FALSE(run.result.ok());
    EXPECT_EQ(run.result.error(), *probe.failOn);
    EXPECT_EQ(probe.probed, (QStringList{"A.MP4", "B.MP4"}));
    // B's missing sidecar was never read, so nothing was logged about it.
    EXPECT_TRUE(run.log.isEmpty());
}

// With no probe argument, stitchSidecars measures pieces itself. The 2-second clip's measured
// duration, within 100 ms, becomes the offset of the second piece's cue. The log counts the piece
// without a sidecar as a segment.
TEST(SRTStitcher, MeasuresPiecesWithTheRealProbe) {
    MediaFixture card;
    QuorvelTest::ClipSpec longer;
    longer.seconds = 2.0;
    const QString first = card.makeClip("DJI_0001.MP4", longer);
    const QString second = card.makeClipWithSidecar(
        "DJI_0002.MP4", sidecar(Document{{cue(1, 0, 500, "2023-06-15 14:23:45")}}));
    const QString secondSidecar = card.path("DJI_0002.SRT");
    const auto firstDuration = FFmpegWrapper::probeDurationMilliseconds(first);
    ASSERT_TRUE(firstDuration.ok());
    EXPECT_NEAR(double(firstDuration.value()), 2000.0, 100.0);

    QStringList log;
    const auto result =
        SRTStitcher::stitchSidecars({{first, std::nullopt}, {second, secondSidecar}},
                                    [&log](const QString& line) { log.append(line); });
    ASSERT_TRUE(result.ok() && result.value());
    EXPECT_EQ(SRTParser::parse(*result.value()),
              (Document{{cue(1, firstDuration.value(), firstDuration.value() + 500,
                             "2023-06-15 14:23:45")}}));
    EXPECT_EQ(log, QStringList{"SRT stitch: 1 cues across 2 segments"});

    // A piece ffprobe cannot read ends the stitch with the probe's error.
    const QString notVideo = card.writeFile("DJI_0003.MP4", "not a movie");
    const auto failed = SRTStitcher::stitchSidecars(
        {{first, std::nullopt}, {notVideo, secondSidecar}}, [](const QString&) {});
    ASSERT_FALSE(failed.ok());
    // The error message names the file only by its base name, along with the tool's exit code.
    EXPECT_EQ(failed.error().message(), "ffprobe failed: exit code 1 for DJI_0003.MP4");
}
