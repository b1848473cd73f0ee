/*
 * Formats a wall-clock time as an hh:mm:ss:ff timecode and reads such texts back into numbers.
 * timecode converts the date into the given time zone and turns its milliseconds into a frame
 * count at the given rate. The parsing functions split the text into pieces and accept each one
 * through readDecimal, which keeps the value within 64 bits. isValidTimecode adds range checks on
 * hours, minutes, seconds and frames.
 */
#include "Core/TimecodeFormatter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace TimecodeFormatter {

namespace {

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> readDecimal(const QString& piece) {
    qsizetype index = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece.at(0) == QLatin1Char('+') || piece.at(0) == QLatin1Char('-'))) {
        negative = piece.at(0) == QLatin1Char('-');
        index = 1;
    }
    if (index == piece.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds one more value.
    std::int64_t value = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (; index < piece.size(); ++index) {
        const QChar c = piece.at(index);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        const int digit = c.unicode() - '0';
        // Working on the negative side, value * 10 - digit must stay at or above the minimum; e.g.
        // "-9223372036854775808" fits, but the same digits without a sign reach the minimum and
        // are rejected below.
        if (value < (minimum + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minimum) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

bool isDropFrameRate(double rate) {
    // Accepts rates within 0.01 of 29.97 or 59.94, e.g. 29.968 but not 30.
    return std::fabs(rate - 29.97) < 0.01 || std::fabs(rate - 59.94) < 0.01;
}

// A rate that is not a finite number yields no frames rather than an
// undefined conversion.
std::int64_t framesOf(double frameRate, double fraction) {
    const double frames = std::floor(frameRate * fraction);
    if (!std::isfinite(frames) || std::fabs(frames) >= 9.0e18) {
        return 0;
    }
    return static_cast<std::int64_t>(frames);
}

} // namespace

QString TimecodeError::message() const {
    return QStringLiteral("Drop-frame timecode is not supported at %1 fps").arg(rate);
}

Result<QString, TimecodeError> timecode(const QDateTime& date, double frameRate, bool dropFrame,
                                        const QTimeZone& calendar) {
    // The rate is checked before any conversion, so an unsupported drop-frame request fails
    // whatever the date.
    if (dropFrame && !isDropFrameRate(frameRate)) {
        return TimecodeError{TimecodeError::Kind::dropFrameOnUnsupportedRate, frameRate};
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // An invalid date, or one that fails to convert, formats as 00:00:00 with frame 0.
    const QDateTime local = date.isValid() ? date.toTimeZone(calendar) : QDateTime();
    if (local.isValid()) {
        const QTime time = local.time();
        hour = time.hour();
        minute = time.minute();
        second = time.second();
        millisecond = time.msec();
    }
    // Only the fraction of the current second gives frames: 500 ms at 25 fps is floor(12.5), so
    // frame 12.
    const std::int64_t frames = framesOf(frameRate, millisecond / 1000.0);
    return QString::asprintf("%02d:%02d:%02d%c%02lld", hour, minute, second, dropFrame ? ';' : ':',
                             static_cast<long long>(frames));
}

QString creationTimeText(const QDateTime& date) {
    if (!date.isValid()) {
        return {};
    }
    return date.toUTC().toString(Qt::ISODateWithMs);
}

QStringList splitTimecode(const QString& text) {
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(';')) {
            // Both separators split and empty pieces are dropped, so "01::02" gives two pieces and
            // "01:02:03;04" gives four.
            if (!current.isEmpty()) {
                pieces.append(current);
            }
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        pieces.append(current);
    }
    return pieces;
}

std::optional<std::array<std::int64_t, 3>> hourMinuteSecond(const QString& text) {
    const QStringList pieces = splitTimecode(text);
    // The fourth piece, the frames, is counted but not parsed; each of the first three must be a
    // decimal, or the result is none.
    if (pieces.size() != 4) {
        return std::nullopt;
    }
    std::array<std::int64_t, 3> numbers{};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (const auto value = readDecimal(pieces.at(i))) {
            numbers[count++] = *value;
        }
    }
    if (count != 3) {
        return std::nullopt;
    }
    return numbers;
}

std::optional<Components> timecodeComponents(const QString& text, double frameRate) {
    std::vector<std::int64_t> numbers;
    // Only ":" splits here, so "01:00:00;05" gives three numbers and none; pieces that are not
    // decimals are left out before the count of four is checked.
    for (const QString& piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const auto value = readDecimal(piece)) {
            numbers.push_back(*value);
        }
    }
    if (numbers.size() != 4) {
        return std::nullopt;
    }
    return Components{numbers[0], numbers[1], numbers[2], numbers[3], frameRate};
}

bool isValidTimecode(const QString& text, double frameRate) {
    // Written as a negation so that a NaN rate is rejected too.
    if (!(frameRate > 0)) {
        return false;
    }
    const auto components = timecodeComponents(text, frameRate);
    if (!components) {
        return false;
    }
    const auto& c = *components;
    if (c.hours < 0 || c.hours > 23 || c.minutes < 0 || c.minutes > 59 || c.seconds < 0 ||
        c.seconds > 59) {
        return false;
    }
    // std::round rounds halves away from zero; compared as doubles so that a
    // huge rate cannot overflow an integer.
    const double limit = std::max(std::round(frameRate), 1.0);
    return c.frames >= 0 && static_cast<double>(c.frames) < limit;
}

} // namespace TimecodeFormatter
