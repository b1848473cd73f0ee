/*
 * Tests FFmpegWrapper::runFFmpeg, which starts a tool, turns its status lines into progress and
 * metrics, logs its other output and its exit, and reports failure, cancel and launch problems as
 * a RunError. The static parseMetrics and progressMetrics, which turn status text into those
 * figures, are tested too. Real ffmpeg covers ordinary runs, while ToolStandIn scripts supply
 * tools with controlled timing, exit codes and output. The run helper waits with finish and then
 * calls deliverPosted before the Recorder is inspected.
 */
#include "Media/FFmpegWrapper.h"

#include "JoinTestSupport.h"
#include "MediaFixture.h"
#include "ToolStandIn.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using QuorvelTest::deliverPosted;
using QuorvelTest::MediaFixture;
using QuorvelTest::Recorder;
using QuorvelTest::ToolStandIn;
using Kind = FFmpegWrapper::FFmpegError::Kind;

namespace {

Result<Done, FFmpegWrapper::RunError> run(FFmpegWrapper& wrapper, const QString& executable,
                                          const QStringList& arguments, Recorder& recorder,
                                          std::optional<qint64> totalFrames = std::nullopt) {
    auto result = QuorvelTest::finish(
        wrapper.runFFmpeg(executable, arguments, totalFrames, recorder.progressHandler(),
                          recorder.logHandler(), recorder.metricsHandler()));
    deliverPosted();
    return result;
}

// Returns no kind both on success and when the error is not an FFmpegError, for example a
// LaunchError.
std::optional<Kind> kindOf(const Result<Done, FFmpegWrapper::RunError>& result) {
    if (result.ok()) {
        return std::nullopt;
    }
    const auto* error = std::get_if<FFmpegWrapper::FFmpegError>(&result.error());
    return error ? std::optional<Kind>(error->kind) : std::nullopt;
}

// Sets only frame, fps and speed. All other metrics stay empty.
FFmpegWrapper::FFmpegOutputMetrics status(qint64 frame, std::optional<double> fps,
                                          std::optional<QString> speed) {
    FFmpegWrapper::FFmpegOutputMetrics m;
    m.frame = frame;
    m.fps = fps;
    m.speed = speed;
    return m;
}

} // namespace

// Without a total, the fraction is frame/1000 capped at 0.9: 450 gives 0.45 and 1500 gives 0.9.
// With a total it is frame/total capped at 0.99, so 995/1000 gives 0.99. A total of 0 falls back
// to the per-1000 rule but is still printed as "/0". Whole-rounded fps is shown unless it is zero,
// and in the one case that has both, only speed is shown.
TEST(FFmpegStatus, ProgressFractionAndTextFollowTheFrameTotal) {
    const struct {
        FFmpegWrapper::FFmpegOutputMetrics status;
        std::optional<qint64> total;
        double fraction;
        const char* text;
    } cases[] = {
        {status(450, std::nullopt, std::nullopt), std::nullopt, 0.45, "Frame 450"},
        {status(1500, std::nullopt, std::nullopt), std::nullopt, 0.9, "Frame 1500"},
        {status(995, std::nullopt, std::nullopt), 1000, 0.99, "Frame 995/1000"},
        {status(1200, std::nullopt, std::nullopt), 1000, 0.99, "Frame 1200/1000"},
        {status(100, std::nullopt, std::nullopt), 0, 0.1, "Frame 100/0"},
        {status(100, 25.4, std::nullopt), std::nullopt, 0.1, "Frame 100 • 25 fps"},
        {status(100, 0.0, std::nullopt), std::nullopt, 0.1, "Frame 100"},
        {status(1200, 60.0, QString("1.98x")), 5400, 1200.0 / 5400.0, "Frame 1200/5400 • 1.98x"},
    };
    for (const auto& c : cases) {
        // The clip index is always 0 and no start time is set.
        const ProgressMetrics m = FFmpegWrapper::progressMetrics(c.status, c.total);
        EXPECT_DOUBLE_EQ(m.progress, c.fraction) << c.text;
        EXPECT_EQ(m.phase, QString::fromUtf8(c.text));
        EXPECT_EQ(m.currentFrame, c.status.frame);
        EXPECT_EQ(m.totalFrames, c.total);
        EXPECT_EQ(m.speed, c.status.speed);
        EXPECT_EQ(m.currentClipIndex, 0);
        EXPECT_FALSE(m.startTime.has_value());
    }
}

