#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// Reading the game's XML documents (level list, tile maps, scores file) with pugixml.
// A read never throws for a bad file: it gives the document, or nothing, together with every
// problem it met, so that each caller decides whether the problems are printed or kept.

enum class XmlSeverity { Warning = 1, Error = 2, Fatal = 3 };

// One problem met while reading. The level is the usual scale: 1 warning, 2 error, 3 fatal.
struct XmlProblem {
    XmlSeverity severity;
    std::string text;
    bool operator==(XmlProblem const&) const = default;
};

[[nodiscard]] int severityLevel(XmlSeverity severity);

struct XmlReadOptions {
    // Drop text nodes that hold nothing but white space (indentation between elements).
    bool dropWhitespaceText;
};

struct XmlRead {
    std::optional<pugi::xml_document> document; // nothing when the file could not be parsed
    std::vector<XmlProblem> problems;           // in the order they were met
};

// The largest file read as a document. Every document of the game is a few kilobytes; this cap
// keeps a crafted reference (a device, a huge file) from exhausting memory.
inline constexpr std::size_t xmlFileLimit = std::size_t{4} << 20;

// Reads and parses the file. Nothing is printed. Only a regular file of at most xmlFileLimit
// bytes is read; anything else, and a read that fails part way, is one fatal problem. Entity and
// character references are replaced; no document type definition is read or validated against. A
// document holds one root element and nothing beside it but blanks, so the only top-level node
// given is that root.
[[nodiscard]] XmlRead readXml(std::filesystem::path const& path, XmlReadOptions options);

// The same from text in memory; `name` stands for the file in the problem texts.
[[nodiscard]] XmlRead parseXml(std::string_view text, std::string const& name,
                               XmlReadOptions options);

// The line a problem is written as: "warning: ...", "error: ..." or "fatal error: ...".
[[nodiscard]] std::string problemLine(XmlProblem const& problem);

// Writes each problem as one line.
void reportProblems(std::vector<XmlProblem> const& problems, std::ostream& out);

// Reads the file and writes each problem as one line on standard error: the way the level list
// and the tile maps are read.
[[nodiscard]] std::optional<pugi::xml_document> readXmlReporting(std::filesystem::path const& path,
                                                                 XmlReadOptions options);
