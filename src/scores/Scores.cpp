#include "scores/Scores.hpp"

#include "appdata/AppData.hpp"
#include "core/TextForm.hpp"
#include "xml/Descriptor.hpp"
#include "xml/XmlReader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <iostream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view applicationFolder = "vurn";
constexpr std::string_view scoresFileName = "scores.xml";
constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// A problem with the scores file, carried from the step that met it to the operation that
// reports it as a ScoreError.
class FileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input/output failure: the file, what was being done and the system's own message.
FileProblem ioProblem(std::filesystem::path const& file, std::string_view operation, int code) {
    return FileProblem(file.string() + ": " + std::string(operation) + ": " +
                       std::generic_category().message(code));
}

// The document exactly as the file holds it: the declaration, then the root and its entries
// with no white space between elements.
std::string scoresDocument(ScoreTable const& table) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("scores");
    root.append_attribute("version").set_value("1");
    for (Score const& entry : table) {
        pugi::xml_node node = root.append_child("score");
        node.append_attribute("name").set_value(entry.name.c_str());
        node.append_attribute("score").set_value(entry.score);
    }
    std::ostringstream text;
    text << declaration << '\n';
    document.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    text << '\n';
    return text.str();
}

std::string describe(pugi::xml_node node) {
    switch (node.type()) {
    case pugi::node_element:
        return "<" + std::string(node.name()) + ">";
    case pugi::node_pcdata:
    case pugi::node_cdata:
        return "text";
    default:
        return "content";
    }
}

// The whole text, a decimal number with an optional "-", within 32 bits; nothing else.
std::int32_t strictPoints(std::string_view text) {
    std::int32_t points = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), points);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw FileProblem("score \"" + std::string(text) +
                          "\" is not a whole number that fits in 32 bits");
    return points;
}

// The attributes of `element` by name, refusing any that `wanted` does not list and any given
// twice, and requiring every one it lists.
template <std::size_t Count>
std::array<pugi::xml_attribute, Count> attributes(pugi::xml_node element,
                                                  std::array<char const*, Count> const& wanted) {
    std::array<pugi::xml_attribute, Count> found{};
    for (pugi::xml_attribute attribute : element.attributes()) {
        auto at = std::find_if(wanted.begin(), wanted.end(), [&](char const* name) {
            return std::string_view(name) == attribute.name();
        });
        if (at == wanted.end())
            throw FileProblem("unexpected attribute " + std::string(attribute.name()) + " on " +
                              describe(element));
        auto& slot = found[static_cast<std::size_t>(at - wanted.begin())];
        if (slot)
            throw FileProblem("attribute " + std::string(attribute.name()) + " given twice on " +
                              describe(element));
        slot = attribute;
    }
    for (std::size_t i = 0; i < Count; ++i)
        if (!found[i])
            throw FileProblem(describe(element) + " has no attribute " + wanted[i]);
    return found;
}

Score readEntry(pugi::xml_node element) {
    if (element.type() != pugi::node_element || std::string_view(element.name()) != "score")
        throw FileProblem("unexpected " + describe(element) + " in <scores>");
    if (element.first_child())
        throw FileProblem("unexpected " + describe(element.first_child()) + " in <score>");
    auto [name, score] = attributes(element, std::array{"name", "score"});
    return Score{name.value(), strictPoints(score.value())};
}

void checkRoot(pugi::xml_document const& document) {
    pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "scores")
        throw FileProblem("the root element is " + describe(root) + ", not <scores>");
    auto [version] = attributes(root, std::array{"version"});
    if (std::string_view(version.value()) != "1")
        throw FileProblem("version \"" + std::string(version.value()) +
                          "\" of the scores file is not \"1\"");
}

// The entries in file order, or the one fatal problem that says why the document is not a table.
std::variant<ScoreError, ScoreTable> bindScores(pugi::xml_document const& document,
                                                std::filesystem::path const& path) {
    try {
        checkRoot(document);
        ScoreTable table;
        for (pugi::xml_node element : document.document_element().children())
            table.push_back(readEntry(element));
        return table;
    } catch (FileProblem const& problem) {
        return ScoreError{fatalLevel, path.string() + ": " + problem.what()};
    }
}

