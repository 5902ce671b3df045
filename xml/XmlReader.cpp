#include "xml/XmlReader.hpp"

#include "xml/Descriptor.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

constexpr std::array<char const*, 3> severityWords{"warning", "error", "fatal error"};

XmlRead failure(std::string text) {
    return XmlRead{std::nullopt, {XmlProblem{XmlSeverity::Fatal, std::move(text)}}};
}

std::string systemMessage(int code) {
    return std::generic_category().message(code);
}

// The whole file, or why it cannot be had. Only a regular file is read, and only up to the cap:
// a reference to a device, a pipe or a huge file must end in an error, not in exhausted memory
// or a read that never ends. Opening does not wait for a pipe's writer.
std::variant<std::string, std::vector<char>> readDocumentFile(std::filesystem::path const& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
        return "cannot open the file: " + systemMessage(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return "cannot read the file: " + systemMessage(errno);
    if (S_ISDIR(status.st_mode))
        return std::string("cannot read a folder as a document");
    if (!S_ISREG(status.st_mode))
        return std::string("cannot read it as a document: it is not a regular file");
    if (status.st_size > static_cast<off_t>(xmlFileLimit))
        return "the file is larger than " + std::to_string(xmlFileLimit) + " bytes";
    std::vector<char> content(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    // A file that grows while it is read is still cut at the cap.
    while (true) {
        if (filled == content.size()) {
            if (content.size() > xmlFileLimit)
                return "the file is larger than " + std::to_string(xmlFileLimit) + " bytes";
            content.resize(std::min(content.size() + 4096, xmlFileLimit + 1));
        }
        ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return "cannot read the file: " + systemMessage(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

// pugixml reports where parsing stopped as a byte offset; a person wants line and column.
std::string position(std::string_view text, std::ptrdiff_t offset) {
    auto end = text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, std::ssize(text));
    auto line = 1 + std::count(text.begin(), end, '\n');
    auto lineStart = std::find(std::make_reverse_iterator(end), text.rend(), '\n').base();
    return std::to_string(line) + ":" + std::to_string(end - lineStart + 1);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// pugixml takes several root elements, or text beside the root, without a word; XML allows
// neither. The problem's text, naming the file and where it lies, or nothing when the document
// is sound.
std::optional<std::string> strayContent(pugi::xml_document const& document, std::string_view text,
                                        std::string const& name) {
    if (!document.document_element())
        return name + ": the document has no root element";
    for (pugi::xml_node node : document.children()) {
        std::string_view value = node.value();
        auto first = std::find_if_not(value.begin(), value.end(), isBlank);
        if (node.type() == pugi::node_element && node != document.document_element())
            return name + ":" + position(text, node.offset_debug()) + ": a second root element";
        if (node.type() == pugi::node_cdata ||
            (node.type() == pugi::node_pcdata && first != value.end()))
            return name + ":" + position(text, node.offset_debug() + (first - value.begin())) +
                   ": text outside the root element";
    }
    return std::nullopt;
}

} // namespace

int severityLevel(XmlSeverity severity) {
    return static_cast<int>(severity);
}

XmlRead parseXml(std::string_view text, std::string const& name, XmlReadOptions options) {
    // As a fragment, so that what lies beside the root element is kept and can be refused.
    unsigned flags = pugi::parse_default | pugi::parse_fragment;
    if (!options.dropWhitespaceText)
        flags |= pugi::parse_ws_pcdata;
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), flags);
    if (parsed.status != pugi::status_ok)
        return failure(name + ":" + position(text, parsed.offset) + ": " + parsed.description());
    if (auto stray = strayContent(document, text, name))
        return failure(*stray);
    // Only blanks are left beside the root; a document holds none there.
    while (document.first_child().type() == pugi::node_pcdata)
        document.remove_child(document.first_child());
    while (document.last_child().type() == pugi::node_pcdata)
        document.remove_child(document.last_child());
    return XmlRead{std::move(document), {}};
}

XmlRead readXml(std::filesystem::path const& path, XmlReadOptions options) {
    std::string name = path.string();
    auto content = readDocumentFile(path);
    if (auto const* problem = std::get_if<std::string>(&content))
        return failure(name + ": " + *problem);
    auto const& bytes = std::get<std::vector<char>>(content);
    return parseXml(std::string_view(bytes.data(), bytes.size()), name, options);
}

std::string problemLine(XmlProblem const& problem) {
    return std::string(severityWords[severityLevel(problem.severity) - 1]) + ": " + problem.text;
}

void reportProblems(std::vector<XmlProblem> const& problems, std::ostream& out) {
    for (auto const& problem : problems)
        out << problemLine(problem) << '\n';
    out.flush();
}

std::optional<pugi::xml_document> readXmlReporting(std::filesystem::path const& path,
                                                   XmlReadOptions options) {
    XmlRead read = readXml(path, options);
    reportProblems(read.problems, std::cerr);
    return std::move(read.document);
}
