/*
 * Checks how FFmpegWrapper turns a clip's container duration into whole milliseconds. It does this
 * once end to end, by probing a generated clip and a missing file, and once directly on probe JSON
 * to pin down rounding and which inputs are refused. Failures are compared as GuardError values,
 * so where the full error is given, both its kind and its detail text must match.
 */
#include "Media/FFmpegWrapper.h"

#include "MediaFixture.h"

#include <gtest/gtest.h>

namespace {

using StreamParameterGuard::GuardError;

TEST(FFmpegWrapperDuration, ReadsTheContainerDurationOfARealFile) {
    QuorvelTest::MediaFixture card;
    QuorvelTest::ClipSpec spec;
    spec.seconds = 2.0;
    const QString clip = card.makeClip("DCIM/DJI_0001.MP4", spec);
    const auto probed = FFmpegWrapper::probeDurationMilliseconds(clip);
    ASSERT_TRUE(probed.ok()) << probed.error().message().toStdString();
    EXPECT_EQ(probed.value(), 2000);

    const auto missing = FFmpegWrapper::probeDurationMilliseconds(card.path("DCIM/DJI_0002.MP4"));
    ASSERT_FALSE(missing.ok());
    // The detail gives the tool's exit code and names only the file, not its folder.
    EXPECT_EQ(missing.error(), GuardError::probeFailed("exit code 1 for DJI_0002.MP4"));
}

TEST(FFmpegWrapperDuration, RoundsHalvesAwayFromZeroAndRefusesWhatIsNoDuration) {
    const auto read = [](const char* json) {
        return FFmpegWrapper::durationMillisecondsFromJson(json, "A.MP4");
    };
    // 12.3456 s is 12345.6 ms, which rounds up to 12346.
    EXPECT_EQ(read(R"({"format":{"duration":"12.345600"}})").value(), 12346);
    // 0.0005 s is half a millisecond, which rounds up to 1.
    EXPECT_EQ(read(R"({"format":{"duration":"0.0005"}})").value(), 1);
    // The double product is just below 4000.5.
    EXPECT_EQ(read(R"({"format":{"duration":"4.0005"}})").value(), 4000);
    // A zero duration is accepted, and an empty stream list does not make the input invalid.
    EXPECT_EQ(read(R"({"format":{"duration":"0"},"streams":[]})").value(), 0);

    const GuardError invalid =
        GuardError::malformedProbeOutput("A.MP4: missing or invalid format.duration");
    // Each of these has a format object whose duration is absent, not a number, negative, infinite
    // or far beyond any millisecond count, and all give one exact error.
    for (const char* json :
         {R"({"format":{}})", R"({"format":{"duration":"N/A"}})", R"({"format":{"duration":"-1"}})",
          R"({"format":{"duration":"inf"}})", R"({"format":{"duration":"1e300"}})"}) {
        const auto result = read(json);
        ASSERT_FALSE(result.ok()) << json;
        EXPECT_EQ(result.error(), invalid) << json;
    }
    // Only the kind and the file-name prefix are pinned here: no format object, a numeric rather
    // than quoted duration, truncated JSON and empty input.
    for (const char* json : {R"({"streams":[]})", R"({"format":{"duration":12.5}})", "[", ""}) {
        const auto result = read(json);
        ASSERT_FALSE(result.ok()) << json;
        EXPECT_EQ(result.error().kind, GuardError::Kind::malformedProbeOutput) << json;
        EXPECT_TRUE(result.error().detail.startsWith("A.MP4: ")) << json;
    }
}

} // namespace
