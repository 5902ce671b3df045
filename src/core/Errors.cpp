/*
 * Builds and keeps an exception's printed text, and makes plain-message failures, where no message
 * becomes the empty text.
 */
#include "core/Errors.hpp"

char const* BricksException::what() const noexcept {
    if (!m_what) {
        try {
            m_what = text();
        } catch (...) {
            // A text() that throws leaves the empty text kept, since what() must not throw.
            m_what.emplace();
        }
    }
    return m_what->c_str();
}

GenericException errorFromMessage(std::optional<std::string> message) {
    return GenericException(message.value_or(""));
}

std::string showBricksException(BricksException const& failure) {
    return failure.text();
}
