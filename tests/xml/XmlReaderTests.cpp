/*
 * Tests readXml and parseXml, which turn a file or a string into a pugixml document together with
 * a list of problems, and the writing of those problems. The cases check reference decoding, the
 * option that drops blank text, and that a document type declaration is skipped. Every kind of
 * failure (a missing, unreadable, non-regular, oversized or malformed file) must give no document
 * and exactly one Fatal problem whose text names the file, and for parse errors also the line and
 * column. readXmlReporting writes the problems on standard error and returns only the document.
 */
#include "support/TempFolder.hpp"
#include "xml/XmlReader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// The options' one value chooses whether text made only of white space is dropped.
constexpr XmlReadOptions dropBlanks{true};
constexpr XmlReadOptions keepBlanks{false};

int childCount(pugi::xml_node node) {
    // Counts every child node, text nodes included, so the count shows whether blank text was
    // kept.
    return static_cast<int>(std::distance(node.children().begin(), node.children().end()));
}

} // namespace

TEST(XmlReader, ReadsAWellFormedFileWithoutProblems) {
    TempFolder folder;
    auto file = folder.write("list.xml", "<?xml version=\"1.0\"?>\n<levels>\n  <level "
                                         "file=\"a &amp; b&#x41;.tmx\"/>\n</levels>\n");
    XmlRead read = readXml(file, dropBlanks);
    ASSERT_TRUE(read.document);
    EXPECT_TRUE(read.problems.empty());
    pugi::xml_node root = read.document->document_element();
    EXPECT_STREQ(root.name(), "levels");
    // Both the entity reference and the character reference in the attribute are decoded.
    EXPECT_STREQ(root.child("level").attribute("file").value(), "a & bA.tmx");
    // A missing attribute reads as an empty string, not as a failure.
    EXPECT_STREQ(root.child("level").attribute("missing").value(), "");
}

TEST(XmlReader, WhiteSpaceOnlyTextIsDroppedOnlyWhenAsked) {
    std::string const text = "<a>\n  <b> x </b>\n</a>";
    XmlRead dropped = parseXml(text, "t.xml", dropBlanks);
    XmlRead kept = parseXml(text, "t.xml", keepBlanks);
    ASSERT_TRUE(dropped.document && kept.document);
    EXPECT_EQ(childCount(dropped.document->document_element()), 1);
    // Kept: the blank text before b, b itself and the blank text after it.
    EXPECT_EQ(childCount(kept.document->document_element()), 3);
    // Text with something in it keeps its blanks either way.
    EXPECT_STREQ(dropped.document->document_element().child("b").text().get(), " x ");
}

TEST(XmlReader, ADocumentTypeDeclarationIsSkippedNotValidated) {
    XmlRead read =
        parseXml("<!DOCTYPE map SYSTEM \"nowhere.dtd\"><map width=\"3\"/>", "t.xml", dropBlanks);
    ASSERT_TRUE(read.document);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_STREQ(read.document->document_element().attribute("width").value(), "3");
}

TEST(XmlReader, FailuresGiveNoDocumentAndOneFatalProblemNamingTheFile) {
    TempFolder folder;
    auto fifo = folder.path() / "pipe.xml";
    // A named pipe with no writer must fail as a non-regular file and must not block the read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto huge = folder.write("huge.xml", "<a/>");
    // One byte over the cap. The expected text below shows the cap as 4194304 bytes.
    std::filesystem::resize_file(huge, xmlFileLimit + 1);
    struct Row {
        char const* name;
        std::filesystem::path path;
        char const* expected; // a piece of the problem's text
    };
    std::vector<Row> const rows{
        {"missing", folder.path() / "none.xml", "none.xml: cannot open the file: No such file"},
        {"folder", folder.path(), "cannot read a folder"},
        {"empty", folder.write("empty.xml", ""), "empty.xml: the document has no root element"},
        {"unclosed", folder.write("bad.xml", "<levels>\n  <level file=\"x\">\n</levels>"),
         "bad.xml:3:"},
        {"bad attribute", folder.write("attr.xml", "<a b=c/>"), "attr.xml:1:"},
        {"two roots", folder.write("two.xml", "<a/>\n<b/>"), "two.xml:2:2: a second root element"},
        {"text after the root", folder.write("after.xml", "<a/>\n junk"),
         "after.xml:2:2: text outside the root element"},
        {"text before the root", folder.write("before.xml", "junk<a/>"),
         "before.xml:1:1: text outside the root element"},
        {"blanks only", folder.write("blank.xml", " \n "), "the document has no root element"},
        // Only a regular file of at most the cap is read.
        {"a device", "/dev/zero", "/dev/zero: cannot read it as a document: it is not a regular"},
        {"a pipe without a writer", fifo, "pipe.xml: cannot read it as a document"},
        {"a file beyond the cap", huge, "huge.xml: the file is larger than 4194304 bytes"},
        // Regular, but every read fails: an error, never a truncated document.
        {"a read error", "/proc/self/mem", "/proc/self/mem: cannot read the file: Input/output"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        XmlRead read = readXml(row.path, dropBlanks);
        EXPECT_FALSE(read.document);
        ASSERT_EQ(read.problems.size(), 1u);
        EXPECT_EQ(read.problems[0].severity, XmlSeverity::Fatal);
        // Fatal is level 3, above Warning at 1 and Error at 2.
        EXPECT_EQ(severityLevel(read.problems[0].severity), 3);
        EXPECT_NE(read.problems[0].text.find(row.expected), std::string::npos)
            << read.problems[0].text;
    }
}

TEST(XmlReader, AFileAtTheCapIsRead) {
    TempFolder folder;
    // "<a/>" is 4 bytes, so the file is exactly xmlFileLimit bytes long.
    auto largest = folder.write("largest.xml", "<a/>" + std::string(xmlFileLimit - 4, ' '));
    EXPECT_TRUE(readXml(largest, dropBlanks).document);
}

TEST(XmlReader, ProblemsAreWrittenOneALineWithTheirSeverity) {
    std::ostringstream out;
    reportProblems({{XmlSeverity::Warning, "unable to decode data"},
                    {XmlSeverity::Error, "two"},
                    {XmlSeverity::Fatal, "x.xml: cannot open the file"}},
                   out);
    // Each problem takes one line: "warning: ", "error: " or "fatal error: ", then its text.
    EXPECT_EQ(out.str(), "warning: unable to decode data\nerror: two\n"
                         "fatal error: x.xml: cannot open the file\n");
    EXPECT_EQ(severityLevel(XmlSeverity::Warning), 1);
    EXPECT_EQ(severityLevel(XmlSeverity::Error), 2);
}

TEST(XmlReader, ReadingWithReportingWritesTheProblemsOnStandardError) {
    TempFolder folder;
    testing::internal::CaptureStderr();
    auto document = readXmlReporting(folder.path() / "gone.xml", dropBlanks);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(document);
    // The file name is written in full, as the path was given.
    EXPECT_EQ(written, "fatal error: " + (folder.path() / "gone.xml").string() +
                           ": cannot open the file: No such file or directory\n");
}
