/*
 * Checks the timecode helpers. They format a date as hours, minutes, seconds and frames in a given
 * time zone, and refuse drop-frame at unsupported rates. They also write creation times as UTC
 * text, split timecode strings and parse them into numbers. Each split or parse function gets its
 * own separator and validity rules, shown case by case.
 */
#include "Core/TimecodeFormatter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TF = TimecodeFormatter;

namespace {

// A fixed two-hour offset keeps the results independent of the machine's own zone.
const QTimeZone plusTwo(2 * 3600);

// A date whose time of day in UTC+2 is the given one.
QDateTime localAt(int h, int m, int s, int ms) {
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), plusTwo);
}

} // namespace

TEST(TimecodeFormatter, TimeOfDayInTheGivenZoneWithFramesCutDown) {
    struct Case {
        QDateTime date;
        double rate;
        const char* expected;
    };
    // The frame is the milliseconds times the rate, cut down rather than rounded. 999 ms at 30
    // gives 29.97, printed 29; 999 ms at 120 gives 119.88, printed 119 in three digits; 300 ms at
    // 25 gives 7.5, printed 07. A NaN rate gives frame 00, and an invalid date formats as all
    // zeros.
    const Case cases[] = {
        {localAt(0, 0, 0, 0), 30, "00:00:00:00"},
        {localAt(23, 59, 59, 999), 30, "23:59:59:29"},
        {localAt(12, 34, 56, 500), 29.97, "12:34:56:14"}, // 14.985 is cut, not rounded
        {localAt(8, 0, 0, 999), 120, "08:00:00:119"},     // three digits printed whole
        {localAt(9, 5, 3, 300), 25, "09:05:03:07"},
        {localAt(14, 3, 7, 0), std::nan(""), "14:03:07:00"}, // no usable rate: no frames
        {QDateTime(), 30, "00:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto text = TF::timecode(c.date, c.rate, false, plusTwo);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text.value(), c.expected);
    }
    // The same instant reads differently in another zone: the zone is honoured.
    const auto utc = TF::timecode(localAt(14, 3, 7, 0), 30, false, QTimeZone::utc());
    // The instant is 14:03:07 at UTC+2, so in UTC it reads two hours earlier.
    EXPECT_EQ(utc.value(), "12:03:07:00");
}

TEST(TimecodeFormatter, DropFrameOnlyAtItsRates) {
    const QDateTime date = localAt(1, 2, 3, 500);
    // With drop-frame, the last separator becomes ';'. 500 ms gives frame 14 at 29.97 and frame 29
    // at 59.94, since 29.97 is cut to 29.
    EXPECT_EQ(TF::timecode(date, 29.97, true, plusTwo).value(), "01:02:03;14");
    EXPECT_EQ(TF::timecode(date, 59.94, true, plusTwo).value(), "01:02:03;29");
    EXPECT_TRUE(TF::timecode(date, 29.975, true, plusTwo).ok());
    // 29.975 is still accepted but 29.98 is not. Each refusal carries the requested rate, so the
    // error can name it in its message.
    for (const double rate : {30.0, 29.98, 25.0, 0.0}) {
        const auto refused = TF::timecode(date, rate, true, plusTwo);
        ASSERT_FALSE(refused.ok()) << rate;
        EXPECT_EQ(refused.error(),
                  (TF::TimecodeError{TF::TimecodeError::Kind::dropFrameOnUnsupportedRate, rate}));
    }
    EXPECT_FALSE(TF::timecode(date, std::nan(""), true, plusTwo).ok());
    EXPECT_EQ(
        (TF::TimecodeError{TF::TimecodeError::Kind::dropFrameOnUnsupportedRate, 29.98}.message()),
        "Drop-frame timecode is not supported at 29.98 fps");
}

TEST(TimecodeFormatter, CreationTimeIsUtcWithMilliseconds) {
    const QDateTime utc(QDate(2024, 5, 1), QTime(12, 34, 56, 789), QTimeZone::utc());
    EXPECT_EQ(TF::creationTimeText(utc), "2024-05-01T12:34:56.789Z");
    // The output is in UTC whatever zone the input carries, with milliseconds and a Z suffix. An
    // invalid date gives empty text.
    EXPECT_EQ(TF::creationTimeText(utc.toTimeZone(plusTwo)), "2024-05-01T12:34:56.789Z");
    EXPECT_EQ(TF::creationTimeText(QDateTime()), "");
}

TEST(TimecodeFormatter, SplitAndHourMinuteSecond) {
    // Splitting treats both ':' and ';' as separators and drops empty pieces.
    EXPECT_EQ(TF::splitTimecode("01:02:03;04"), (QStringList{"01", "02", "03", "04"}));
    EXPECT_EQ(TF::splitTimecode("::5"), QStringList{"5"});
    EXPECT_EQ(TF::splitTimecode(":a;;b:"), (QStringList{"a", "b"}));
    EXPECT_TRUE(TF::splitTimecode("").isEmpty());

    using HMS = std::array<std::int64_t, 3>;
    // There must be exactly four pieces, and the first three are read as signed integers. The
    // fourth is never parsed. Three or five pieces, a letter, a space, or a value beyond the
    // 64-bit range give no result.
    EXPECT_EQ(TF::hourMinuteSecond("01;02;03;04"), (HMS{1, 2, 3}));
    EXPECT_EQ(TF::hourMinuteSecond("10:20:30:xx"), (HMS{10, 20, 30})); // frames never read
    EXPECT_EQ(TF::hourMinuteSecond("-1:+2:03:00"), (HMS{-1, 2, 3}));
    for (const char* text : {"01:02:03", "01:02:03:04:05", "01:x:03:04", "1 :02:03:04", "",
                             "99999999999999999999:00:00:00"}) {
        EXPECT_FALSE(TF::hourMinuteSecond(text).has_value()) << text;
    }
}

TEST(TimecodeFormatter, ComponentsSplitAtColonsOnlyAndSkipUnreadablePieces) {
    using C = TF::Components;
    struct Case {
        const char* text;
        std::optional<C> expected;
    };
    // Only ':' separates here. Empty pieces are dropped and pieces after the fourth are ignored.
    // Each of the first four must fit a signed 64-bit integer, so the int64 extremes read but one
    // past the maximum does not, and a lone '+' is rejected. The rate argument comes back in the
    // result.
    const Case cases[] = {
        {"1:2:3:4", C{1, 2, 3, 4, 25.0}},
        {"-1:00:00:00", C{-1, 0, 0, 0, 25.0}},
        {"01:02:03:04:x", C{1, 2, 3, 4, 25.0}},
        {"::01::02:03:04::", C{1, 2, 3, 4, 25.0}},
        {"9223372036854775807:-9223372036854775808:0:0",
         C{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 0, 0,
           25.0}},
        {"01:02:03;04", std::nullopt}, // "03;04" is no number
        {"9223372036854775808:0:0:0", std::nullopt},
        {"+:1:2:3", std::nullopt},
        {"01:02:03", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TF::timecodeComponents(c.text, 25.0), c.expected);
    }
}

TEST(TimecodeFormatter, ValidTimecodes) {
    struct Case {
        const char* text;
        double rate;
        bool valid;
    };
    // Valid means hours 0 to 23, minutes and seconds 0 to 59, and a frame from 0 up to below the
    // rate. At 25, frame 24 passes and frame 25 fails; at 0.4 only frame 0 passes. A zero,
    // negative or NaN rate rejects everything, a ';' separator is rejected, and a huge rate still
    // accepts small frames.
    const Case cases[] = {
        {"23:59:59:29", 29.97, true},  {"00:00:00:00", 25, true},
        {"23:59:59:30", 29.97, false}, {"24:00:00:00", 25, false},
        {"00:60:00:00", 25, false},    {"00:00:60:00", 25, false},
        {"00:00:00:24", 25, true},     {"00:00:00:25", 25, false},
        {"00:00:00:00", 0.4, true},    {"00:00:00:01", 0.4, false},
        {"00:00:00:00", 0.5, true},    {"00:00:00:00", 0, false},
        {"10:00:00:00", -25, false},   {"10:00:00:00", std::nan(""), false},
        {"-1:00:00:00", 25, false},    {"00:00:00:-1", 25, false},
        {"01:02:03;04", 29.97, false}, {"00:00:00:05", 1e300, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TF::isValidTimecode(c.text, c.rate), c.valid) << c.text << " @ " << c.rate;
    }
}
