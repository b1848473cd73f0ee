/*
 * Checks the queue manager's verification rules: how a source-target result's checks and tier
 * become a verification status, how a job's fields become verification input, and how a fast check
 * that finds an anomaly escalates to a thorough, byte-exact hash. The last test runs the
 * coroutines to completion with QCoro::waitFor and reads the outcome from the job, the console and
 * the saved queue file.
 */
#include "QueueRunSupport.h"

#include <gtest/gtest.h>

using namespace QueueTest;
using namespace QueueRun;
using Kind = VerificationCheck::Kind;

namespace {

// Every check gets the same label, so only kind, severity and detail vary.
VerificationCheck check(Kind kind, CheckSeverity severity, const QString& detail = {}) {
    return VerificationCheck{kind, severity, QStringLiteral("label"), detail};
}

SourceTargetResult result(SourceTargetResult::Tier tier, QList<VerificationCheck> checks) {
    SourceTargetResult r;
    r.tier = tier;
    r.checks = std::move(checks);
    return r;
}

} // namespace

TEST(QueueVerification, TheResultDecidesTheJobsState) {
    using S = CheckSeverity;
    const auto fast = SourceTargetResult::Tier::fast;
    const auto thorough = SourceTargetResult::Tier::thorough;
    const struct {
        const char* name;
        SourceTargetResult result;
        VerificationStatus status;
    } cases[] = {
        {"info only", result(fast, {check(Kind::duration, S::info, "i")}),
         VerificationStatus::verified()},
        {"one warning", result(fast, {check(Kind::avDrift, S::warning, "drift")}),
         VerificationStatus::warning("drift")},
        {"two warnings",
         result(fast, {check(Kind::avDrift, S::warning, "a"), check(Kind::duration, S::warning)}),
         VerificationStatus::warning("2 warnings")},
        {"a failure",
         result(fast,
                {check(Kind::avDrift, S::warning), check(Kind::packetCount, S::fail, "short")}),
         VerificationStatus::failed("short")},
        {"a passing hash outweighs a structural failure",
         result(thorough,
                {check(Kind::packetCount, S::fail, "short"), check(Kind::hashMatch, S::pass)}),
         VerificationStatus::verified()},
        {"but not a timecode that did not come through",
         result(thorough,
                {check(Kind::timecodeWriteback, S::fail, "tc"), check(Kind::hashMatch, S::pass)}),
         VerificationStatus::failed("tc")},
        {"nor telemetry that is only info",
         result(thorough, {check(Kind::gpmdParity, S::info), check(Kind::hashMatch, S::pass)}),
         VerificationStatus::verified()},
        {"telemetry with a warning",
         result(thorough,
                {check(Kind::gpmdParity, S::warning, "gpmd"), check(Kind::hashMatch, S::pass)}),
         VerificationStatus::warning("gpmd")},
        {"a hash only counts in the thorough tier",
         result(fast,
                {check(Kind::packetCount, S::fail, "short"), check(Kind::hashMatch, S::pass)}),
         VerificationStatus::failed("short")},
        {"a failed hash", result(thorough, {check(Kind::hashMatch, S::fail, "differs")}),
         VerificationStatus::failed("differs")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueueManager::verificationStatus(c.result), c.status) << c.name;
    }
}

