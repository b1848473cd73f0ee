/*
 * Tests StreamParameterGuard in four layers: turning ffprobe JSON into SegmentStreamInfo, finding
 * the first difference among several segments' infos, probing files with the ffprobe tool, and
 * checkCompatibility, which probes each piece, applies the mismatch rule and logs the outcome. The
 * parsing helpers pass literal JSON with one fixed file name, so every expected message ends in
 * that name. info() builds a reference segment that the mismatch cases change one field at a time.
 * The probe tests make clips on a temporary card with MediaFixture, and ToolStandIn replaces the
 * tool with a shell script when a failure is needed that the real one will not give.
 */
#include "Media/StreamParameterGuard.h"

#include "MediaFixture.h"
#include "ToolStandIn.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace StreamParameterGuard;
using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using QuorvelTest::ToolStandIn;

namespace {

// Wraps a parse that must succeed. A failure becomes a test failure carrying its message, and an
// empty SegmentStreamInfo is returned, so the caller's checks still run instead of calling value()
// on an error.
SegmentStreamInfo parsed(const QByteArray& json) {
    auto result = streamInfoFromJson(json, "DJI_0001.MP4");
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message().toStdString());
    return result.ok() ? result.value() : SegmentStreamInfo{};
}

// Gives a failed parse's message, or a null QString when the JSON was accepted, so comparing
// against an expected message fails visibly for input that parsed.
QString failure(const QByteArray& json) {
    const auto result = streamInfoFromJson(json, "DJI_0001.MP4");
    return result.ok() ? QString() : result.error().message();
}

// The reference segment is 3840x2160 h264 with average and base rate 30/1 and time base 1/30000.
// It gets aac 48000 Hz two-channel stereo audio only when asked.
SegmentStreamInfo info(const QString& pixelFormat = "yuv420p", bool audio = false) {
    SegmentStreamInfo s;
    s.video = {"h264", 3840, 2160, pixelFormat, "30/1", "1/30000", QString("30/1")};
    if (audio) {
        s.audio = AudioStreamParams{"aac", "48000", 2, QString("stereo")};
    }
    return s;
}

} // namespace

// Audio comes first here, then a video stream with only its size and a 0/0 rate, then a fuller
// hevc video stream, then two data streams. The checks show that only the first video stream is
// read, missing text fields become "unknown" and missing rates become "0/0".
TEST(StreamParameterGuardParsing, TakesTheFirstStreamOfEachKindWithDefaultsForMissingKeys) {
    const SegmentStreamInfo s = parsed(R"({"streams":[
        {"index":0,"codec_type":"audio","codec_name":"aac","sample_rate":"48000","channels":2},
        {"index":1,"codec_type":"video","width":1920,"height":1080,"r_frame_rate":"0/0"},
        {"index":2,"codec_type":"video","codec_name":"hevc","pix_fmt":"yuv420p10le"},
        {"codec_type":"data","codec_tag_string":"gpmd"},
        {"index":4,"codec_type":"data","codec_tag_string":"gpmd"}],
        "format":{"duration":"10.5","tags":{"creation_time":"2024-01-01T00:00:00Z"}}})");
    EXPECT_EQ(s.video.codecName, "unknown");
    EXPECT_EQ(s.video.width, 1920);
    EXPECT_EQ(s.video.pixelFormat, "unknown");
    EXPECT_EQ(s.video.avgFrameRate, "0/0");
    EXPECT_EQ(s.video.timeBase, "0/0");
    EXPECT_EQ(s.video.rFrameRate, QString("0/0"));
    // A 0/0 rate gives no numeric frame rate rather than a value from a division by zero.
    EXPECT_FALSE(s.video.frameRate().has_value());
    ASSERT_TRUE(s.audio.has_value());
    // The absent channel layout stays unset, unlike the missing codec and pixel format texts,
    // which get "unknown".
    EXPECT_EQ(*s.audio, (AudioStreamParams{"aac", "48000", 2, std::nullopt}));
    EXPECT_EQ(s.dataStreamIndex, std::nullopt); // the first gpmd stream has no index
    // The tag still comes from that first data stream, and the later stream's index 4 is not taken
    // up in its place.
    EXPECT_EQ(s.dataCodecTag, QString("gpmd"));
    // No stream carries a tmcd tag and the container tags have no timecode, so nothing is set.
    EXPECT_EQ(s.startTimecode, std::nullopt);
}

