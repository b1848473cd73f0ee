#include "Media/FFmpegWrapper.h"

#include "JoinTestSupport.h"
#include "MediaFixture.h"
#include "ToolStandIn.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace QuorvelTest;
using Kind = FFmpegWrapper::FFmpegError::Kind;
using JoinResult = Result<Done, FFmpegWrapper::JoinError>;

namespace {

// Tests fill these positionally in this order: compatibility check, telemetry, creation time,
// timecode.
struct JoinOptions {
    bool checkCompatibility = true;
    bool preserveTelemetry = false;
    std::optional<QString> creationTime;
    std::optional<QString> timecode;
};

// Passes every option to join, always with std::nullopt in the sixth argument, and hands over all
// three recorder handlers.
JoinResult join(FFmpegWrapper& wrapper, const QStringList& segments, const QString& output,
                Recorder& recorder, const JoinOptions& options = {}) {
    auto result = finish(wrapper.join(segments, output, options.creationTime, options.timecode,
                                      options.preserveTelemetry, std::nullopt,
                                      options.checkCompatibility, recorder.progressHandler(),
                                      recorder.logHandler(), recorder.metricsHandler()));
    deliverPosted();
    return result;
}

// Returns an empty string on success, so it can be streamed in any assertion message.
QString messageOf(const JoinResult& result) {
    return result.ok() ? QString() : errorMessage(result.error());
}

// The size and checksum of every packet of one stream, in order: equal lists
// mean bit-identical streams.
QStringList packets(const QString& file, const QString& stream) {
    // framemd5 with -c copy hashes each packet as stored, without decoding it.
    const QByteArray out = MediaFixture::runTool(
        MediaFixture::ffmpegPath(),
        {"-v", "error", "-i", file, "-map", stream, "-c", "copy", "-f", "framemd5", "-"});
    QStringList list;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        // stream, dts, pts, duration, size, checksum[, side data]
        const QList<QByteArray> fields = line.split(',');
        // Keeps fields 4 and 5, size and checksum. Timestamps are dropped because they shift in a
        // joined file, so a line "0, 0, 0, 512, 1234, ab" yields "1234,ab".
        list << QString::fromLatin1(fields.mid(4, 2).join(',').trimmed());
    }
    return list;
}

QByteArray probeJson(const QString& file) {
    return MediaFixture::runTool(
        MediaFixture::ffprobePath(),
        {"-v", "error", "-show_streams", "-show_format", "-of", "json", file});
}

} // namespace

// The names include a leading dash, quotes, a hash, non-ASCII letters, a comma and a subdirectory.
TEST(FFmpegJoin, JoinsAwkwardlyNamedPiecesBitExactly) {
    MediaFixture card;
    ClipSpec spec;
    spec.audio = true;
    const QStringList segments{
        card.makeClip("-DJI 'one' #1.MP4", spec),
        card.makeClip(".Ünïcode piece, 2.MP4", spec),
        card.makeClip("sub dir/it's \"three\".MP4", spec),
    };
    const QString output = card.path("Joined 'trip' #1.MP4");
    PrivateSystemTemp temp; // after the clips: the clip cache must outlive it
    FFmpegWrapper wrapper;
    Recorder recorder;
    const JoinResult result =
        join(wrapper, segments, output, recorder,
             {true, false, QString("2024-05-06T07:08:09Z"), QString("01:02:03:04")});
    ASSERT_TRUE(result.ok()) << messageOf(result).toStdString();

    // For both video and audio, the output's packet list must equal the pieces' lists concatenated
    // in order.
    for (const QString stream : {"0:v:0", "0:a:0"}) {
        QStringList expected;
        for (const QString& segment : segments) {
            expected << packets(segment, stream);
        }
        EXPECT_EQ(packets(output, stream), expected) << stream.toStdString();
    }
    const QByteArray json = probeJson(output);
    // ffprobe reports the creation time with microseconds added.
    EXPECT_TRUE(json.contains("\"creation_time\": \"2024-05-06T07:08:09.000000Z\""));
    EXPECT_TRUE(json.contains("\"timecode\": \"01:02:03:04\""));

    // The progress fractions 0.05 and 0.1 belong to the compatibility-check and start phases.
    // Completion is reported at exactly 1.0.
    EXPECT_EQ(
        recorder.phases().mid(0, 3),
        (QStringList{"Preparing join…", "Verifying segment compatibility…", "Starting FFmpeg…"}));
    EXPECT_EQ(recorder.progress.at(1).first, 0.05);
    EXPECT_EQ(recorder.progress.at(2).first, 0.1);
    EXPECT_TRUE(recorder.progress.contains(std::pair<double, QString>(1.0, "Join complete")));
    EXPECT_TRUE(recorder.log.contains("Stream-parameter guard: 3 segments are join-compatible"));
    EXPECT_TRUE(recorder.log.contains("Joining 3 segments → Joined 'trip' #1.MP4"));
    EXPECT_TRUE(recorder.logged("Command: ffmpeg -f concat -safe 0 -auto_convert 0 -i "));
    // Both the card folder and the private temp folder must be empty of working files.
    EXPECT_TRUE(leftovers(card.root()).isEmpty());
    EXPECT_TRUE(temp.entries().isEmpty()) << temp.entries().join(", ").toStdString();
}

