#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Writes a whole file, making its folders first.
inline void writeFile(std::filesystem::path const& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A whole file as it lies on disk; the empty text when it cannot be read.
inline std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in `folder`, sorted, so that a test sees a file left behind.
inline std::vector<std::string> folderNames(std::filesystem::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the scope, also when the test fails.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        auto base = std::filesystem::temp_directory_path();
        do
            m_path = base / ("vurn-test-" + std::to_string(seed()));
        while (!std::filesystem::create_directory(m_path));
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

    // Writes `content` to the file `name` inside the folder (creating sub-folders) and gives
    // its path.
    std::filesystem::path write(std::string const& name, std::string_view content) const {
        auto file = m_path / name;
        writeFile(file, content);
        return file;
    }

private:
    std::filesystem::path m_path;
};

// Makes `folder` the working directory for the scope and restores the previous one after it.
class WorkingFolder {
public:
    explicit WorkingFolder(std::filesystem::path const& folder)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    WorkingFolder(WorkingFolder const&) = delete;
    WorkingFolder& operator=(WorkingFolder const&) = delete;
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }

private:
    std::filesystem::path m_previous;
};
