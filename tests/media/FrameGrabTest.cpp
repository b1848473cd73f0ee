/*
 * Exercises FFmpegWrapper::extractFrame against real generated clips: scaled and full-size grabs,
 * the failure cases that must all yield a null image, and early stop through a std::stop_token.
 * ToolStandIn scripts take the ffmpeg tool's place to give bad output or a hang. The last test
 * pins the exact argument list, which the first test also reuses to measure the raw JPEG size.
 */
#include "Media/FFmpegWrapper.h"

#include "JoinTestSupport.h"
#include "MediaFixture.h"
#include "ToolStandIn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace QuorvelTest;

TEST(FrameGrab, GrabsAScaledFrameEvenWhenTheImageExceedsAPipeBuffer) {
    MediaFixture card;
    ClipSpec large;
    large.width = 1920;
    large.height = 1080;
    large.pattern = "testsrc2";
    // The leading dash, space, quotes and hash in this name check that an awkward path still
    // reaches the tool as one input.
    const QString small = card.makeClip("-DJI 'small' #1.MP4");
    const QString big = card.makeClip("DJI_0002.MP4", large);
    FFmpegWrapper wrapper;

    const QImage thumb = finish(wrapper.extractFrame(small, 0.5, 320));
    // scale=320:-1 keeps the aspect ratio, so the 16:9 clip becomes 320 by 180.
    EXPECT_EQ(thumb.size(), QSize(320, 180));

    // A detailed full-size frame: far more JPEG bytes than a pipe holds.
    const QImage full = finish(wrapper.extractFrame(big, 0.2, 1920));
    EXPECT_EQ(full.size(), QSize(1920, 1080));
    const QByteArray jpeg = MediaFixture::runTool(
        MediaFixture::ffmpegPath(), FFmpegWrapper::frameGrabArguments(big, 0.2, 1920));
    // 65536 bytes is the default pipe capacity on Linux, so the full-size grab above had to read
    // past one full buffer.
    EXPECT_GT(jpeg.size(), 65536);
}

TEST(FrameGrab, EveryProblemGivesNoImage) {
    MediaFixture card;
    const QString clip = card.makeClip("DJI_0001.MP4");
    const QString text = card.writeFile("DJI_0002.MP4", "not a video");
    FFmpegWrapper wrapper;
    EXPECT_TRUE(finish(wrapper.extractFrame(text, 0, 320)).isNull());
    EXPECT_TRUE(finish(wrapper.extractFrame(card.path("missing.MP4"), 0, 320)).isNull());
    EXPECT_TRUE(finish(wrapper.extractFrame(clip, 30.0, 320)).isNull()); // past the end

    // While garbage lives, the ffmpeg that is run prints plain text, so decoding its output as a
    // JPEG fails.
    ToolStandIn garbage("ffmpeg", "printf 'not a jpeg'\n");
    EXPECT_TRUE(finish(wrapper.extractFrame(clip, 0, 320)).isNull());
}

TEST(FrameGrab, AStoppedCallerGetsNoImageAtOnce) {
    MediaFixture card;
    const QString clip = card.makeClip("DJI_0001.MP4");
    const QString marker = card.path("started");
    ToolStandIn hang("ffmpeg", QStringLiteral("touch '%1'\nexec sleep 30\n").arg(marker).toUtf8());
    FFmpegWrapper wrapper;

    std::stop_source before;
    before.request_stop();
    // A token that is already stopped returns before launching anything, which the absent marker
    // file confirms.
    EXPECT_TRUE(finish(wrapper.extractFrame(clip, 0, 320, before.get_token())).isNull());
    EXPECT_FALSE(QFile::exists(marker)); // no process was started

    std::stop_source during;
    QTimer::singleShot(300, [&during] { during.request_stop(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(finish(wrapper.extractFrame(clip, 0, 320, during.get_token())).isNull());
    // The script sleeps 30 s, so returning within 2 s of a stop at 300 ms shows the wait was cut
    // short; the marker shows the tool had really started.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(QFile::exists(marker));
    // The terminated tool ends on its own; let its process object go.
    QTest::qWait(300);
}

TEST(FrameGrab, ArgumentsSeekInTheInputAndScaleToTheWidth) {
    // -ss before -i seeks in the input; the time gets three decimals, and the JPEG goes to
    // standard output through image2pipe.
    EXPECT_EQ(
        FFmpegWrapper::frameGrabArguments("/Card/A.MP4", 0, 320),
        (QStringList{"-ss", "0.000", "-i", "/Card/A.MP4", "-frames:v", "1", "-vf", "scale=320:-1",
                     "-q:v", "2", "-f", "image2pipe", "-vcodec", "mjpeg", "-"}));
    // Index 1 is the seek time: 12.5 is written as 12.500.
    EXPECT_EQ(FFmpegWrapper::frameGrabArguments("/Card/A.MP4", 12.5, 160).at(1), "12.500");
}
