/*
 * Tests the text forms of durations shown for the queue, the parsing of estimate confidence
 * labels, and the extrapolation of remaining time. Negative, NaN and infinite inputs fall back to
 * the smallest text or to no estimate rather than failing.
 */
#include "Queue/DurationText.h"
#include "Queue/EstimateConfidence.h"
#include "Queue/RemainingTime.h"
#include "Queue/SlowSpeedWarning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(DurationText, ElapsedTruncatesAndSwitchesToHoursAtOneHour) {
    // Elapsed times drop fractions (59.9 gives 0:59), add an hours field only from 3600 s on, and
    // let hours grow past two digits.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {59.9, "0:59"},    {61, "1:01"},          {3599.9, "59:59"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {360000, "100:00:00"}, {-5, "0:00"},
        {kNaN, "0:00"},    {kInf, "0:00"},    {-kInf, "0:00"},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(formatElapsed(seconds), expected) << seconds;
    }
    // Far beyond any real duration: saturates instead of overflowing.
    EXPECT_EQ(formatElapsed(1e300), "2555555555555555:33:20"); // 9.2e18 seconds
}

TEST(DurationText, EstimateAndWarningTexts) {
    // Estimates under a minute read "< 1 min", and whole minutes are truncated (3599 gives ~59
    // min). From an hour on the form is hours and minutes with no days, so 5430 s reads ~1h 30m.
    const std::pair<double, const char*> cases[] = {
        {59.9, "< 1 min"}, {60, "~1 min"},    {3599, "~59 min"},
        {3600, "~1h 0m"},  {5430, "~1h 30m"}, {86400, "~24h 0m"},
        {-1, "< 1 min"},   {kNaN, "< 1 min"}, {kInf, "< 1 min"},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(formatEstimate(seconds), expected) << seconds;
    }
    // The third field is the remaining estimate, and formattedRemaining appends " remaining" to
    // its estimate text.
    SlowSpeedWarning warning{0.2, 15.0, 5430, SlowSpeedReason::unknown};
    EXPECT_EQ(warning.formattedRemaining(), "~1h 30m remaining");
    warning.estimatedRemaining = 12;
    EXPECT_EQ(warning.formattedRemaining(), "< 1 min remaining");
}

TEST(DurationText, ConfidenceRoundTripsOnlyItsExactTexts) {
    EXPECT_EQ(estimateConfidenceFromRawValue("Based on historical average"),
              EstimateConfidence::medium);
    EXPECT_EQ(estimateConfidenceFromRawValue("Based on recent conversions"),
              EstimateConfidence::high);
    EXPECT_EQ(estimateConfidenceFromRawValue("Using default estimate"), EstimateConfidence::low);
    // Matching is exact, so a change of letter case gives no confidence.
    EXPECT_EQ(estimateConfidenceFromRawValue("based on historical average"), std::nullopt);
    EXPECT_EQ(estimateConfidenceFromRawValue(""), std::nullopt);
}

TEST(RemainingTime, ExtrapolatesFromElapsedAndProgress) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime started = now.addSecs(-100);
    // 100 s elapsed for a quarter of the work projects 400 s in all, leaving 300 s.
    EXPECT_EQ(estimatedTimeRemaining(0.25, started, now), 300.0);
    EXPECT_EQ(estimatedTimeRemaining(1.0, started, now), 0.0);
    EXPECT_EQ(estimatedTimeRemaining(1.5, started, now), 0.0); // overshoot clamps to 0
    // No estimate is given at 5 % progress, for a missing or non-positive elapsed time, or for a
    // non-finite progress.
    EXPECT_EQ(estimatedTimeRemaining(0.05, started, now), std::nullopt);
    EXPECT_EQ(estimatedTimeRemaining(0.5, std::nullopt, now), std::nullopt);
    EXPECT_EQ(estimatedTimeRemaining(0.5, now, now), std::nullopt);
    EXPECT_EQ(estimatedTimeRemaining(0.5, now.addSecs(10), now), std::nullopt);
    EXPECT_EQ(estimatedTimeRemaining(kNaN, started, now), std::nullopt);
    EXPECT_EQ(estimatedTimeRemaining(kInf, started, now), std::nullopt);
}
