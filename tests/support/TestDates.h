#pragma once

#include "Core/DateComponents.h"

#include <optional>

namespace QuorvelTest {

// Wall-clock components with every field from year to second set.
inline DateComponents dateComponents(int year, int month, int day, int hour, int minute, int second,
                                     std::optional<int> nanosecond = std::nullopt) {
    DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    components.second = second;
    components.nanosecond = nanosecond;
    return components;
}

} // namespace QuorvelTest