// The temporary files of saves: ".vurn-save-<number>.tmp" beside the file they replace. The
// name is hidden and carries the game's mark, so that the clean-up of leftovers never takes a
// file that another program, or the player, put there.
constexpr std::string_view temporaryPrefix = ".vurn-save-";
constexpr std::string_view temporarySuffix = ".tmp";
// How many names one save tries: far more than saves that can run at once.
constexpr long maxTemporaryNames = 1000;

std::filesystem::path temporaryName(std::filesystem::path const& target, long number) {
    return target.parent_path() /
           (std::string(temporaryPrefix) + std::to_string(number) + std::string(temporarySuffix));
}

bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
        return false;
    name = name.substr(temporaryPrefix.size(),
                       name.size() - temporaryPrefix.size() - temporarySuffix.size());
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the descriptor still is the file named `path`: a save that died may have left the
// name to be removed by the next one.
bool stillNamed(int descriptor, std::filesystem::path const& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Whether the player owns the file. In a folder that others may write to, a file of another
// user's that carries the game's name is still not the player's to remove.
bool ownedByPlayer(int descriptor) {
    struct stat open {};
    return ::fstat(descriptor, &open) == 0 && open.st_uid == ::geteuid();
}

// Removes the temporary files that earlier saves left when they were killed. A running save
// holds a lock on its own file for as long as it lives; a file nobody holds is a leftover.
void removeLeftovers(std::filesystem::path const& target) {
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        std::filesystem::path const& path = entry.path();
        if (!isTemporaryName(path.filename().string()))
            continue;
        Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (file.get() >= 0 && ownedByPlayer(file.get()) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && stillNamed(file.get(), path))
            ::unlink(path.c_str());
    }
}

// Whether a failed lock says that the file system has no locks at all, rather than that this
// one lock failed.
bool meansNoLocks(int failure) {
    return failure == ENOLCK || failure == EOPNOTSUPP || failure == ENOSYS;
}

// How long a save waits for another game's save to end: a few seconds, counted in short sleeps.
// The game stands still meanwhile, so the wait gives up rather than freeze it for good.
constexpr int lockTries = 500;
constexpr long lockRetryNanoseconds = 10'000'000;
constexpr std::string_view anotherGameSaving = "another game is saving the scores";

// The right to change the scores file, held by one save of one running game at a time: an
// exclusive lock on the folder that holds the file, taken before the table is read and let go
// after the new one is in place, so that no other save comes between a load and the save built
// on it. The folder itself is locked so that no file of the game's stays beside the player's.
// On a file system without locks the save goes on without it, as saves did before games waited
// for one another, and so it does in a folder the player may write to but not read, as such a
// folder cannot be opened to lock it.
class SaveLock {
public:
    explicit SaveLock(std::filesystem::path const& folder)
        : m_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_folder.get() < 0 && errno == EACCES)
            return;
        if (m_folder.get() < 0)
            throw ioProblem(folder, "open folder", errno);
        for (int tries = 1; ::flock(m_folder.get(), LOCK_EX | LOCK_NB) != 0; ++tries) {
            int const failure = errno;
            if (meansNoLocks(failure))
                return;
            if (failure != EWOULDBLOCK)
                throw ioProblem(folder, "lock", failure);
            if (tries == lockTries)
                throw FileProblem(folder.string() + ": lock: " + std::string(anotherGameSaving));
            timespec const pause{0, lockRetryNanoseconds};
            ::nanosleep(&pause, nullptr);
        }
        m_held = true;
    }

    // False on a file system without locks, where a save cannot tell the temporary file of a
    // running save from a leftover.
    [[nodiscard]] bool held() const { return m_held; }

    // The folder, open for as long as the lock lives, with or without a lock on it; -1 for a
    // folder that could not be opened.
    [[nodiscard]] int folder() const { return m_folder.get(); }

private:
    Descriptor m_folder;
    bool m_held = false;
};

// The file a save replaces: `path` itself, or the file its chain of symbolic links ends at, so
// that the link stays a link.
std::filesystem::path replacedFile(std::filesystem::path path) {
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error))
            return path;
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