// The first case shows the timecode track's own tag winning over the container's. The second shows
// a track with no tags falling back to the container. The third has a first track with an empty
// tags object and no container tag.
TEST(StreamParameterGuardParsing, StartTimecodeComesFromTheFirstTimecodeTrackElseTheContainer) {
    const struct {
        const char* json;
        std::optional<QString> expected;
    } cases[] = {
        {R"({"streams":[{"codec_type":"video"},{"codec_tag_string":"tmcd","tags":{"timecode":"01:00:00;00"}}],
             "format":{"tags":{"timecode":"02:00:00:00"}}})",
         QString("01:00:00;00")},
        {R"({"streams":[{"codec_type":"video"},{"codec_tag_string":"tmcd"}],
             "format":{"tags":{"timecode":"02:00:00:00"}}})",
         QString("02:00:00:00")},
        // A later timecode track is never consulted.
        {R"({"streams":[{"codec_type":"video"},{"codec_tag_string":"tmcd","tags":{}},
             {"codec_tag_string":"tmcd","tags":{"timecode":"03:00:00:00"}}]})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // parsed() also fails the test if a case does not parse; streaming the JSON names the case
        // that went wrong.
        EXPECT_EQ(parsed(c.json).startTimecode, c.expected) << c.json;
    }
}

// Only a parse with no video stream gets its own message. Every other bad input, from missing
// streams and wrongly typed fields to cut-off or empty text, shares one prefix (the fixed file
// name) followed by a detail these checks leave open.
TEST(StreamParameterGuardParsing, UnreadableOutputIsRefusedWithItsMessage) {
    EXPECT_EQ(failure(R"({"streams":[{"codec_type":"audio"}]})"),
              "No video stream found in DJI_0001.MP4");
    const char* malformed[] = {
        R"({"format":{}})",                                       // no streams
        R"({"streams":[{"codec_type":"video","width":"1920"}]})", // text for an integer
        R"({"streams":[{"codec_type":"video","width":19.5}]})",   // not an integer
        R"({"streams":[{"codec_type":"video","tags":[]}]})",      // tags not an object
        R"({"streams":[{"codec_type":"video"}],"format":{"tags":{"timecode":7}}})",
        R"({"streams":[{"codec_type":"video"})", // cut off
        R"([])",
        "",
    };
    // A timecode given as a number is refused outright rather than ignored, like the other wrongly
    // typed fields.
    for (const char* json : malformed) {
        EXPECT_TRUE(failure(json).startsWith("Could not read ffprobe output: DJI_0001.MP4: "))
            << json << " -> " << failure(json).toStdString();
    }
}

