// The XML reader on text in memory, with and without the blanks between elements.
#include "FuzzFiles.hpp"
#include "xml/XmlReader.hpp"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    for (bool dropBlanks : {true, false}) {
        XmlRead const read =
            parseXml(fuzz::text(data, size), "fuzz.xml", XmlReadOptions{dropBlanks});
        std::ostringstream lines;
        reportProblems(read.problems, lines);
    }
    return 0;
}
