/*
 * Checks how appdata::userDataFolder picks the user's data folder from XDG_DATA_HOME and HOME,
 * when it fails, and that it only works out a path. An absolute XDG_DATA_HOME is used with the
 * name appended. A relative or empty one falls back to HOME plus .local/share.
 */
#include "appdata/AppData.hpp"
#include "support/DataHome.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(AppData, FolderFollowsTheXdgRules) {
    struct Row {
        char const* name;
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        char const* folder;
    };
    // Slashes are normalised in the result: /srv//data/ gives /srv/data/vurn, and a HOME of
    // /home/ann/ gives no doubled slash.
    std::vector<Row> const rows{
        {"absolute data home", "/srv/data", "/home/ann", "/srv/data/vurn"},
        {"data home with trailing and doubled slashes", "/srv//data/", "/home/ann",
         "/srv/data/vurn"},
        {"relative data home is ignored", "data", "/home/ann", "/home/ann/.local/share/vurn"},
        {"empty data home is ignored", "", "/home/ann", "/home/ann/.local/share/vurn"},
        {"no data home", std::nullopt, "/home/ann/", "/home/ann/.local/share/vurn"},
        {"data home without home", "/srv/data", std::nullopt, "/srv/data/vurn"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedVariable xdg("XDG_DATA_HOME", row.xdgDataHome);
        ScopedVariable home("HOME", row.home);
        auto folder = appdata::userDataFolder("vurn");
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(folder));
        EXPECT_EQ(std::get<std::filesystem::path>(folder), row.folder);
    }
}

TEST(AppData, NoHomeAndNoAbsoluteDataHomeIsAFailure) {
    // With HOME unset, both an unset and a relative XDG_DATA_HOME leave nothing to build on, and
    // the failure must name HOME.
    for (std::optional<std::string> xdg :
         {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        SCOPED_TRACE(xdg.value_or("unset"));
        ScopedVariable dataHome("XDG_DATA_HOME", xdg);
        ScopedVariable home("HOME", std::nullopt);
        auto folder = appdata::userDataFolder("vurn");
        ASSERT_TRUE(std::holds_alternative<appdata::LocateFailure>(folder));
        EXPECT_NE(std::get<appdata::LocateFailure>(folder).description.find("HOME"),
                  std::string::npos);
    }
}

TEST(AppData, FindingTheFolderCreatesNothing) {
    DataHome dataHome;
    auto folder = appdata::userDataFolder("vurn");
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(folder));
    EXPECT_EQ(std::get<std::filesystem::path>(folder), dataHome.folder());
    // The path returned equals DataHome's folder, yet that folder does not exist afterwards.
    EXPECT_FALSE(std::filesystem::exists(dataHome.folder()));
}

} // namespace
