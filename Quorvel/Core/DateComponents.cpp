/*
 * Serializes, decodes and hashes DateComponents by walking one table of member pointers, so all
 * three visit the seven fields under the same keys and in the same order.
 */
#include "Core/DateComponents.h"

#include "Core/HashOptional.h"

#include <array>
#include <utility>

namespace {

using Field = std::optional<int> DateComponents::*;

// Pairs each stored key with its member, so adding an entry here extends writing, reading and
// hashing together.
constexpr std::array<std::pair<const char*, Field>, 7> fields{{
    {"year", &DateComponents::year},
    {"month", &DateComponents::month},
    {"day", &DateComponents::day},
    {"hour", &DateComponents::hour},
    {"minute", &DateComponents::minute},
    {"second", &DateComponents::second},
    {"nanosecond", &DateComponents::nanosecond},
}};

} // namespace

QJsonObject DateComponents::toJson() const {
    QJsonObject object;
    for (const auto& [key, field] : fields) {
        if (const auto& value = this->*field) {
            object.insert(QLatin1String(key), *value);
        }
    }
    return object;
}

Decoded<DateComponents> DateComponents::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    DateComponents components;
    for (const auto& [key, field] : fields) {
        // Each key goes through optionalInt32: a missing key leaves the field unset, but a
        // non-integer or out-of-range value fails the whole record.
        components.*field = reader.optionalInt32(QLatin1String(key));
    }
    if (!reader.ok()) {
        return reader.error();
    }
    return components;
}

size_t qHash(const DateComponents& components, size_t seed) noexcept {
    for (const auto& [key, field] : fields) {
        // Mixes in each field's presence as well as its value, so an unset month and month 0 hash
        // differently.
        seed = qHashOptional(components.*field, seed);
    }
    return seed;
}
