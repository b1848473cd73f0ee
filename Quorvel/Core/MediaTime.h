#pragma once

#include <cstdint>

// A rational media time (value / timescale seconds), as containers and the
// tools count it; a timescale of 0 or less marks an invalid time.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }

    bool operator==(const MediaTime&) const = default;
};
