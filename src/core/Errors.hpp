#pragma once

#include <exception>
#include <optional>
#include <string>

// The game's own failures. Every exception the program throws derives from std::exception, so
// an uncaught one can always be printed. BricksException is the family of the game's own
// failures: either a plain message (GenericException) or one of the specific failure types that
// derive from it (the level list's LoadLevelsException, for example). A handler for
// BricksException receives all of them; a handler for a specific type receives only that type.
// The Ogg decoder's OggVorbisError is not part of the family.
class BricksException : public std::exception {
public:
    // The text form: a GenericException's message as it is; a specific failure's own text.
    [[nodiscard]] virtual std::string text() const = 0;
    // The text form, built at the first call and kept, so that a pointer it gave stays valid
    // for as long as the exception lives.
    [[nodiscard]] char const* what() const noexcept override;

protected:
    BricksException() = default;

private:
    mutable std::optional<std::string> m_what;
};

// A failure described only by its message, e.g. "missing button MainMenu/Play".
class GenericException final : public BricksException {
public:
    explicit GenericException(std::string message) : m_message(std::move(message)) {}
    [[nodiscard]] std::string const& message() const { return m_message; }
    [[nodiscard]] std::string text() const override { return m_message; }

private:
    std::string m_message;
};

// Builds a failure from a message text, or from no message at all (the empty text).
[[nodiscard]] GenericException errorFromMessage(std::optional<std::string> message);

// Recognises a specific family member in a caught exception; nothing when it is another type.
template <class T>
[[nodiscard]] std::optional<T> bricksFromException(std::exception const& caught) {
    if (auto const* wanted = dynamic_cast<T const*>(&caught))
        return *wanted;
    return std::nullopt;
}

// The text form of a family member; never parenthesised, whatever the precedence.
[[nodiscard]] std::string showBricksException(BricksException const& failure);
