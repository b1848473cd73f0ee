#pragma once

#include <QString>

// The likely cause of a join running far below its usual speed. Only
// externalDrive, networkStorage and unknown are ever concluded; the others
// are kept so the panel's wording covers every case.
enum class SlowSpeedReason {
    slowDisk,
    externalDrive,
    networkStorage,
    systemLoad,
    unknown,
};

// A join running far below the speed history's average.
struct SlowSpeedWarning {
    double currentSpeed = 0.0;       // multiplier of the latest status line
    double expectedSpeed = 0.0;      // the history's average multiplier
    double estimatedRemaining = 0.0; // seconds still needed at the current speed
    SlowSpeedReason reason = SlowSpeedReason::unknown;

    // "< 1 min remaining", "~12 min remaining", "~1h 30m remaining".
    QString formattedRemaining() const;

    bool operator==(const SlowSpeedWarning&) const = default;
};
