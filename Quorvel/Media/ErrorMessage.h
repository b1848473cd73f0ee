#pragma once

#include <QString>

#include <variant>

// The message of whichever error a variant of error families holds; every
// family has its own message().
template <typename... Errors> QString errorMessage(const std::variant<Errors...>& error) {
    return std::visit([](const auto& e) { return e.message(); }, error);
}
