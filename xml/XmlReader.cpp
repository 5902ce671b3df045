#include "XmlReader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

constexpr std::array<char const*, 3> severityWords{"warning", "error", "fatal error"};

XmlRead failure(std::string text) {
    return XmlRead{std::nullopt, {XmlProblem{XmlSeverity::Fatal, std::move(text)}}};
}

std::string systemMessage(int code) {
    return std::generic_category().message(code);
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
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return failure(name + ": cannot read a folder as a document");
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failure(name +
                       ": cannot open the file: " + systemMessage(errno != 0 ? errno : ENOENT));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return failure(name + ": cannot read the file: " + systemMessage(errno != 0 ? errno : EIO));
    return parseXml(content.view(), name, options);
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
