#pragma once

#include <cassert>
#include <utility>
#include <variant>

// The outcome of a fallible operation: a value or an error, never both.
// Errors are values with one fixed English message each (see each error
// type's message()); nothing is thrown across a subsystem boundary.
template <typename T, typename E>
class Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    const E& error() const& {
        assert(!ok());
        return std::get<1>(m_state);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(m_state));
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> m_state;
};

// For operations that produce nothing but can fail.
struct Done {
    bool operator==(const Done&) const = default;
};
