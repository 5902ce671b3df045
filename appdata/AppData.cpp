#include "appdata/AppData.hpp"

#include <cstdlib>
#include <system_error>

namespace appdata {
namespace {

// An unset or empty variable reads as absent, as the XDG rules ask.
std::filesystem::path environmentPath(char const* name) {
    char const* value = std::getenv(name);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

// The base folder of every program's data: a relative XDG_DATA_HOME is ignored, as the XDG
// rules say, and then the folder under the home folder is used.
std::variant<LocateFailure, std::filesystem::path> dataHome() {
    std::filesystem::path xdg = environmentPath("XDG_DATA_HOME");
    if (xdg.is_absolute())
        return xdg;
    std::filesystem::path home = environmentPath("HOME");
    if (home.empty())
        return LocateFailure{"the home folder is unknown: neither XDG_DATA_HOME (as an absolute "
                             "path) nor HOME is set"};
    return home / ".local" / "share";
}

} // namespace

FolderResult userDataFolder(std::string_view application) {
    auto base = dataHome();
    if (auto const* failure = std::get_if<LocateFailure>(&base))
        return *failure;
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::absolute(std::get<std::filesystem::path>(base) / application, error);
    if (error)
        return LocateFailure{"cannot resolve the data folder " +
                             (std::get<std::filesystem::path>(base) / application).string() + ": " +
                             error.message()};
    return folder.lexically_normal();
}

} // namespace appdata
