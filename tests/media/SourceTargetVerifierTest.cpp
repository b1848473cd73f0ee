/*
 * Tests the evaluation functions of SourceTargetVerifier. These functions take probe results for a
 * set of joined pieces and their output, and judge packet sums, duration, timecode writeback,
 * audio/video drift, codec parameters, kept streams and telemetry, and stream hashes. Each test
 * passes plain numbers, strings or stream descriptions straight in. It compares the returned
 * CheckOutcome, VerificationCheck, symbol or argument list with an exact expected value, so a
 * change to any message wording breaks these tests. The helpers streamInfo and check build the
 * stream descriptions and checks the cases compare against.
 */
#include "Media/SourceTargetVerifier.h"

#include <gtest/gtest.h>

// The verifier's judgements on what the probes found, without running a tool.

namespace {

using Outcome = SourceTargetVerifier::CheckOutcome;
using Kind = VerificationCheck::Kind;
using StreamParameterGuard::SegmentStreamInfo;

// Builds a 160x90 h264 stream description. Only the pixel format and the rate passed as rFrameRate
// vary; the other rate is fixed at 30/1 and the time base at 1/15360.
SegmentStreamInfo streamInfo(const QString& rFrameRate = QStringLiteral("30/1"),
                             const QString& pixelFormat = QStringLiteral("yuv420p")) {
    SegmentStreamInfo info;
    info.video = {QStringLiteral("h264"),    160,       90, pixelFormat, QStringLiteral("30/1"),
                  QStringLiteral("1/15360"), rFrameRate};
    return info;
}

// Detail defaults to empty, so severity-only checks (as in the severitySymbol test) need just
// kind, severity and label.
VerificationCheck check(Kind kind, CheckSeverity severity, const QString& label,
                        const QString& detail = {}) {
    return VerificationCheck{kind, severity, label, detail};
}

// Both evaluators sum the sources and compare the sum with the output. A value of -1 on either
// side means unreadable and overrides the comparison.
TEST(SourceTargetVerifierEvaluation, PacketSumsMustMatchAndEveryNumberMustBeKnown) {
    struct Case {
        qint64 output;
        QList<qint64> sources;
        Outcome counts;
        Outcome bytes;
    };
    const QString unreadableCounts =
        QStringLiteral("could not read packet counts (source unavailable or probe failed)");
    const QString unreadableBytes =
        QStringLiteral("could not read packet byte sizes (source unavailable or probe failed)");
    // Empty sources with a zero output pass, because the sum of nothing is 0. Each failure message
    // gives the output, the source sum and the source count; for example, 30+30+30 = 90 across 3
    // source(s) against an output of 60.
    const Case cases[] = {
        {90, {30, 30, 30}, Outcome::pass(), Outcome::pass()},
        {0, {}, Outcome::pass(), Outcome::pass()},
        {60,
         {30, 30, 30},
         Outcome::fail(QStringLiteral("output 60 packets vs 90 across 3 source(s)")),
         Outcome::fail(QStringLiteral("output 60 bytes vs 90 across 3 source(s)"))},
        // More than the pieces hold: a piece joined twice.
        {120,
         {30, 30, 30},
         Outcome::fail(QStringLiteral("output 120 packets vs 90 across 3 source(s)")),
         Outcome::fail(QStringLiteral("output 120 bytes vs 90 across 3 source(s)"))},
        // A piece without the stream is unknown, not zero.
        {60, {30, -1, 30}, Outcome::fail(unreadableCounts), Outcome::fail(unreadableBytes)},
        {-1, {30, 30}, Outcome::fail(unreadableCounts), Outcome::fail(unreadableBytes)},
    };
    // Each case feeds the same numbers to both evaluators, because they differ only in the unit
    // named in the message.
    for (const Case& c : cases) {
        EXPECT_EQ(SourceTargetVerifier::evaluatePacketCounts(c.output, c.sources), c.counts);
        EXPECT_EQ(SourceTargetVerifier::evaluatePacketBytes(c.output, c.sources), c.bytes);
    }
}

// Delta is the source sum minus the output. A delta within ±tolerance is info. A shortfall of at
// least 0.9 of the shortest piece fails as a missing trailing segment. Any other gap warns; a
// longer output warns and is never treated as missing. An output of 0 or a source of -1 fails as
// unreadable.
TEST(SourceTargetVerifierEvaluation, DurationAllowsOneFrameAndNamesAMissingTrailingPiece) {
    // One frame at 30000/1001 fps, about 33.37 ms, so deltas of 10 ms and 0 ms fall inside and 990
    // ms falls outside.
    const double atNtsc = 1000.0 / (30000.0 / 1001.0);
    struct Case {
        qint64 output;
        QList<qint64> sources;
        qint64 shortest;
        Outcome expected;
    };
    const Case cases[] = {
        {60'000,
         {40'000, 20'010},
         20'010,
         Outcome::info(QStringLiteral("Δ 10ms (within ±1 frame)"))},
        {60'010,
         {40'000, 20'010},
         20'010,
         Outcome::info(QStringLiteral("Δ 0ms (within ±1 frame)"))},
        {40'000,
         {40'000, 20'010},
         20'010,
         Outcome::fail(QStringLiteral("output is 20010ms short — missing trailing segment"))},
        {59'000,
         {40'000, 20'010},
         20'010,
         Outcome::warn(QStringLiteral("Δ 1010ms (beyond ±1 frame)"))},
        {61'000,
         {40'000, 20'010},
         20'010,
         Outcome::warn(QStringLiteral("Δ -990ms (beyond ±1 frame)"))},
        // A missing piece is 0.9 of the shortest piece or more: 18000ms here.
        {42'000,
         {40'000, 20'000},
         20'000,
         Outcome::fail(QStringLiteral("output is 18000ms short — missing trailing segment"))},
        {41'999,
         {40'000, 20'000},
         20'000,
         Outcome::fail(QStringLiteral("output is 18001ms short — missing trailing segment"))},
        {42'001,
         {40'000, 20'000},
         20'000,
         Outcome::warn(QStringLiteral("Δ 17999ms (beyond ±1 frame)"))},
        // No known piece length: a shortfall is only ever drift.
        {40'000, {40'000, 20'000}, 0, Outcome::warn(QStringLiteral("Δ 20000ms (beyond ±1 frame)"))},
        {0, {40'000, 20'010}, 20'010, Outcome::fail(QStringLiteral("could not read durations"))},
        {60'000, {40'000, -1}, 40'000, Outcome::fail(QStringLiteral("could not read durations"))},
    };
    for (const Case& c : cases) {
        // Streams the output length so a failing row can be identified.
        EXPECT_EQ(SourceTargetVerifier::evaluateDuration(c.output, c.sources, c.shortest, atNtsc),
                  c.expected)
            << c.output;
    }
}

// An empty input falls back to 30 fps, about 33.33 ms. Otherwise the list is walked in order: the
// nullopt entry and the entry whose rates are both 0/0 are skipped, the third entry is used, and
// the 25/1 entry is never reached.
TEST(SourceTargetVerifierEvaluation, ToleranceIsOneFrameOfTheFirstKnownRate) {
    SourceTargetVerifier::SourceTargetInput input;
    EXPECT_DOUBLE_EQ(SourceTargetVerifier::frameTolerance(input), 1000.0 / 30.0);

    // Both rates must be cleared, because streamInfo fixes the average rate at 30/1 and that alone
    // would be a usable rate.
    SegmentStreamInfo noRate = streamInfo(QStringLiteral("0/0"));
    noRate.video.avgFrameRate = QStringLiteral("0/0");
    input.sourceParams = {std::nullopt, noRate, streamInfo(QStringLiteral("30000/1001")),
                          streamInfo(QStringLiteral("25/1"))};
    // 1000 × 1001 / 30000 ≈ 33.3667. The same entry's average rate is 30/1, which would give
    // 33.333, so the rate passed as rFrameRate is the one read.
    EXPECT_NEAR(SourceTargetVerifier::frameTolerance(input), 33.3667, 0.0001);
}

// Only the four parsed numbers are compared, so 01:00:00;00 matches 01:00:00:00 despite the
// separator. An unparsable value on either side only warns, while a missing tmcd track fails.
TEST(SourceTargetVerifierEvaluation, TimecodeWritebackComparesTheFourNumbersOnly) {
    const QString assigned = QStringLiteral("01:00:00;00");
    EXPECT_EQ(
        SourceTargetVerifier::evaluateTimecodeWriteback(assigned, QStringLiteral("01:00:00:00")),
        Outcome::pass());
    EXPECT_EQ(
        SourceTargetVerifier::evaluateTimecodeWriteback(assigned, QStringLiteral("01:00:00:01")),
        Outcome::fail(QStringLiteral("output tmcd 01:00:00:01 ≠ assigned 01:00:00;00")));
    EXPECT_EQ(SourceTargetVerifier::evaluateTimecodeWriteback(assigned, QStringLiteral("N/A")),
              Outcome::warn(QStringLiteral("could not parse output timecode 'N/A'")));
    EXPECT_EQ(SourceTargetVerifier::evaluateTimecodeWriteback(QStringLiteral("10:00"),
                                                              QStringLiteral("10:00:00:00")),
              Outcome::warn(QStringLiteral("could not parse assigned timecode '10:00'")));
    EXPECT_EQ(SourceTargetVerifier::evaluateTimecodeWriteback(assigned, std::nullopt),
              Outcome::fail(QStringLiteral(
                  "output has no tmcd track — assigned 01:00:00;00 was not written")));

    // The parser accepts signs and out-of-range fields, such as 99 seconds or 120 frames. It
    // rejects hex digits, embedded spaces and any count of fields other than four.
    EXPECT_EQ(SourceTargetVerifier::timecodeNumbers(QStringLiteral("+1:-2:99:120")),
              (QList<qint64>{1, -2, 99, 120}));
    EXPECT_FALSE(SourceTargetVerifier::timecodeNumbers(QStringLiteral("01:02:03:0x")));
    EXPECT_FALSE(SourceTargetVerifier::timecodeNumbers(QStringLiteral("01:02:03: 4")));
    EXPECT_FALSE(SourceTargetVerifier::timecodeNumbers(QStringLiteral("01:02:03:04:05")));
}

// Warns only when the difference exceeds the tolerance: 34 > 33.3, but 33 does not. A zero length
// on the first side passes without comparing.
TEST(SourceTargetVerifierEvaluation, DriftWarnsBeyondOneFrameWhenBothLengthsAreKnown) {
    EXPECT_EQ(SourceTargetVerifier::evaluateAVDrift(3000, 3034, 33.3),
              Outcome::warn(QStringLiteral("video/audio differ by 34ms")));
    EXPECT_EQ(SourceTargetVerifier::evaluateAVDrift(3000, 3033, 33.3), Outcome::pass());
    EXPECT_EQ(SourceTargetVerifier::evaluateAVDrift(0, 3034, 33.3), Outcome::pass());
}

// The first known entry is the reference. A nullopt piece is skipped without failing, a missing
// output is not an error, and all-unknown input gives info, not a failure.
TEST(SourceTargetVerifierEvaluation, CodecParametersCompareEveryKnownSideWithTheFirst) {
    EXPECT_EQ(SourceTargetVerifier::evaluateCodecParameters({std::nullopt}, std::nullopt),
              Outcome::info(QStringLiteral("codec params unavailable")));
    EXPECT_EQ(SourceTargetVerifier::evaluateCodecParameters({streamInfo()}, std::nullopt),
              Outcome::pass());
    EXPECT_EQ(
        SourceTargetVerifier::evaluateCodecParameters({streamInfo(), streamInfo()}, streamInfo()),
        Outcome::pass());
    // The output is numbered as the segment after the last piece.
    EXPECT_EQ(SourceTargetVerifier::evaluateCodecParameters(
                  {streamInfo(), std::nullopt, streamInfo()},
                  streamInfo(QStringLiteral("30/1"), QStringLiteral("yuv420p10le"))),
              Outcome::fail(QStringLiteral(
                  "segment 3 pixel format is yuv420p10le, expected yuv420p (from segment 1)")));
}

// The worst severity sets the symbol. Info ranks with pass, and an empty list shows the pass mark.
TEST(SourceTargetVerifierEvaluation, SeveritySymbolShowsTheWorstCheck) {
    const auto symbol = [](QList<CheckSeverity> severities) {
        QList<VerificationCheck> checks;
        for (CheckSeverity s : severities) {
            checks.append(check(Kind::duration, s, QStringLiteral("Duration")));
        }
        return SourceTargetVerifier::severitySymbol(checks);
    };
    EXPECT_EQ(symbol({}), QStringLiteral("✓"));
    EXPECT_EQ(symbol({CheckSeverity::pass, CheckSeverity::info}), QStringLiteral("✓"));
    EXPECT_EQ(symbol({CheckSeverity::warning, CheckSeverity::info}), QStringLiteral("⚠"));
    EXPECT_EQ(symbol({CheckSeverity::fail, CheckSeverity::warning}), QStringLiteral("✗"));
}

// A camera not in the GoPro family keeps video and audio only, whatever sourceGpmdIndex says. A
// GoPro adds a telemetry stream only when the source gpmd index is known and the output has a gpmd
// data stream. Otherwise telemetryCheck reports why: fail when the output lacks gpmd, warning when
// the output could not be probed or the source layout is unknown.
TEST(SourceTargetVerifierEvaluation, KeptStreamsAndTelemetryStateFollowTheRecording) {
    using Input = SourceTargetVerifier::SourceTargetInput;
    const QString telemetry = QStringLiteral("Telemetry (gpmd)");
    SegmentStreamInfo withGpmd = streamInfo();
    withGpmd.dataStreamIndex = 2;
    withGpmd.dataCodecTag = QStringLiteral("gpmd");

    Input dji;
    dji.hasAudio = true;
    dji.sourceGpmdIndex = 3; // ignored for a camera that is not a GoPro
    auto plan = SourceTargetVerifier::keptStreams(dji, withGpmd, true);
    ASSERT_EQ(plan.kept.size(), 2);
    EXPECT_EQ(plan.kept.at(1), (SourceTargetVerifier::KeptStream{
                                   "a:0", "a:0", "audio", Kind::packetCount, Kind::packetBytes}));
    EXPECT_FALSE(plan.telemetryCheck);

    Input goPro = dji;
    goPro.isGoProFamily = true;
    plan = SourceTargetVerifier::keptStreams(goPro, withGpmd, true);
    ASSERT_EQ(plan.kept.size(), 3);
    EXPECT_EQ(plan.kept.at(2), (SourceTargetVerifier::KeptStream{
                                   "2", "3", "telemetry", Kind::gpmdParity, Kind::gpmdParity}));
    EXPECT_FALSE(plan.telemetryCheck);

    plan = SourceTargetVerifier::keptStreams(goPro, streamInfo(), true);
    EXPECT_EQ(plan.kept.size(), 2);
    EXPECT_EQ(plan.telemetryCheck,
              check(Kind::gpmdParity, CheckSeverity::fail, telemetry,
                    "output has no gpmd stream — telemetry was dropped by the join"));

    plan = SourceTargetVerifier::keptStreams(goPro, std::nullopt, false);
    EXPECT_EQ(plan.telemetryCheck, check(Kind::gpmdParity, CheckSeverity::warning, telemetry,
                                         "could not probe output for telemetry stream"));

    goPro.sourceGpmdIndex.reset();
    plan = SourceTargetVerifier::keptStreams(goPro, withGpmd, true);
    EXPECT_EQ(plan.kept.size(), 2);
    EXPECT_EQ(plan.telemetryCheck, check(Kind::gpmdParity, CheckSeverity::warning, telemetry,
                                         "telemetry not verified — stream layout unknown"));
}

// The first list maps the source and the second maps the output. Audio adds a:0 to both, and
// telemetry is mapped only when both indices are known, so the two sides always hash the same set
// of streams.
TEST(SourceTargetVerifierHashing, MapsKeepVideoAudioThenTelemetryOnBothSides) {
    using Maps = SourceTargetVerifier::MapArguments;
    EXPECT_EQ(SourceTargetVerifier::hashMapArguments(false, std::nullopt, std::nullopt),
              (Maps{{"-map", "0:v:0"}, {"-map", "0:v:0"}}));
    EXPECT_EQ(SourceTargetVerifier::hashMapArguments(true, 3, 2),
              (Maps{{"-map", "0:v:0", "-map", "0:a:0", "-map", "0:3"},
                    {"-map", "0:v:0", "-map", "0:a:0", "-map", "0:2"}}));
    EXPECT_EQ(SourceTargetVerifier::hashMapArguments(true, 3, std::nullopt),
              (Maps{{"-map", "0:v:0", "-map", "0:a:0"}, {"-map", "0:v:0", "-map", "0:a:0"}}));

    // The pieces are read as stored, exactly like the output.
    const QStringList source =
        SourceTargetVerifier::sourceHashArguments("/tmp/l.txt", {"-map", "0:v:0"});
    EXPECT_EQ(source, (QStringList{"-f", "concat", "-safe", "0", "-auto_convert", "0", "-i",
                                   "/tmp/l.txt", "-map", "0:v:0", "-c", "copy", "-hash", "md5",
                                   "-f", "streamhash", "-"}));
}

// streamHashLines trims each line and drops blank ones. The comparison fails on empty input, then
// on a line count mismatch, and then at the first differing line.
TEST(SourceTargetVerifierHashing, HashListsCompareLineByLine) {
    const QStringList ab = SourceTargetVerifier::streamHashLines("0,v,MD5=a \t\n\n  1,a,MD5=b\n");
    EXPECT_EQ(ab, (QStringList{"0,v,MD5=a", "1,a,MD5=b"}));
    EXPECT_EQ(SourceTargetVerifier::compareStreamHashes(ab, {"0,v,MD5=a", "1,a,MD5=b"}),
              Outcome::pass());
    EXPECT_EQ(SourceTargetVerifier::compareStreamHashes(ab, {"0,v,MD5=a", "1,a,MD5=c"}),
              Outcome::fail("stream 1 hash differs (source ≠ output)"));
    EXPECT_EQ(SourceTargetVerifier::compareStreamHashes(ab, {"0,v,MD5=a"}),
              Outcome::fail("stream count differs — source 2, output 1"));
    EXPECT_EQ(SourceTargetVerifier::compareStreamHashes({}, ab),
              Outcome::fail("no hash output (could not hash one side)"));
}

} // namespace
