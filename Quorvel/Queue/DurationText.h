#pragma once

#include <QString>

// Durations as the queue panel writes them. Seconds are truncated toward
// zero; a count that is negative, infinite or not a number reads as zero so
// that a glitch in a clock or a rate never shows as nonsense.

// "0:59", "59:59", "1:02:05".
QString formatElapsed(double seconds);
// "< 1 min", "~12 min", "~1h 30m", each followed by the suffix.
QString formatEstimate(double seconds, const QString& suffix = QString());
