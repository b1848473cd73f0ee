/*
 * Turns a time-out in seconds into a clamped timer pause and sleeps for it with QCoro.
 */
#include "Watch/WatchDiscoverTimeout.h"

#include <qcoro/qcorotimer.h>

#include <cmath>

namespace WatchDiscoverTimeout {

std::chrono::milliseconds pauseFor(double seconds) {
    constexpr double day = 24 * 60 * 60;
    if (!(seconds > 0)) { // also NaN
        return std::chrono::milliseconds(0);
    }
    // For example, 1.5 s gives 1500 ms, and anything above 86400 s gives 86400000 ms.
    return std::chrono::milliseconds(qint64(std::min(seconds, day) * 1000.0));
}

QCoro::Task<> defaultSleep(double seconds) {
    co_await QCoro::sleepFor(pauseFor(seconds));
}

} // namespace WatchDiscoverTimeout
