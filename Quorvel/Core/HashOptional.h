#pragma once

#include <QHashFunctions>

#include <optional>

// Hashes an optional field as its presence and, when present, its value, so
// that absent and present-but-default never collide by construction.
template <typename T> size_t qHashOptional(const std::optional<T>& value, size_t seed) noexcept {
    using ::qHash;
    seed = QtPrivate::QHashCombine()(seed, value.has_value());
    if (value) {
        seed = QtPrivate::QHashCombine()(seed, qHash(*value, 0));
    }
    return seed;
}