TEST(QueueVerification, InputComesFromTheJob) {
    // A job with no pieces gives empty segments, no audio, no GoPro flag and no telemetry index,
    // and the output path falls back on the destination.
    ConversionJob empty = job(QStringLiteral("/out/clip.mp4"));
    const auto none = QueueManager::makeVerificationInput(empty);
    EXPECT_TRUE(none.sourceSegments.isEmpty());
    EXPECT_EQ(none.outputURL, "/out/clip.mp4");
    EXPECT_FALSE(none.hasAudio);
    EXPECT_FALSE(none.isGoProFamily);
    EXPECT_EQ(none.sourceGpmdIndex, std::nullopt);

    ConversionJob gopro = job(QStringLiteral("/out/clip.mp4"));
    DJIClip chapter;
    chapter.videoFilePath = QStringLiteral("/card/GX010042.MP4");
    chapter.family = DJIFilenameParser::CameraFamily::goPro;
    StreamParameterGuard::SegmentStreamInfo info;
    info.audio = StreamParameterGuard::AudioStreamParams{};
    info.dataStreamIndex = 3;
    chapter.streamInfo = info;
    // The second, empty clip has no stream info and must still get an entry in sourceParams, as
    // nullopt.
    gopro.clips = {chapter, DJIClip{}};
    gopro.actualOutputPathStrings = {QStringLiteral("/out/clip (1).mp4")};
    gopro.appliedTimecode = QStringLiteral("10:00:00:00");
    const auto input = QueueManager::makeVerificationInput(gopro);
    // A recorded output path is used over the destination.
    EXPECT_EQ(input.outputURL, "/out/clip (1).mp4");
    EXPECT_TRUE(input.hasAudio);
    EXPECT_TRUE(input.isGoProFamily);
    // The telemetry index comes from the chapter's data stream index.
    EXPECT_EQ(input.sourceGpmdIndex, 3);
    EXPECT_EQ(input.sourceParams.size(), 2u);
    EXPECT_EQ(input.sourceParams.at(1), std::nullopt);
    EXPECT_EQ(input.appliedTimecode, "10:00:00:00");
}

TEST(QueueVerification, AFastAnomalyEscalatesToTheByteExactHash) {
    Fixture f;
    QuorvelTest::MediaFixture card;
    auto queue = f.open();
    // The output is an exact copy of its one piece, but lacks the timecode
    // the job says it stamped.
    ConversionJob j = clipJob(card, QStringLiteral("DJI_0001.MP4"), card.root(), "copy");
    // The output is a byte copy of the source, so the hash can match while the timecode check
    // cannot.
    ASSERT_TRUE(QFile::copy(j.clips.first().videoFilePath, j.destinationPathString));
    j.status = JobStatus::completed();
    j.appliedTimecode = QStringLiteral("01:00:00:00");
    queue->replaceJobs({j});

    // Blocks until the fast verify and any escalation it starts have finished.
    QCoro::waitFor(queue->autoVerifyFast(j.id));

    const ConversionJob& verified = queue->jobs().first();
    ASSERT_EQ(verified.verificationStatus.type(), VerificationStatus::Type::failed);
    ASSERT_TRUE(verified.sourceTargetResult.has_value());
    EXPECT_EQ(verified.sourceTargetResult->tier, SourceTargetResult::Tier::thorough);
    EXPECT_FALSE(verified.isDeepVerifying);
    EXPECT_EQ(verified.verificationProgress, 1.0);
    EXPECT_FALSE(queue->isVerifying());
    EXPECT_EQ(queue->currentVerificationJobId(), std::nullopt);
    const QStringList lines = messages(*queue);
    EXPECT_TRUE(lines.contains("--- Auto-verify (fast): copy.mp4 ---"));
    EXPECT_TRUE(
        lines.contains("Auto-escalating to byte-exact hash (fast verify flagged an anomaly)…"));
    EXPECT_TRUE(lines.contains("--- Thorough verify (auto-escalation): copy.mp4 ---"));
    // One failure line for each tier: the fast check and the thorough one.
    EXPECT_EQ(linesStartingWith(*queue, "✗ copy.mp4: ").size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(f.queueFile()))
                  .array()
                  .at(0)
                  .toObject()["verificationStatus"]
                  .toObject()["type"]
                  .toString(),
              "failed");

    // A job removed meanwhile gets nothing, and nothing breaks.
    queue->replaceJobs({});
    // Verifying an id that no longer exists must return without adding or changing any job.
    QCoro::waitFor(queue->thoroughVerify(j.id));
    EXPECT_TRUE(queue->jobs().isEmpty());
}
