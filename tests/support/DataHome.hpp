#pragma once

#include "TempFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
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
    DataHome() : m_variable("XDG_DATA_HOME", m_root.path().string()) {}

    [[nodiscard]] std::filesystem::path const& root() const { return m_root.path(); }
    [[nodiscard]] std::filesystem::path folder() const { return root() / "vurn"; }
    [[nodiscard]] std::filesystem::path scoresFile() const { return folder() / "scores.xml"; }

private:
    TempFolder m_root;
    ScopedVariable m_variable;
};
