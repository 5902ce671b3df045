#pragma once

// What the fuzz targets share: the loaders read files, so each input is written into a private
// folder (on tmpfs when there is one) that lives as long as the process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace fuzz {

class PrivateFolder {
public:
    PrivateFolder() {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/vurn-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    PrivateFolder(PrivateFolder const&) = delete;
    PrivateFolder& operator=(PrivateFolder const&) = delete;
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::filesystem::path const& folder() {
    static PrivateFolder const privateFolder;
    return privateFolder.path();
}

// Writes `content` as the file `name` of the private folder and gives its path.
inline std::string writeInput(std::string const& name, std::string_view content) {
    std::filesystem::path path = folder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    return path.string();
}

inline std::string_view text(std::uint8_t const* data, std::size_t size) {
    return {reinterpret_cast<char const*>(data), size};
}

// An input of two files: the part before the first separator line and the part after it.
inline constexpr std::string_view separator = "\n=====\n";

inline std::pair<std::string_view, std::string_view> splitInput(std::string_view input) {
    auto at = input.find(separator);
    if (at == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, at), input.substr(at + separator.size())};
}

} // namespace fuzz