TEST(StreamParameterGuardMismatch, ReportsTheFirstDifferingFieldOfTheFirstDifferingEntry) {
    // Copies the reference and applies one edit to its video parameters, so a case differs from
    // segment 1 only where its lambda says.
    const auto withVideo = [](auto change) {
        SegmentStreamInfo s = info();
        change(s.video);
        return s;
    };
    // The same for audio; the base is built with audio so that *s.audio exists to edit.
    const auto withAudio = [](auto change) {
        SegmentStreamInfo s = info("yuv420p", true);
        change(*s.audio);
        return s;
    };
    const struct {
        QList<SegmentStreamInfo> infos;
        std::optional<QString> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{info()}, std::nullopt},
        {{info(), info(), info("yuv420p10le")},
         QString("segment 3 pixel format is yuv420p10le, expected yuv420p (from segment 1)")},
        {{info(), withVideo([](VideoStreamParams& v) {
              // Codec and width both differ, yet only the codec is reported: fields are compared
              // in a fixed order and the first difference ends the search.
              v.codecName = "hevc";
              v.width = 1920;
          })},
         QString("segment 2 video codec is hevc, expected h264 (from segment 1)")},
        {{info(), withVideo([](VideoStreamParams& v) { v.height = 1080; })},
         QString("segment 2 resolution is 3840x1080, expected 3840x2160 (from segment 1)")},
        {{info(), withVideo([](VideoStreamParams& v) { v.rFrameRate = "60/2"; })},
         QString("segment 2 frame rate is 60/2, expected 30/1 (from segment 1)")},
        // Without a real base rate the average rate stands in, compared as text.
        {{info(), withVideo([](VideoStreamParams& v) { v.rFrameRate.reset(); })}, std::nullopt},
        {{info(), withVideo([](VideoStreamParams& v) { v.timeBase = "1/90000"; })},
         QString("segment 2 time base is 1/90000, expected 1/30000 (from segment 1)")},
        {{info(), info("yuv420p", true)},
         QString("segment 2 audio presence is audio, expected none (from segment 1)")},
        {{info("yuv420p", true),
          withAudio([](AudioStreamParams& a) { a.codecName = "pcm_s16le"; })},
         QString("segment 2 audio codec is pcm_s16le, expected aac (from segment 1)")},
        {{info("yuv420p", true), withAudio([](AudioStreamParams& a) { a.sampleRate = "44100"; })},
         QString("segment 2 audio sample rate is 44100, expected 48000 (from segment 1)")},
        {{info("yuv420p", true), withAudio([](AudioStreamParams& a) { a.channels = 1; })},
         QString("segment 2 audio channels is 1, expected 2 (from segment 1)")},
        {{info("yuv420p", true), withAudio([](AudioStreamParams& a) { a.channelLayout.reset(); })},
         QString("segment 2 audio channel layout is unset, expected stereo (from segment 1)")},
    };
    // Empty and one-segment lists have nothing to compare. Segments are numbered from 1 and always
    // measured against segment 1. The streamed text only labels a failing case, showing "(none)"
    // where no mismatch is expected.
    for (const auto& c : cases) {
        EXPECT_EQ(firstMismatch(c.infos), c.expected)
            << c.expected.value_or("(none)").toStdString();
    }
}

// Both files go through the real ffprobe: a made clip whose streams are mapped audio first, and a
// real recorded file copied from shared media.
TEST(StreamParameterGuardProbe, ReadsRealClipsAndTheRealGoProFile) {
    MediaFixture card;
    ClipSpec audioFirst;
    audioFirst.audio = true;
    audioFirst.timecode = "10:00:00:00";
    // Mapping input 1's audio before input 0's video puts the audio stream at index 0, so the
    // parser must find video past the first stream.
    audioFirst.extraArgs = {"-map", "1:a", "-map", "0:v"};
    const QString clip = card.makeClip("DJI_0001.MP4", audioFirst);
    const QString gopro = card.copySharedMedia("GX010001-real.MP4", "GX010001.MP4");

    const auto dji = probe(clip);
    ASSERT_TRUE(dji.ok()) << dji.error().message().toStdString();
    EXPECT_EQ(dji.value().video.codecName, "h264");
    // 160 is the width of the clips MediaFixture makes.
    EXPECT_EQ(dji.value().video.width, 160);
    EXPECT_EQ(dji.value().video.rFrameRate, QString("30/1"));
    ASSERT_TRUE(dji.value().audio.has_value());
    EXPECT_EQ(dji.value().audio->codecName, "aac");
    EXPECT_EQ(dji.value().startTimecode, QString("10:00:00:00"));
    // A made clip has no data stream, so no index is set.
    EXPECT_FALSE(dji.value().dataStreamIndex.has_value());

    const auto goPro = probe(gopro);
    ASSERT_TRUE(goPro.ok()) << goPro.error().message().toStdString();
    EXPECT_EQ(goPro.value().video.pixelFormat, "yuvj420p");
    // In the real file the data stream sits at index 3, after its other streams, and its start
    // timecode is read as shown.
    EXPECT_EQ(goPro.value().dataStreamIndex, 3);
    EXPECT_EQ(goPro.value().dataCodecTag, QString("gpmd"));
    EXPECT_EQ(goPro.value().startTimecode, QString("15:44:35:10"));
}