TEST(FFmpegJoin, ASinglePieceIsExportedWithoutACompatibilityCheck) {
    MediaFixture card;
    const QString piece = card.makeClip("DJI_0001.MP4");
    PrivateSystemTemp temp;
    FFmpegWrapper wrapper;
    Recorder recorder;
    ASSERT_TRUE(join(wrapper, {piece}, card.path("out.mp4"), recorder).ok());
    QStringList ownPhases;
    for (const QString& phase : recorder.phases()) {
        // Frame status lines are filtered out because how many arrive depends on timing.
        if (!phase.startsWith("Frame ")) {
            ownPhases << phase;
        }
    }
    EXPECT_EQ(ownPhases, (QStringList{"Preparing export…", "Starting FFmpeg…", "Export complete"}));
    EXPECT_TRUE(recorder.log.contains("Exporting single file → out.mp4"));
    EXPECT_FALSE(recorder.logged("Stream-parameter guard"));
    EXPECT_EQ(packets(card.path("out.mp4"), "0:v:0"), packets(piece, "0:v:0"));
}

TEST(FFmpegJoin, BadPiecesFailWithTheirMessagesAndLeaveNothingBehind) {
    MediaFixture card;
    ClipSpec otherRate;
    otherRate.frameRate = "25";
    ClipSpec withAudio;
    withAudio.audio = true;
    const QString good = card.makeClip("DJI_0001.MP4");
    const QString good2 = card.makeClip("DJI_0002.MP4");
    // The copy is truncated to half its size, so it stays named like a clip but no longer parses.
    QFile::copy(good, card.path("DJI_0003.MP4"));
    QFile::resize(card.path("DJI_0003.MP4"), QFileInfo(good).size() / 2);
    card.writeFile("DJI_0004.MP4", "");
    card.writeFile("DJI_0005.MP4", "plain text, not a video");
    const QString rate25 = card.makeClip("DJI_0006.MP4", otherRate);
    const QString audio = card.makeClip("DJI_0007.MP4", withAudio);

    // With the check on, a missing, truncated, empty or non-video piece fails at ffprobe, and a
    // piece with another frame rate or with audio fails the guard, with segments counted from 1.
    // Path problems are refused even with the check off, and a newline shows as '?' in the
    // message. With the check off, bad pieces get as far as ffmpeg and fail as a conversion.
    const struct {
        QStringList segments;
        bool check;
        QString message; // a prefix for the tool's own output
    } cases[] = {
        {{good, card.path("DJI_0009.MP4")}, true, "ffprobe failed: exit code 1 for DJI_0009.MP4"},
        {{good, card.path("DJI_0003.MP4")}, true, "ffprobe failed: exit code 1 for DJI_0003.MP4"},
        {{good, card.path("DJI_0004.MP4")}, true, "ffprobe failed: exit code 1 for DJI_0004.MP4"},
        {{good, card.path("DJI_0005.MP4")}, true, "ffprobe failed: exit code 1 for DJI_0005.MP4"},
        {{good, good2, rate25},
         true,
         "Segments cannot be joined losslessly: segment 3 frame rate is 25/1, expected 30/1 (from "
         "segment 1)"},
        {{good, audio},
         true,
         "Segments cannot be joined losslessly: segment 2 audio presence is audio, expected none "
         "(from segment 1)"},
        {{}, true, "Invalid input: Nothing to export (no segments)"},
        {{good, "relative/DJI_0002.MP4"},
         false,
         "Invalid input: segment path cannot be listed for joining: relative/DJI_0002.MP4"},
        {{good, card.path("DJI\n0002.MP4")},
         false,
         "Invalid input: segment path cannot be listed for joining: " + card.path("DJI?0002.MP4")},
        // ffmpeg itself exits cleanly with a shortened output here.
        {{good, card.path("DJI_0009.MP4"), good2}, false, "Conversion failed: "},
        {{good, card.path("DJI_0003.MP4")}, false, "Conversion failed: "},
        {{card.path("DJI_0004.MP4")}, false, "Conversion failed: "},
    };
    // Every case gets a fresh temp folder, wrapper and recorder, but all of them share one output
    // path, so each must leave that path absent.
    for (const auto& c : cases) {
        PrivateSystemTemp temp;
        FFmpegWrapper wrapper;
        Recorder recorder;
        const QString output = card.path("out.mp4");
        const JoinResult result = join(wrapper, c.segments, output, recorder,
                                       {c.check, false, std::nullopt, std::nullopt});
        EXPECT_TRUE(messageOf(result).startsWith(c.message))
            << messageOf(result).toStdString() << "\nexpected: " << c.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_TRUE(leftovers(card.root()).isEmpty());
        EXPECT_TRUE(temp.entries().isEmpty());
    }
}

