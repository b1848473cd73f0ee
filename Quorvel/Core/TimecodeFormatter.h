#pragma once

#include "Core/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <optional>

// Turns a recording's start date into the texts stamped into a joined file,
// and reads HH:MM:SS:FF timecode text back into numbers. Pure functions; any
// thread.
//
// "Calendar" arguments are the time zone in which a date's time of day is
// read. The application passes QTimeZone::systemTimeZone() (the user's own
// clock); tests pass a fixed zone so that nothing depends on the machine.
namespace TimecodeFormatter {

struct TimecodeError {
    enum class Kind { dropFrameOnUnsupportedRate };
    Kind kind = Kind::dropFrameOnUnsupportedRate;
    double rate = 0.0; // the refused frame rate

    QString message() const;
    bool operator==(const TimecodeError&) const = default;
};

// The four numbers of a timecode text, taken without any range check, with
// the frame rate the caller gave.
struct Components {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t frames = 0;
    double frameRate = 0.0;

    bool operator==(const Components&) const = default;
};

// The time of day of `date` in `calendar` as "HH:MM:SS:FF" (";" before the
// frames when dropFrame is set). Frames are the fraction of the current second
// times the rate, cut down, never rounded up, and never drop-frame corrected.
// Drop-frame is refused unless the rate is within 0.01 of 29.97 or 59.94.
Result<QString, TimecodeError> timecode(const QDateTime& date, double frameRate, bool dropFrame,
                                        const QTimeZone& calendar);

// The stamped creation time: UTC with milliseconds, "2024-05-01T12:34:56.789Z".
// Empty text for an invalid date.
QString creationTimeText(const QDateTime& date);

// The pieces between ":" and ";" separators, empty pieces dropped.
QStringList splitTimecode(const QString& text);

// [hours, minutes, seconds] of a text of exactly four pieces whose first three
// read as integers; the frames piece is not read.
std::optional<std::array<std::int64_t, 3>> hourMinuteSecond(const QString& text);

// Splits at ":" only and keeps the pieces that read as integers; present when
// exactly four remain. A drop-frame text ("01:02:03;04") therefore gives nothing.
std::optional<Components> timecodeComponents(const QString& text, double frameRate);

// A positive rate, four components, a time of day within 00:00:00 to 23:59:59,
// and frames below the rate rounded (at least 1).
bool isValidTimecode(const QString& text, double frameRate);

} // namespace TimecodeFormatter
