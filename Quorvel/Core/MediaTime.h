#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

// A rational media time (value / timescale seconds), as containers and the
// tools count it; a timescale of 0 or less marks an invalid time.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }

    bool operator==(const MediaTime&) const = default;
};

// Sum of two media times: exact at the common timescale when that fits in 32
// bits, else at the finer of the two, rounded to nearest. An invalid operand,
// or a sum beyond 64 bits, gives an invalid time.
inline MediaTime operator+(const MediaTime& a, const MediaTime& b) {
    if (!a.isValid() || !b.isValid()) {
        return MediaTime{};
    }
    const std::int64_t common = std::lcm(std::int64_t(a.timescale), std::int64_t(b.timescale));
    const std::int32_t timescale = common <= std::numeric_limits<std::int32_t>::max()
                                       ? std::int32_t(common)
                                       : std::max(a.timescale, b.timescale);
    auto rescaled = [timescale](const MediaTime& t) -> std::optional<std::int64_t> {
        const __int128 scaled = __int128(t.value) * timescale;
        __int128 quotient = scaled / t.timescale;
        const __int128 remainder = scaled % t.timescale;
        if (2 * (remainder < 0 ? -remainder : remainder) >= t.timescale) {
            quotient += scaled < 0 ? -1 : 1;
        }
        if (quotient > std::numeric_limits<std::int64_t>::max() ||
            quotient < std::numeric_limits<std::int64_t>::min()) {
            return std::nullopt;
        }
        return std::int64_t(quotient);
    };
    const auto left = rescaled(a);
    const auto right = rescaled(b);
    std::int64_t sum = 0;
    if (!left || !right || __builtin_add_overflow(*left, *right, &sum)) {
        return MediaTime{};
    }
    return MediaTime{sum, timescale};
}