// On a name clash the join fails with a Conflict and the other file keeps its bytes, whether the
// file appeared before the join or during it.
TEST(FFmpegJoin, NeverReplacesAnOutputThatAppears) {
    MediaFixture card;
    const QStringList segments{card.makeClip("DJI_0001.MP4"), card.makeClip("DJI_0002.MP4")};
    const QString output = card.path("out.mp4");
    PrivateSystemTemp temp;

    // Taken before the join and taken while ffmpeg runs.
    for (const bool takenEarly : {true, false}) {
        QFile::remove(output);
        if (takenEarly) {
            card.writeFile("out.mp4", "someone else's file");
        }
        FFmpegWrapper wrapper;
        Recorder recorder;
        const auto progress = recorder.progressHandler();
        // Calls wrapper.join directly to insert a progress hook. The metrics handler is left out.
        const JoinResult result = finish(wrapper.join(
            segments, output, std::nullopt, std::nullopt, false, std::nullopt, true,
            [&](double fraction, const QString& text) {
                // The "Starting FFmpeg…" progress fires after the early checks, so the file
                // appears only once ffmpeg is under way.
                if (text == "Starting FFmpeg…" && !takenEarly) {
                    card.writeFile("out.mp4", "someone else's file");
                }
                progress(fraction, text);
            },
            recorder.logHandler()));
        ASSERT_FALSE(result.ok());
        // The error is the OutputPublication::Conflict alternative, not an FFmpegError.
        EXPECT_TRUE(std::holds_alternative<OutputPublication::Conflict>(result.error()));
        EXPECT_EQ(messageOf(result), "Output already exists: out.mp4. Nothing was replaced. Retry "
                                     "to use an available output name.");
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "someone else's file");
        EXPECT_TRUE(leftovers(card.root()).isEmpty());
        EXPECT_TRUE(temp.entries().isEmpty());
    }
}

// The same fixture file is copied twice, so both pieces carry an identical gpmd stream at index 3.
TEST(FFmpegJoin, KeepsTheGoProTelemetryStreamWhenAsked) {
    MediaFixture card;
    const QString first = card.copySharedMedia("GX010001-real.MP4", "GX010001.MP4");
    const QString second = card.copySharedMedia("GX010001-real.MP4", "GX020001.MP4");
    const QString output = card.path("joined.MP4");
    FFmpegWrapper wrapper;
    Recorder recorder;
    const JoinResult result =
        join(wrapper, {first, second}, output, recorder, {true, true, std::nullopt, std::nullopt});
    ASSERT_TRUE(result.ok()) << messageOf(result).toStdString();
    EXPECT_TRUE(recorder.logged("Command: ffmpeg -f concat -safe 0 -auto_convert 0 -i "));
    EXPECT_TRUE(recorder.log.filter("Command: ")
                    .first()
                    .contains("-map 0:v:0 -map 0:a? -map 0:3 -c copy -copy_unknown"));
    EXPECT_TRUE(probeJson(output).contains("\"codec_tag_string\": \"gpmd\""));
    QStringList expected = packets(first, "0:3");
    // Appending the list to itself doubles it. In the output, telemetry sits at stream 2, after
    // video and audio.
    expected << expected;
    EXPECT_EQ(packets(output, "0:2"), expected);

    // Telemetry in one piece only cannot be kept.
    const QString bare = card.path("GX030001.MP4");
    // Remuxing only video and audio yields a copy with no data stream.
    MediaFixture::runTool(MediaFixture::ffmpegPath(), {"-v", "error", "-i", first, "-map", "0:v",
                                                       "-map", "0:a", "-c", "copy", bare});
    // The layout check runs even with the compatibility check off, and it names each piece by its
    // file name.
    const struct {
        QStringList segments;
        QString text;
    } mismatches[] = {
        {{first, bare},
         "segment 2 (GX030001.MP4) has no gpmd stream, expected a gpmd stream (from "
         "segment 1)"},
        {{bare, first},
         "segment 2 (GX010001.MP4) has a gpmd stream, expected no gpmd stream (from "
         "segment 1)"},
    };
    // The refusal comes before any output is written, so the other path never appears.
    for (const auto& m : mismatches) {
        Recorder r;
        const JoinResult refused = join(wrapper, m.segments, card.path("other.MP4"), r,
                                        {false, true, std::nullopt, std::nullopt});
        EXPECT_EQ(messageOf(refused), "Telemetry data stream layout mismatch: " + m.text);
        EXPECT_FALSE(QFileInfo::exists(card.path("other.MP4")));
    }
}

