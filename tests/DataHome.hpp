#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// Sets an environment variable (or unsets it, given nothing) for one scope, then puts back what
// was there before.
class ScopedVariable {
public:
    ScopedVariable(char const* name, std::optional<std::string> const& value) : m_name(name) {
        if (char const* old = std::getenv(name))
            m_old = old;
        assign(value);
    }
    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;
    ~ScopedVariable() { assign(m_old); }

private:
    void assign(std::optional<std::string> const& value) {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

// A fresh, empty folder that the test owns, made the player's data home (XDG_DATA_HOME) for the
// test's length, so that nothing reads or writes the real home folder. Removed afterwards.
class DataHome {
public:
    DataHome() : m_root(makeFolder()), m_variable("XDG_DATA_HOME", m_root.string()) {}
    DataHome(DataHome const&) = delete;
    DataHome& operator=(DataHome const&) = delete;
    ~DataHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    [[nodiscard]] std::filesystem::path const& root() const { return m_root; }
    [[nodiscard]] std::filesystem::path folder() const { return m_root / "vurn"; }
    [[nodiscard]] std::filesystem::path scoresFile() const { return folder() / "scores.xml"; }

private:
    static std::filesystem::path makeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vurn-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        return pattern;
    }

    std::filesystem::path m_root;
    ScopedVariable m_variable;
};
