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

} // namespace

int severityLevel(XmlSeverity severity) {
    return static_cast<int>(severity);
}

XmlRead parseXml(std::string_view text, std::string const& name, XmlReadOptions options) {
    unsigned flags = pugi::parse_default;
    if (!options.dropWhitespaceText)
        flags |= pugi::parse_ws_pcdata;
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), flags);
    switch (parsed.status) {
    case pugi::status_ok:
        return XmlRead{std::move(document), {}};
    case pugi::status_no_document_element:
        return failure(name + ": the document has no root element");
    default:
        return failure(name + ":" + position(text, parsed.offset) + ": " + parsed.description());
    }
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