// A cancel at either phase yields the cancelled error before any process is logged as starting.
TEST(FFmpegJoin, AStopWhileTheJoinPreparesPreventsTheStart) {
    MediaFixture card;
    const QStringList segments{card.makeClip("DJI_0001.MP4"), card.makeClip("DJI_0002.MP4")};
    PrivateSystemTemp temp;
    // Stop during the compatibility check, and just before ffmpeg would start.
    for (const QString stopAt : {"Verifying segment compatibility…", "Starting FFmpeg…"}) {
        FFmpegWrapper wrapper;
        wrapper.cancel(); // from before the join: forgotten
        Recorder recorder;
        const auto progress = recorder.progressHandler();
        const JoinResult result = finish(wrapper.join(
            segments, card.path("out.mp4"), std::nullopt, std::nullopt, false, std::nullopt, true,
            [&](double fraction, const QString& text) {
                if (text == stopAt) {
                    // Cancels from inside the progress callback, at the phase named by stopAt.
                    wrapper.cancel();
                }
                progress(fraction, text);
            },
            recorder.logHandler()));
        deliverPosted();
        EXPECT_EQ(messageOf(result), "Conversion was cancelled") << stopAt.toStdString();
        EXPECT_FALSE(recorder.logged("Starting process: "));
        EXPECT_FALSE(QFileInfo::exists(card.path("out.mp4")));
        EXPECT_TRUE(leftovers(card.root()).isEmpty());
        EXPECT_TRUE(temp.entries().isEmpty());
    }

    // A cancel from before the join does not stop it.
    FFmpegWrapper wrapper;
    wrapper.cancel();
    Recorder recorder;
    EXPECT_TRUE(join(wrapper, segments, card.path("out.mp4"), recorder).ok());
}

TEST(FFmpegJoin, AStopWhileFFmpegRunsRemovesThePartialOutput) {
    MediaFixture card;
    const QStringList segments{card.makeClip("DJI_0001.MP4"), card.makeClip("DJI_0002.MP4")};
    // A tool that writes part of its output (the last argument) and then hangs.
    ToolStandIn tool("ffmpeg", "for last; do :; done\necho partial > \"$last\"\nexec sleep 30\n");
    PrivateSystemTemp temp;
    FFmpegWrapper wrapper;
    Recorder recorder;
    const auto log = recorder.logHandler();
    const JoinResult result = finish(
        wrapper.join(segments, card.path("out.mp4"), std::nullopt, std::nullopt, false,
                     std::nullopt, false, recorder.progressHandler(), [&](const QString& line) {
                         if (line.startsWith("Process started with PID: ")) {
                             wrapper.cancel();
                         }
                         log(line);
                     }));
    deliverPosted();
    EXPECT_EQ(messageOf(result), "Conversion was cancelled");
    EXPECT_TRUE(recorder.logged("FFmpeg exit code: 15 (cancelled)"))
        << recorder.log.join("\n").toStdString();
    // The partial output the tool wrote must be removed.
    EXPECT_FALSE(QFileInfo::exists(card.path("out.mp4")));
    EXPECT_TRUE(leftovers(card.root()).isEmpty());
    EXPECT_TRUE(temp.entries().isEmpty());
}

