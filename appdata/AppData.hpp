#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

// Where each user's own data for a program lives, the way desktop Linux expects it: the folder
// named after the program inside $XDG_DATA_HOME when that is an absolute path, otherwise inside
// ~/.local/share. Nothing is created; callers make the folder when they first write into it.
namespace appdata {

// Why the folder could not be found; `description` is a whole sentence for the player.
struct LocateFailure {
    std::string description;
    bool operator==(LocateFailure const&) const = default;
};

using FolderResult = std::variant<LocateFailure, std::filesystem::path>;

// The absolute, normalised path of the program's data folder, `application` being its folder
// name. Reads the environment only.
[[nodiscard]] FolderResult userDataFolder(std::string_view application);

} // namespace appdata