TEST(FFmpegStatus, ParsesEachKeyIndependentlyAndDropsNotAvailable) {
    const auto m = FFmpegWrapper::parseMetrics(
        "frame=  120 fps= 25.4 q=-1.0 size=    1024kB time=00:00:04.00 bitrate=N/A speed=N/A\r"
        "frame=  150 fps= 30.0 q=-1.0 size=    2048kB time=00:00:05.00 bitrate=2045.6kbits/s "
        "speed=1.02x\r");
    EXPECT_EQ(m.frame, 120);
    EXPECT_EQ(m.fps, 25.4);
    EXPECT_EQ(m.size, QString("1024kB"));
    EXPECT_EQ(m.time, QString("00:00:04.00"));
    // Each key takes its first occurrence anywhere in the chunk: the first
    // bitrate does not match its pattern, the first speed is "N/A".
    EXPECT_EQ(m.bitrate, QString("2045.6kbits/s"));
    EXPECT_FALSE(m.speed.has_value());

    // An "N/A" value leaves its field empty, while frame is still read.
    const auto na = FFmpegWrapper::parseMetrics("frame=1 fps=0.0 size=0kB time=00:00:00.00 "
                                                "bitrate=N/A speed=N/A");
    EXPECT_FALSE(na.bitrate.has_value());
    EXPECT_FALSE(na.speed.has_value());
    EXPECT_EQ(na.frame, 1);
    // Text with no frame= key yields no frame.
    EXPECT_FALSE(FFmpegWrapper::parseMetrics("Input #0, mov,mp4 from 'x.mp4':").frame.has_value());
}

TEST(FFmpegRunner, ARealRunReportsItsStartItsEndAndItsProgress) {
    MediaFixture card;
    const QString clip = card.makeClip("DJI_0001.MP4");
    FFmpegWrapper wrapper;
    Recorder recorder;
    // The total of 30 frames makes each progress label read "Frame n/30".
    const auto result = run(wrapper, MediaFixture::ffmpegPath(),
                            {"-i", clip, "-c", "copy", "-f", "null", "-"}, recorder, 30);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(recorder.log.first(), "Starting process: " + MediaFixture::ffmpegPath());
    EXPECT_TRUE(recorder.log.at(1).startsWith("Process started with PID: "));
    EXPECT_EQ(recorder.log.last(), "FFmpeg exit code: 0");
    // How the tool's text falls into chunks varies; its input description is logged.
    EXPECT_FALSE(recorder.log.filter(QRegularExpression("^FFmpeg: (.|\\n)*Input #0")).isEmpty());
    for (const QString& line : recorder.log) {
        // Status lines feed progress only and are never written to the log.
        EXPECT_FALSE(line.startsWith("FFmpeg: frame=")) << line.toStdString();
    }
    // The first status line always gets through; later ones at most every 0.1 s.
    ASSERT_FALSE(recorder.progress.isEmpty());
    // Each progress report has a matching metrics entry.
    ASSERT_EQ(recorder.metrics.size(), recorder.progress.size());
    const ProgressMetrics& first = recorder.metrics.first();
    ASSERT_TRUE(first.currentFrame.has_value());
    EXPECT_TRUE(recorder.progress.first().second.startsWith(
        QStringLiteral("Frame %1/30").arg(*first.currentFrame)));
    EXPECT_EQ(first.phase, recorder.progress.first().second);
    EXPECT_EQ(first.totalFrames, 30);
    EXPECT_TRUE(first.processedTime.has_value());
}

