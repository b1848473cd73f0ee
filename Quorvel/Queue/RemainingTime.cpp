/*
 * Extrapolates a job's remaining seconds from its elapsed wall time and fractional progress, and
 * refuses any input that would give a meaningless or non-finite answer.
 */
#include "Queue/RemainingTime.h"

#include <cmath>

std::optional<double> estimatedTimeRemaining(double progress,
                                             const std::optional<QDateTime>& startTime,
                                             const QDateTime& now) {
    if (!std::isfinite(progress) || progress <= 0.05) {
        return std::nullopt;
    }
    if (!startTime || !startTime->isValid() || !now.isValid()) {
        return std::nullopt;
    }
    const double elapsed = double(startTime->msecsTo(now)) / 1000.0;
    if (elapsed <= 0.0) {
        return std::nullopt;
    }
    // The whole job takes elapsed / progress, so the rest is that minus elapsed: 60 s at 0.25
    // gives 240 − 60 = 180 s.
    const double remaining = elapsed / progress - elapsed;
    if (!std::isfinite(remaining)) {
        return std::nullopt;
    }
    return remaining < 0.0 ? 0.0 : remaining;
}
