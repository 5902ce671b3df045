#include "Scores.hpp"

#include "AppData.hpp"
#include "TextForm.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view applicationFolder = "vurn";
constexpr std::string_view scoresFileName = "scores.xml";
constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// A failed input/output operation of a save, carried out of the steps to saveScores.
class SaveFailure : public std::exception {
public:
    SaveFailure(std::filesystem::path const& file, std::string_view operation, int code)
        : m_text(file.string() + ": " + std::string(operation) + ": " + std::strerror(code)) {}
    [[nodiscard]] char const* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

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

// An open file descriptor, closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    [[nodiscard]] int get() const { return m_descriptor; }
    // Closes now, so that a failure to close (a delayed write error) can be reported.
    [[nodiscard]] int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

// The new file being written beside the scores file. It is removed when the scope ends unless it
// has been renamed over the scores file, so a failed save leaves nothing behind.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path const& target) : PendingFile(createBeside(target)) {}
    PendingFile(PendingFile const&) = delete;
    PendingFile& operator=(PendingFile const&) = delete;
    ~PendingFile() {
        if (!m_committed)
            ::unlink(m_path.c_str());
    }

    void write(std::string_view text) {
        while (!text.empty()) {
            ssize_t written = ::write(m_descriptor.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throw SaveFailure(m_path, "write", errno);
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Flushes the new file to disk and only then puts it in the place of `target`, so that a
    // crash leaves either the old table or the whole new one.
    void commitAs(std::filesystem::path const& target) {
        if (::fsync(m_descriptor.get()) != 0)
            throw SaveFailure(m_path, "flush", errno);
        if (::close(m_descriptor.release()) != 0)
            throw SaveFailure(m_path, "close", errno);
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throw SaveFailure(target, "replace", errno);
        m_committed = true;
    }

private:
    struct Created {
        std::filesystem::path path;
        int descriptor;
    };

    explicit PendingFile(Created created)
        : m_path(std::move(created.path)), m_descriptor(created.descriptor) {}

    // The first free name of "scores.xml.<number>.tmp" counting up from the process id, so that
    // two saves never share one file.
    static Created createBeside(std::filesystem::path const& target) {
        for (long number = ::getpid();; ++number) {
            std::filesystem::path name = target;
            name += "." + std::to_string(number) + ".tmp";
            int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor >= 0)
                return {name, descriptor};
            if (errno != EEXIST)
                throw SaveFailure(name, "create", errno);
        }
    }

    std::filesystem::path m_path;
    Descriptor m_descriptor;
    bool m_committed = false;
};

// A rename is durable only once the folder that holds the name is on disk as well.
void flushFolder(std::filesystem::path const& folder) {
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0)
        throw SaveFailure(folder, "open folder", errno);
    if (::fsync(descriptor.get()) != 0)
        throw SaveFailure(folder, "flush folder", errno);
}

void replaceScoresFile(std::filesystem::path const& path, std::string_view document) {
    std::filesystem::path folder = path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw SaveFailure(folder, "create folder", error.value());
    PendingFile pending(path);
    pending.write(document);
    pending.commitAs(path);
    flushFolder(folder);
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

std::optional<ScoreError> saveScores(ScoreTable const& table) {
    std::string document = scoresDocument(table);
    auto path = scoresFilePath();
    if (auto const* error = std::get_if<ScoreError>(&path))
        return *error;
    try {
        replaceScoresFile(std::get<std::filesystem::path>(path), document);
    } catch (SaveFailure const& failure) {
        return ScoreError{fatalLevel, failure.what()};
    }
    return std::nullopt;
}