// Each path is single-quoted, and an apostrophe is written as '\'' (close quote, escaped quote,
// reopen). Relative paths, a leading dash and control characters such as newline, carriage return,
// tab and DEL are refused as invalidInput.
TEST(FFmpegJoinHelpers, ConcatListQuotesApostrophesAndRefusesUnsafePaths) {
    const auto list = FFmpegWrapper::concatListContents({"/Card/A.MP4", "/Card/B'.MP4"});
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.value(), "file '/Card/A.MP4'\nfile '/Card/B'\\''.MP4'\n");
    for (const QString bad : {"Card/A.MP4", "-A.MP4", "/Card/A\n.MP4", "/Card/A\r.MP4",
                              "/Card/A\x7f.MP4", "/Card/A\t.MP4"}) {
        const auto refused = FFmpegWrapper::concatListContents({"/Card/ok.MP4", bad});
        ASSERT_FALSE(refused.ok()) << bad.toStdString();
        EXPECT_EQ(refused.error().kind, Kind::invalidInput);
    }
}

// Without a telemetry index, "-map -0:d" drops all data streams. With index 3, that stream is
// mapped and -copy_unknown is added. The creation time and timecode come after the flags and
// before "-y output". mid(8) skips the input arguments, which are the same in both calls.
TEST(FFmpegJoinHelpers, ArgumentsMapTelemetryOnlyWhenKept) {
    EXPECT_EQ(FFmpegWrapper::concatArguments("/tmp/l.txt", "/o/.q/out.mp4", std::nullopt,
                                             std::nullopt, std::nullopt),
              (QStringList{"-f",   "concat",       "-safe",      "0",         "-auto_convert",
                           "0",    "-i",           "/tmp/l.txt", "-map",      "0:v:0",
                           "-map", "0:a?",         "-map",       "-0:d",      "-c",
                           "copy", "-fflags",      "+genpts",    "-movflags", "+faststart",
                           "-y",   "/o/.q/out.mp4"}));
    EXPECT_EQ(FFmpegWrapper::concatArguments("/tmp/l.txt", "/o/out.mp4",
                                             QString("2024-01-01T00:00:00Z"),
                                             QString("10:00:00:00"), 3)
                  .mid(8),
              (QStringList{"-map", "0:v:0", "-map", "0:a?", "-map", "0:3", "-c", "copy",
                           "-copy_unknown", "-fflags", "+genpts", "-movflags", "+faststart",
                           "-metadata", "creation_time=2024-01-01T00:00:00Z", "-timecode",
                           "10:00:00:00", "-y", "/o/out.mp4"}));
}

// Only presence is compared: indices 3 and 4 agree, and the first piece's index is the one
// returned. Empty input or pieces with no telemetry give no index. With two names for three
// pieces, the third is described as "segment 3".
TEST(FFmpegJoinHelpers, TelemetryLayoutComparesPresenceOnly) {
    using StreamParameterGuard::SegmentStreamInfo;
    SegmentStreamInfo with;
    with.dataStreamIndex = 3;
    SegmentStreamInfo elsewhere;
    elsewhere.dataStreamIndex = 4;
    const SegmentStreamInfo without;
    EXPECT_EQ(FFmpegWrapper::telemetryStreamIndex({}, {}).value(), std::nullopt);
    EXPECT_EQ(FFmpegWrapper::telemetryStreamIndex({with, elsewhere}, {}).value(), 3);
    EXPECT_EQ(FFmpegWrapper::telemetryStreamIndex({without, without}, {}).value(), std::nullopt);
    // Without a name the piece is called by its number.
    EXPECT_EQ(FFmpegWrapper::telemetryStreamIndex({with, with, without}, {"a", "b"}).error().detail,
              "segment 3 (segment 3) has no gpmd stream, expected a gpmd stream (from segment 1)");
}

// Empty progress and log handlers are accepted, and so is asking for telemetry on clips that have
// none.
TEST(FFmpegJoin, CallbacksAreOptional) {
    MediaFixture card;
    const QStringList segments{card.makeClip("DJI_0001.MP4"), card.makeClip("DJI_0002.MP4")};
    FFmpegWrapper wrapper;
    const JoinResult result = finish(wrapper.join(segments, card.path("out.mp4"), std::nullopt,
                                                  std::nullopt, true, std::nullopt, true, {}, {}));
    deliverPosted();
    EXPECT_TRUE(result.ok()) << messageOf(result).toStdString();
}