// The new file being written beside the scores file. It is removed when the scope ends unless it
// has been renamed over the scores file, so a failed save leaves nothing behind. Its lock tells
// other saves that it is not a leftover.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path const& target) : PendingFile(createBeside(target)) {}
    PendingFile(PendingFile const&) = delete;
    PendingFile& operator=(PendingFile const&) = delete;
    ~PendingFile() {
        if (!m_committed)
            ::unlink(m_path.c_str());
    }

    // The new file gets the read, write and execute bits of the one it replaces; set-user-ID,
    // set-group-ID and sticky bits have no business on a table of scores.
    void keepModeOf(std::filesystem::path const& target) {
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::fchmod(m_descriptor.get(), old.st_mode & 0777) != 0)
            throw ioProblem(m_path, "set permissions", errno);
    }

    void write(std::string_view text) {
        while (!text.empty()) {
            ssize_t written = ::write(m_descriptor.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throw ioProblem(m_path, "write", errno);
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Flushes the new file to disk and only then puts it in the place of `target`, so that a
    // crash leaves either the old table or the whole new one. The rename is the commit; the
    // descriptor, and with it the lock, is let go only after it.
    void commitAs(std::filesystem::path const& target) {
        if (::fsync(m_descriptor.get()) != 0)
            throw ioProblem(m_path, "flush", errno);
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throw ioProblem(target, "replace", errno);
        m_committed = true;
        // The data is on disk already: a late failure to close changes nothing.
        static_cast<void>(::close(m_descriptor.release()));
    }

private:
    struct Created {
        std::filesystem::path path;
        int descriptor;
    };

    explicit PendingFile(Created created)
        : m_path(std::move(created.path)), m_descriptor(created.descriptor) {}

    // The first free name counting up from the process id, so that two saves never share one
    // file. A name is ours once it is locked and still names the file created: a save cleaning
    // up may hold it or remove it between the two. On a file system without locks no save
    // cleans up, so the name alone makes it ours. A lock that fails for any other reason would
    // fail on every name, and without it another save takes the file for a leftover, so it ends
    // the save. A folder whose names are all taken, by saves or by things that are not files,
    // ends the save after a fixed number of tries rather than never.
    static Created createBeside(std::filesystem::path const& target) {
        long const first = ::getpid();
        for (long number = first; number < first + maxTemporaryNames; ++number) {
            std::filesystem::path name = temporaryName(target, number);
            Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.get() < 0 && errno != EEXIST)
                throw ioProblem(name, "create", errno);
            if (file.get() < 0)
                continue;
            int const failure = ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            bool const usable = failure == 0 || meansNoLocks(failure);
            if (usable && stillNamed(file.get(), name))
                return {name, file.release()};
            if (!usable && failure != EWOULDBLOCK) {
                if (stillNamed(file.get(), name))
                    ::unlink(name.c_str());
                throw ioProblem(name, "lock", failure);
            }
        }
        throw ioProblem(temporaryName(target, first), "create", EEXIST);
    }

    std::filesystem::path m_path;
    Descriptor m_descriptor;
    bool m_committed = false;
};

// A rename is durable only once the folder that holds the name is on disk as well. The table is
// in place whatever happens here, so nothing is thrown: a file system that cannot flush a folder
// says EINVAL and is left alone; any other failure is one warning line. The folder is flushed
// through the descriptor the save's lock keeps open, so a folder that could not be opened is not
// flushed.
void flushFolder(int descriptor, std::filesystem::path const& folder) {
    if (descriptor < 0)
        return;
    int const failure = ::fsync(descriptor) != 0 ? errno : 0;
    if (failure != 0 && failure != EINVAL)
        reportProblems(
            {XmlProblem{XmlSeverity::Warning, ioProblem(folder, "flush folder", failure).what()}},
            std::cerr);
}

// Makes `folder` with every missing folder above it. The folders the game makes hold the
// player's own data, so they are private to the player (0700); folders that exist already keep
// their mode.
void createPrivateFolders(std::filesystem::path const& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    if (folder.has_relative_path())
        createPrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0)
        return;
    int const failure = errno;
    if (failure != EEXIST || !std::filesystem::is_directory(folder, error))
        throw ioProblem(folder, "create folder", failure);
}

void replaceScoresFile(std::filesystem::path const& target, std::string_view document,
                       SaveLock const& lock) {
    if (lock.held())
        removeLeftovers(target);
    PendingFile pending(target);
    pending.keepModeOf(target);
    pending.write(document);
    pending.commitAs(target);
    flushFolder(lock.folder(), target.parent_path());
}

