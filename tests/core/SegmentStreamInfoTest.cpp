/*
 * Checks the segment stream record in three ways: how a video stream picks its frame rate from a
 * real and an average rate string, how the whole record is written to JSON and read back, and that
 * every field counts in equality and hashing. The helpers build one 3840x2160 h264 video
 * description in which only the two rate strings vary. fullInfo fills every optional part, giving
 * the round trip and the variant tests a fully populated record to compare against.
 */
#include "Core/SegmentStreamInfo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace StreamParameterGuard;

namespace {

// Qt returns an empty object when the text is not a JSON object. Malformed cases therefore reach
// fromJson as a record with missing keys, and the test does not stop early.
QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// In the brace list the average rate goes fifth and the real rate goes last. The codec, size,
// pixel format and time base stay fixed for every caller.
VideoStreamParams video(std::optional<QString> rFrameRate, QString avgFrameRate) {
    return VideoStreamParams{
        "h264", 3840, 2160, "yuv420p", std::move(avgFrameRate), "1/30000", std::move(rFrameRate)};
}

// Every optional member is set here, so clearing or changing any one of them in the equality test
// yields a record that must differ.
SegmentStreamInfo fullInfo() {
    return SegmentStreamInfo{video(QString("30000/1001"), "30000/1001"),
                             AudioStreamParams{"aac", "48000", 2, QString("stereo")}, 3,
                             QString("gpmd"), QString("12:34:56;07")};
}

} // namespace

TEST(StreamFrameRate, RealRateWinsWhenUsableElseAverageElseNone) {
    struct Case {
        std::optional<QString> r;
        QString avg;
        std::optional<double> expected;
    };
    // The real rate wins only when it reads as a usable fraction. '0/0', '30/0' and the three-part
    // '30/1/2' fall back to the average. For the average, '//30/1' still gives 30, a signed
    // '+30/+1' gives 30 and '-30/1' gives -30. A doubled sign, a missing side, a bare number,
    // 'nan', stray letters, surrounding spaces or empty text give no rate at all.
    const Case cases[] = {
        {QString("30000/1001"), "25/1", 30000.0 / 1001.0},
        {std::nullopt, "60/1", 60.0},
        {QString("0/0"), "24000/1001", 24000.0 / 1001.0},
        {QString("30/0"), "24000/1001", 24000.0 / 1001.0},
        {QString("30/1/2"), "25/1", 25.0},
        {std::nullopt, "0/0", std::nullopt},
        {std::nullopt, "30", std::nullopt},
        {std::nullopt, "30/", std::nullopt},
        {std::nullopt, "/1", std::nullopt},
        {std::nullopt, "//30/1", 30.0},
        {std::nullopt, " 30/1", std::nullopt},
        {std::nullopt, "30/1 ", std::nullopt},
        {std::nullopt, "30x/1", std::nullopt},
        {std::nullopt, "29.97/1", 29.97},
        {std::nullopt, "+30/+1", 30.0},
        {std::nullopt, "+-30/1", std::nullopt},
        {std::nullopt, "-30/1", -30.0},
        {std::nullopt, "nan/1", std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing pair, with '-' standing for an absent real rate.
        EXPECT_EQ(video(c.r, c.avg).frameRate(), c.expected)
            << c.r.value_or("-").toStdString() << " " << c.avg.toStdString();
    }
}

TEST(SegmentStreamInfoJson, RoundTripsFullAndMinimalRecords) {
    const SegmentStreamInfo full = fullInfo();
    EXPECT_EQ(SegmentStreamInfo::fromJson(full.toJson()).value(), full);

    // The minimal record has video only, with an unusable average and no real rate. It must write
    // a single 'video' key, and its video object must omit rFrameRate entirely instead of writing
    // null.
    const SegmentStreamInfo minimal{video(std::nullopt, "0/0"), {}, {}, {}, {}};
    const QJsonObject written = minimal.toJson();
    EXPECT_EQ(written.keys(), QStringList{"video"});
    EXPECT_FALSE(written.value("video").toObject().contains("rFrameRate"));
    EXPECT_EQ(SegmentStreamInfo::fromJson(written).value(), minimal);

    // Written through a document, as the queue file does.
    const QJsonObject reread =
        QJsonDocument::fromJson(QJsonDocument(full.toJson()).toJson()).object();
    // Reading back from serialised text catches any difference between in-memory JSON values and
    // what a stored file actually holds.
    EXPECT_EQ(SegmentStreamInfo::fromJson(reread).value(), full);
}

TEST(SegmentStreamInfoJson, ReadsStrictlyWithOptionalKeysLenient) {
    const char* video = R"("video":{"codecName":"h264","width":1,"height":2,"pixelFormat":"p",
                                    "avgFrameRate":"30/1","timeBase":"1/30"})";
    struct Case {
        QString json;
        bool ok;
    };
    // Accepted: the video block alone, or with null audio, null dataStreamIndex and unknown keys
    // beside it. Each rejection changes one thing: a missing timeBase, an empty object, a null or
    // array video, a string width, audio without sampleRate or with a numeric one, audio as a
    // string, a fractional stream index, a numeric timecode, or a numeric rFrameRate.
    const Case cases[] = {
        {QString("{%1}").arg(video), true},
        {QString(R"({%1,"audio":null,"dataStreamIndex":null,"unknown":[1]})").arg(video), true},
        {QString(R"({%1,"audio":{"codecName":"aac","sampleRate":"48000","channels":2}})")
             .arg(video),
         true},
        {R"({"video":{"codecName":"h264","width":1,"height":2,"pixelFormat":"p","avgFrameRate":"30/1"}})",
         false},
        {R"({})", false},
        {R"({"video":null})", false},
        {R"({"video":[]})", false},
        {R"({"video":{"codecName":"h264","width":"1","height":2,"pixelFormat":"p","avgFrameRate":"30/1",
             "timeBase":"1/30"}})",
         false},
        {QString(R"({%1,"audio":{"codecName":"aac","channels":2}})").arg(video), false},
        {QString(R"({%1,"audio":{"codecName":"aac","sampleRate":48000,"channels":2}})").arg(video),
         false},
        {QString(R"({%1,"audio":"aac"})").arg(video), false},
        {QString(R"({%1,"dataStreamIndex":1.5})").arg(video), false},
        {QString(R"({%1,"startTimecode":5})").arg(video), false},
        {R"({"video":{"codecName":"h264","width":1,"height":2,"pixelFormat":"p","avgFrameRate":"30/1",
             "timeBase":"1/30","rFrameRate":7}})",
         false},
    };
    for (const Case& c : cases) {
        const auto decoded = SegmentStreamInfo::fromJson(parse(c.json.toUtf8().constData()));
        EXPECT_EQ(decoded.ok(), c.ok) << c.json.toStdString();
    }
    // Audio without channelLayout still reads, and the layout stays absent instead of taking a
    // default.
    const auto noLayout = SegmentStreamInfo::fromJson(
        parse(QString(R"({%1,"audio":{"codecName":"aac","sampleRate":"48000","channels":2}})")
                  .arg(video)
                  .toUtf8()));
    ASSERT_TRUE(noLayout.ok());
    ASSERT_TRUE(noLayout.value().audio.has_value());
    EXPECT_EQ(noLayout.value().audio->channelLayout, std::nullopt);
}