// A text file, an empty file and a path that was never written all make ffprobe itself exit with
// code 1, and the message names only the file. An audio-only clip probes, but is then refused for
// having no video.
TEST(StreamParameterGuardProbe, FilesThatAreNotVideoFailWithTheirMessages) {
    MediaFixture card;
    const QString text = card.writeFile("DJI_0002.MP4", "not a video at all");
    const QString empty = card.writeFile("DJI_0003.MP4", "");
    ClipSpec sound;
    sound.audio = true;
    sound.extraArgs = {"-map", "1:a"};
    const QString audioOnly = card.makeClip("DJI_0004.MP4", sound);

    EXPECT_EQ(probe(text).error().message(), "ffprobe failed: exit code 1 for DJI_0002.MP4");
    EXPECT_EQ(probe(empty).error().message(), "ffprobe failed: exit code 1 for DJI_0003.MP4");
    EXPECT_EQ(probe(card.path("missing.MP4")).error().message(),
              "ffprobe failed: exit code 1 for missing.MP4");
    EXPECT_EQ(probe(audioOnly).error().message(), "No video stream found in DJI_0004.MP4");
}

// The script prints well-formed JSON whose "streams" is a number. The run succeeds, so the error
// is malformedProbeOutput carrying the parser's detail, not probeFailed.
TEST(StreamParameterGuardProbe, AToolThatPrintsGarbageIsMalformedOutput) {
    MediaFixture card;
    const QString clip = card.makeClip("DJI_0001.MP4");
    // It must be built before probe() runs and live until it returns: only while it lives does the
    // tool locator find the script first.
    ToolStandIn tool("ffprobe", "echo '{\"streams\": 12}'\n");
    const auto result = probe(clip);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, GuardError::Kind::malformedProbeOutput);
    EXPECT_EQ(result.error().message(),
              "Could not read ffprobe output: DJI_0001.MP4: \"streams\" is not an array");
}

TEST(StreamParameterGuardCompatibility, LogsTheOutcomeAndRefusesDifferingPieces) {
    MediaFixture card;
    // This clip differs from the defaults only in its pixel format.
    ClipSpec tenBit;
    tenBit.pixelFormat = "yuv422p";
    const QString a = card.makeClip("DJI_0001.MP4");
    const QString b = card.makeClip("DJI_0002.MP4");
    const QString c = card.makeClip("DJI_0003.MP4", tenBit);
    QStringList log;
    const auto logger = [&](const QString& line) {
        log << line;
    };

    EXPECT_TRUE(checkCompatibility({a, b}, logger).ok());
    // An empty list is accepted and still logs a count of 0.
    EXPECT_TRUE(checkCompatibility({}, logger).ok());
    const auto refused = checkCompatibility({a, b, c}, logger);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "Segments cannot be joined losslessly: segment 3 pixel format is yuv422p, expected "
              "yuv420p (from segment 1)");
    EXPECT_EQ(log,
              (QStringList{"Stream-parameter guard: 2 segments are join-compatible",
                           "Stream-parameter guard: 0 segments are join-compatible",
                           "Stream-parameter guard: REFUSED — segment 3 pixel format is yuv422p, "
                           "expected yuv420p (from segment 1)"}));

    // A probe error ends the check unchanged and logs nothing.
    log.clear();
    // The missing middle piece stops the check at probing, before the third clip's pixel format is
    // ever compared, so the error is probeFailed rather than a mismatch.
    const auto missing = checkCompatibility({a, card.path("gone.MP4"), c}, logger);
    EXPECT_EQ(missing.error().kind, GuardError::Kind::probeFailed);
    EXPECT_TRUE(log.isEmpty());
}