// Locates the scores file and replaces it by the table that `change` makes of the file to be
// replaced, all under the save lock, so that a table read by `change` is still the stored one
// when the new one takes its place. `change` is handed the file the links ended at before the
// lock, not the link, so that a link pointed elsewhere meanwhile cannot mix one file's table
// into another. A ScoreError from `change` ends the save before anything is written.
template <class Change>
std::optional<ScoreError> changeScoresFile(Change const& change) {
    auto located = scoresFilePath();
    if (auto const* error = std::get_if<ScoreError>(&located))
        return *error;
    auto const& path = std::get<std::filesystem::path>(located);
    try {
        createPrivateFolders(path.parent_path());
        std::filesystem::path const target = replacedFile(path);
        SaveLock const lock(target.parent_path());
        std::variant<ScoreError, ScoreTable> table = change(target);
        if (auto const* error = std::get_if<ScoreError>(&table))
            return *error;
        replaceScoresFile(target, scoresDocument(std::get<ScoreTable>(table)), lock);
    } catch (FileProblem const& failure) {
        return ScoreError{fatalLevel, failure.what()};
    }
    return std::nullopt;
}

} // namespace

std::string showScoreError(ScoreError const& error) {
    return "ScoreError {errLevel = " + showInt(error.errLevel) +
           ", errMsg = " + showString(error.errMsg) + "}";
}

std::strong_ordering compareScores(Score const& a, Score const& b) {
    return b.score <=> a.score;
}

ScoreTable insertScore(Score const& entry, ScoreTable const& table) {
    ScoreTable result = table;
    auto place = std::find_if(result.begin(), result.end(),
                              [&](Score const& stored) { return stored.score <= entry.score; });
    result.insert(place, entry);
    if (result.size() > scoreTableSize)
        result.resize(scoreTableSize);
    return result;
}

std::variant<ScoreError, std::filesystem::path> scoresFilePath() {
    appdata::FolderResult folder = appdata::userDataFolder(applicationFolder);
    if (auto const* failure = std::get_if<appdata::LocateFailure>(&folder))
        return ScoreError{fatalLevel, failure->description};
    return std::get<std::filesystem::path>(folder) / scoresFileName;
}

std::variant<ScoreError, ScoreTable> loadScores(std::filesystem::path const& path) {
    std::error_code error;
    std::filesystem::file_type type = std::filesystem::status(path, error).type();
    // No file yet is the first run; a folder in its place is treated alike, and its failure comes
    // when a save tries to replace it. Only these read as the empty table: a file that may exist
    // but cannot be checked must not be replaced by a table without its entries.
    if (type == std::filesystem::file_type::not_found ||
        type == std::filesystem::file_type::directory)
        return ScoreTable{};
    if (error)
        return ScoreError{fatalLevel, path.string() + ": find the file: " + error.message()};
    XmlRead read = readXml(path, XmlReadOptions{.dropWhitespaceText = true});
    if (!read.document) {
        if (read.problems.empty())
            return ScoreTable{};
        XmlProblem const& first = read.problems.front();
        return ScoreError{severityLevel(first.severity), first.text};
    }
    auto bound = bindScores(*read.document, path);
    if (auto* table = std::get_if<ScoreTable>(&bound))
        std::stable_sort(table->begin(), table->end(), [](Score const& a, Score const& b) {
            return compareScores(a, b) == std::strong_ordering::less;
        });
    return bound;
}

std::variant<ScoreError, ScoreTable> loadStoredScores() {
    auto path = scoresFilePath();
    if (auto const* error = std::get_if<ScoreError>(&path))
        return *error;
    return loadScores(std::get<std::filesystem::path>(path));
}

void printScoreError(ScoreError const& error) {
    std::cout << showScoreError(error) << '\n' << std::flush;
}

std::optional<ScoreError> saveScores(ScoreTable const& table) {
    return changeScoresFile(
        [&](std::filesystem::path const&) -> std::variant<ScoreError, ScoreTable> {
            return table;
        });
}

std::optional<ScoreError> addStoredScore(Score const& entry) {
    return changeScoresFile(
        [&](std::filesystem::path const& path) -> std::variant<ScoreError, ScoreTable> {
            auto loaded = loadScores(path);
            if (auto const* table = std::get_if<ScoreTable>(&loaded))
                return insertScore(entry, *table);
            return loaded;
        });
}