TEST(FFmpegRunner, AFailedRunCarriesTheToolsWholeErrorOutput) {
    MediaFixture card;
    FFmpegWrapper wrapper;
    Recorder recorder;
    const auto result = run(wrapper, MediaFixture::ffmpegPath(),
                            {"-i", card.path("missing.MP4"), "-f", "null", "-"}, recorder);
    ASSERT_EQ(kindOf(result), Kind::conversionFailed);
    // The message begins "Conversion failed: ", which is 19 characters, so mid(19) is the tool's
    // output. That output is also the last log line.
    const QString message = errorMessage(result.error());
    EXPECT_TRUE(message.startsWith("Conversion failed: ffmpeg version")) << message.toStdString();
    EXPECT_TRUE(message.contains("missing.MP4: No such file or directory"));
    EXPECT_EQ(recorder.log.last(), "FFmpeg error output: " + message.mid(19));
    EXPECT_TRUE(recorder.log.contains("FFmpeg exit code: 1"));

    // A missing executable is a LaunchError rather than an FFmpegError, and only the start failure
    // is logged.
    const auto unstartable = run(wrapper, card.path("no-such-tool"), {}, recorder);
    ASSERT_FALSE(unstartable.ok());
    EXPECT_TRUE(std::holds_alternative<FFmpegWrapper::LaunchError>(unstartable.error()));
    EXPECT_TRUE(recorder.logged("Failed to start process: "));
}

TEST(FFmpegRunner, CancelTerminatesARunningTool) {
    FFmpegWrapper wrapper;
    Recorder recorder;
    // An endless real encode: only a cancel ends it.
    const QStringList endless{"-re", "-f",   "lavfi", "-i", "testsrc=size=160x90:rate=30",
                              "-f",  "null", "-"};
    // The timer fires on the event loop while finish waits, 300 ms into the run.
    QTimer::singleShot(300, [&wrapper] { wrapper.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto result = run(wrapper, MediaFixture::ffmpegPath(), endless, recorder);
    // The cancel must end the run well within the 10 s limit.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(kindOf(result), Kind::cancelled);
    EXPECT_EQ(errorMessage(result.error()), "Conversion was cancelled");
    EXPECT_TRUE(recorder.log.last().endsWith(" (cancelled)")) << recorder.log.last().toStdString();
}

TEST(FFmpegRunner, ACancelledToolThatStillExitsCleanlySucceeds) {
    ToolStandIn tool("ffmpeg", "trap 'exit 0' TERM\nsleep 20 &\nwait\n");
    FFmpegWrapper wrapper;
    Recorder recorder;
    QTimer::singleShot(300, [&wrapper] { wrapper.cancel(); });
    const auto result = run(wrapper, tool.path("Helpers/ffmpeg"), {}, recorder);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(recorder.log.last(), "FFmpeg exit code: 0 (cancelled)");
}

TEST(FFmpegRunner, HugeAndSplitErrorOutputNeverBlocksAndKeepsEveryCharacter) {
    // 4 MiB of error output (far beyond a pipe's buffer), then "é" split across
    // two writes.
    ToolStandIn tool("ffmpeg", "head -c 4194304 /dev/zero | tr '\\0' 'x' >&2\n"
                               "printf '\\303' >&2\nsleep 0.2\nprintf '\\251 done' >&2\nexit 3\n");
    FFmpegWrapper wrapper;
    Recorder recorder;
    // Finishing at all shows that stderr is read while the tool runs rather than left to fill the
    // pipe.
    const auto result = run(wrapper, tool.path("Helpers/ffmpeg"), {}, recorder);
    ASSERT_EQ(kindOf(result), Kind::conversionFailed);
    const QString detail = std::get<FFmpegWrapper::FFmpegError>(result.error()).detail;
    // 4194304 'x' characters plus "é done", where é counts as one character, so the two halves
    // written apart were decoded together.
    EXPECT_EQ(detail.size(), 4194304 + 6);
    EXPECT_TRUE(detail.endsWith(QString::fromUtf8("é done")));
    EXPECT_TRUE(recorder.log.contains("FFmpeg exit code: 3"));
}
