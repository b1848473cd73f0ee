/*
 * Turns counts of seconds into elapsed-time and estimate text, clamping bad input to zero through
 * wholeSeconds or usableSeconds first.
 */
#include "Queue/DurationText.h"

#include <cmath>
#include <limits>

namespace {

// Whole seconds, saturating instead of overflowing.
qint64 wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        return 0;
    }
    // Values at or above this cap become the cap, so converting a very large double to qint64
    // stays in range.
    constexpr double limit = 9.2e18; // just below the 64-bit maximum
    return seconds >= limit ? qint64(limit) : qint64(seconds);
}

double usableSeconds(double seconds) {
    return (std::isfinite(seconds) && seconds > 0.0) ? seconds : 0.0;
}

} // namespace

QString formatElapsed(double seconds) {
    const qint64 t = wholeSeconds(seconds);
    const qint64 h = t / 3600;
    const qint64 m = (t % 3600) / 60;
    const qint64 s = t % 60;
    // Under an hour the minutes are not padded: 75 s reads "1:15", while 3725 s reads "1:02:05".
    if (t < 3600) {
        return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString formatEstimate(double seconds, const QString& suffix) {
    const double x = usableSeconds(seconds);
    if (x < 60.0) {
        return QStringLiteral("< 1 min") + suffix;
    }
    // Example: 719 s is 11.98 minutes, which truncates to "~11 min".
    if (x < 3600.0) {
        return QStringLiteral("~%1 min").arg(wholeSeconds(x / 60.0)) + suffix;
    }
    // The minutes come from the floating-point remainder, taken before truncation.
    const qint64 hours = wholeSeconds(x / 3600.0);
    // Example: 5400 s gives 1 hour, and fmod leaves 1800 s, which is 30 minutes, so it reads "~1h
    // 30m".
    const qint64 minutes = wholeSeconds(std::fmod(x, 3600.0) / 60.0);
    return QStringLiteral("~%1h %2m").arg(hours).arg(minutes) + suffix;
}
