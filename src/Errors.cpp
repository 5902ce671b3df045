/*
 * Exception helpers: what() caches text() in a member and returns it, giving empty text if text()
 * throws; a missing message becomes empty.
 */
#include "Errors.hpp"

char const* BricksException::what() const noexcept {
    try {
        m_what = text();
    } catch (...) {
        m_what.clear();
    }
    return m_what.c_str();
}

GenericException errorFromMessage(std::optional<std::string> message) {
    return GenericException(message.value_or(""));
}

std::string showBricksException(BricksException const& failure) {
    return failure.text();
}
