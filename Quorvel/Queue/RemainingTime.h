#pragma once

#include <QDateTime>

#include <optional>

// Seconds a running job still needs, extrapolated from how long it has run
// and how far it got: none before 5 % (too early to tell), without a start
// time, or when the clock has not moved past the start.
std::optional<double> estimatedTimeRemaining(double progress,
                                             const std::optional<QDateTime>& startTime,
                                             const QDateTime& now);
