/*
 * Reads the level list from an XML file into Level values and hands back failures as values
 * instead of throwing them. loadLevels runs readLevels, turns any exception into the failure
 * answer and an empty list into LevelsFileEmpty; loadLevel does the same around loadTileMap. Each
 * level path is the list's folder joined with a "file" attribute.
 */
#include "levels/Levels.hpp"

#include "core/TextForm.hpp"
#include "xml/XmlReader.hpp"

#include <cctype>

namespace {

// The texts this module prints word for word: output, not references to anything in the code.
namespace texts {
constexpr char const* levelsFileEmpty = "levels file empty";
constexpr char const* unknownException = "unknown exception";
} // namespace texts

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool startsWithDrive(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The list's folder with its final separator: "assets/levels/" for "assets/levels/levels.xml",
// "./" for a path without one.
std::string folderOf(std::string_view path) {
    std::size_t driveLength = startsWithDrive(path) ? 2 : 0;
    std::size_t last = path.find_last_of("/\\");
    // With no separator the list lies in the current folder, so "levels.xml" gives "./".
    if (last == std::string_view::npos || last < driveLength)
        return "./";
    return std::string(path.substr(0, last + 1));
}

// A "file" that starts at a drive or a root is taken as it is; any other is put in the folder.
std::string joinToFolder(std::string const& folder, std::string_view file) {
    // A rooted file keeps its own path, so "/maps/a.tmx" or "C:\a.tmx" ignores the folder.
    if (startsWithDrive(file) || (!file.empty() && isSeparator(file[0])))
        return std::string(file);
    // A level without a "file" attribute reads as the empty string and names the folder itself.
    if (file.empty())
        return folder;
    // A folder from folderOf already ends in a separator, so "assets/levels/" and "level1.tmx"
    // give "assets/levels/level1.tmx".
    std::string separator = isSeparator(folder.back()) ? "" : "\\";
    return folder + separator + std::string(file);
}

std::string textOf(std::exception_ptr failure) {
    if (!failure)
        return "";
    try {
        // Rethrowing is the only way to reach the message an exception_ptr holds; an exception not
        // derived from std::exception gets the fixed text.
        std::rethrow_exception(failure);
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return texts::unknownException;
    }
}

std::vector<Level> readLevels(std::string const& path) {
    std::string folder = folderOf(path);
    std::vector<Level> levels;
    // A document that cannot be read gives no levels, which loadLevels then reports as an empty
    // list.
    if (auto document = readXmlReporting(path, XmlReadOptions{true}))
        for (pugi::xml_node level : document->document_element().children("level"))
            levels.push_back(Level{joinToFolder(folder, level.attribute("file").value())});
    return levels;
}

} // namespace

std::string showLevel(Level const& level, int precedence) {
    return showParen(precedence >= argumentPrecedence,
                     "Level {levelFile = " + showString(level.levelFile) + "}");
}

std::string showLevels(std::vector<Level> const& levels) {
    return showList(levels, [](Level const& level) { return showLevel(level); });
}

std::string LoadLevelsException::text() const {
    // A carried failure speaks for itself; only the empty-list reason has its own text.
    if (auto const* held = std::get_if<std::exception_ptr>(&m_reason))
        return textOf(*held);
    return texts::levelsFileEmpty;
}

OrFailure<std::vector<Level>> loadLevels(std::string const& path) {
    try {
        std::vector<Level> levels = readLevels(path);
        if (levels.empty())
            return returnLeft<std::vector<Level>>(
                std::make_exception_ptr(LoadLevelsException(LevelsFileEmpty{})));
        return levels;
    } catch (...) {
        // Any exception thrown while reading, including one from the XML reader, becomes the
        // failure answer, so loadLevels itself never throws.
        return returnLeft<std::vector<Level>>(std::current_exception());
    }
}

OrFailure<TileMap> loadLevel(Level const& level) {
    try {
        return loadTileMap(level.levelFile);
    } catch (...) {
        return returnLeft<TileMap>(std::current_exception());
    }
}