TEST(SegmentStreamInfo, EveryFieldTakesPartInEqualityAndHashing) {
    const SegmentStreamInfo base = fullInfo();
    auto changed = [&](auto mutate) {
        SegmentStreamInfo copy = base;
        mutate(copy);
        return copy;
    };
    // Each variant changes a single field of the full record. One of them only swaps the last
    // timecode separator from ';' to ':', so the timecode text is compared exactly.
    const SegmentStreamInfo variants[] = {
        changed([](SegmentStreamInfo& s) { s.startTimecode = QString("12:34:56:07"); }),
        changed([](SegmentStreamInfo& s) { s.startTimecode.reset(); }),
        changed([](SegmentStreamInfo& s) { s.dataStreamIndex = 2; }),
        changed([](SegmentStreamInfo& s) { s.dataCodecTag.reset(); }),
        changed([](SegmentStreamInfo& s) { s.audio->channelLayout.reset(); }),
        changed([](SegmentStreamInfo& s) { s.audio.reset(); }),
        changed([](SegmentStreamInfo& s) { s.video.rFrameRate.reset(); }),
        changed([](SegmentStreamInfo& s) { s.video.timeBase = "1/90000"; }),
    };
    for (const SegmentStreamInfo& variant : variants) {
        EXPECT_NE(variant, base);
        // A field left out of qHash would make its variant hash the same as the base and fail
        // here. The check after the loop shows that equal records hash alike.
        EXPECT_NE(qHash(variant), qHash(base));
    }
    EXPECT_EQ(qHash(fullInfo()), qHash(base));
}
