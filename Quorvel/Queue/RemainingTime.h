#pragma once

#include "Core/ProgressMetrics.h"

#include <QDateTime>

#include <optional>

// Seconds a running job still needs, extrapolated from how long it has run
// and how far it got: none before 5 % (too early to tell), without a start
// time, or when the clock has not moved past the start.
std::optional<double> estimatedTimeRemaining(double progress,
                                             const std::optional<QDateTime>& startTime,
                                             const QDateTime& now);

// The same for the live metrics of a join, from their progress and start time.
inline std::optional<double> estimatedTimeRemaining(const ProgressMetrics& metrics,
                                                    const QDateTime& now) {
    return estimatedTimeRemaining(metrics.progress, metrics.startTime, now);
}
