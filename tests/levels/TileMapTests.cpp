/*
 * Tests the tile map code from single cells up to whole map files. peekTileId and pokeTileId read
 * and write one four-byte cell. readInteger, readTileId and MapNumber parse numbers, with
 * MapNumber failing only when value() is called. decodeTileIds turns layer text into a TileGrid
 * whose data errors wait until the grid is first used, tileImagePosition and the property lookups
 * work on a TileSet, and loadTileMap reads a file and any tile-set file its tileset element names.
 * Helpers build tiles, sheets and map text, and tileMapError turns a thrown TileMapError into its
 * message.
 */
#include "LayerText.hpp"
#include "levels/TileMap.hpp"
#include "support/TempFolder.hpp"
#include "xml/XmlReader.hpp"

#include <array>
#include <climits>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

// Builds a TileId with no flags unless given, so tile(4, true) is tile 4 flipped horizontally.
TileId tile(std::int32_t index, bool h = false, bool v = false, bool d = false) {
    return TileId{index, h, v, d};
}

// The whole text that every unknown encoding fails with, compared exactly.
std::string const unknownEncoding =
    "src\\TileMap:109:1-52: Non-exhaustive patterns in function decodeTileIds";

// What a call throws as a TileMapError, or "" when it throws nothing.
template <class F>
std::string tileMapError(F f) {
    // Only TileMapError is caught. Any other exception, such as std::out_of_range, leaves the
    // helper and fails the test.
    try {
        f();
    } catch (TileMapError const& e) {
        return e.what();
    }
    return "";
}

// Width and height are text so tests can pass numbers that do not parse. The labels width and
// height appear in the failure messages, and the encoding is always base64.
std::optional<TileGrid> decode(std::string_view width, std::string_view height,
                               std::string_view compression, std::string const& text) {
    return decodeTileIds("t.tmx", MapNumber{std::string(width), "width"},
                         MapNumber{std::string(height), "height"}, "base64", compression, text);
}

// A square-tiled sheet whose image height is 512; only the image width, tile size and spacing
// vary.
TileSet sheet(std::int32_t imageWidth, std::int32_t tileWidth, std::int32_t spacing,
              std::vector<TileProperties> tiles = {}) {
    return TileSet{"sprites.png",
                   {mapNumber(imageWidth), mapNumber(512)},
                   {mapNumber(tileWidth), mapNumber(tileWidth)},
                   mapNumber(spacing),
                   std::move(tiles)};
}

} // namespace

// --- cells ---------------------------------------------------------------------------------

TEST(TileCells, DecodeTheIndexAndTheThreeFlags) {
    struct Row {
        std::array<std::uint8_t, 4> bytes;
        TileId id;
    };
    // Each row is a cell's four bytes, lowest first. Bits 31, 30 and 29 are the horizontal,
    // vertical and diagonal flags, and the low 29 bits hold the index plus one. So 06 00 00 A0 is
    // 0xA0000006, which is tile 5 flipped horizontally and diagonally, and a zero index part is
    // the empty tile -1.
    std::vector<Row> const rows{
        {{0x06, 0x00, 0x00, 0xA0}, tile(5, true, false, true)},
        {{0x00, 0x00, 0x00, 0x00}, tile(-1)},
        {{0x00, 0x00, 0x00, 0x80}, tile(-1, true)},
        {{0x00, 0x00, 0x00, 0x40}, tile(-1, false, true)},
        {{0xFF, 0xFF, 0xFF, 0x1F}, tile((1 << 29) - 2)},
        {{0x01, 0x02, 0x00, 0x00}, tile(0x200)},
        {{0x0E, 0x00, 0x00, 0xE0}, tile(13, true, true, true)},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.bytes));
        EXPECT_EQ(peekTileId(CellBytes(row.bytes)), row.id);
        // Writing the decoded value back gives the same bytes, unless flags hid an empty cell.
        std::array<std::uint8_t, 4> written{};
        pokeTileId(MutableCellBytes(written), row.id);
        EXPECT_EQ(peekTileId(CellBytes(written)), row.id);
        if (row.id.tileIndex >= 0) {
            EXPECT_EQ(written, row.bytes);
        }
    }
}

TEST(TileCells, WritingTouchesExactlyTheCellsFourBytes) {
    std::array<std::uint8_t, 12> memory;
    memory.fill(0xAA);
    // The cell is bytes 4 to 7; the 0xAA bytes on both sides show the write stays inside it.
    pokeTileId(MutableCellBytes(memory.data() + 4, 4), tile(5, true, false, true));
    EXPECT_EQ(memory, (std::array<std::uint8_t, 12>{0xAA, 0xAA, 0xAA, 0xAA, 0x06, 0x00, 0x00, 0xA0,
                                                    0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(TileCells, AnIndexACellCannotHoldIsRefusedAndTheCellKept) {
    // A cell stores the index plus one in 29 bits, so (1 << 29) - 2 is the largest index and -1
    // the smallest. (1 << 29) - 1 would need a 30th bit.
    for (std::int32_t index : {INT_MAX, (1 << 29) - 1, -2, INT_MIN}) {
        SCOPED_TRACE(index);
        std::array<std::uint8_t, 4> cell{1, 2, 3, 4};
        EXPECT_THAT(tileMapError([&] { pokeTileId(MutableCellBytes(cell), tile(index)); }),
                    HasSubstr("does not fit in a cell"));
        // The refusal comes before any byte is written.
        EXPECT_EQ(cell, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    }
    std::array<std::uint8_t, 4> cell{};
    pokeTileId(MutableCellBytes(cell), tile((1 << 29) - 2));
    // The largest index sets all 29 index bits and no flag.
    EXPECT_EQ(cell, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x1F}));
}

// --- numbers -------------------------------------------------------------------------------

TEST(TileNumbers, TheIntegerSyntax) {
    struct Row {
        char const* text;
        std::optional<std::int32_t> value;
    };
    // The rows trace these rules. Blanks around the number and nested parentheses are allowed, and
    // a minus may precede the digits with blanks between. 0x and 0o prefixes in either case give
    // hex and octal, while a plus sign, fractions, exponents and 0b are refused. Values wrap
    // modulo 2^32, so 4294967295 reads as -1 and 2147483648 as INT_MIN.
    std::vector<Row> const rows{
        {"7", 7},
        {"  7 \t\n", 7},
        {"(7)", 7},
        {"(( 7 ) )", 7},
        {"-1", -1},
        {"- 5", -5},
        {"(-5)", -5},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0o17", 15},
        {"0O17", 15},
        {"-0x10", -16},
        {"4294967295", -1},
        {"4294967296", 0},
        {"2147483648", INT_MIN},
        {"\u00A07\u3000", 7},
        {"7a", std::nullopt},
        {"+7", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x", std::nullopt},
        {"0o8", std::nullopt},
        {"0b1", std::nullopt},
        {"(7", std::nullopt},
        {"7)", std::nullopt},
        {"()", std::nullopt},
        {"-(7)", std::nullopt},
        {"- -7", std::nullopt},
        {"--7", std::nullopt},
        {"7 7", std::nullopt},
        {"(7)(8)", std::nullopt},
        {"\xE2\x80\xA8"
         "7",
         std::nullopt}, // a line separator is not a blank
        {"\xC0\xA0"
         "7",
         std::nullopt}, // nor is an overlong form of a blank
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(readInteger(row.text), row.value);
    }
}

TEST(TileNumbers, ATileIdTextIsTheIndexItselfWithNoFlags) {
    // readTileId uses the same syntax and sets no flag.
    EXPECT_EQ(readTileId(" 7 "), tile(7));
    EXPECT_EQ(readTileId("(7)"), tile(7));
    EXPECT_EQ(readTileId("-1"), tile(-1));
    EXPECT_EQ(readTileId("7a"), std::nullopt);
    EXPECT_EQ(readTileId("+7"), std::nullopt);
    EXPECT_EQ(readTileId(""), std::nullopt);
}

TEST(TileNumbers, AMapNumberFailsWhereItIsUsedNamingItsOrigin) {
    MapNumber bad{"wide", "level.tmx: \"width\" of <image>"};
    // The failure names the origin given with the text, then the text itself.
    EXPECT_EQ(tileMapError([&] { (void)bad.value(); }),
              "level.tmx: \"width\" of <image>: \"wide\" is not an integer");
    // value() accepts the full integer syntax: " (0x20) " is 32.
    EXPECT_EQ(MapNumber({" (0x20) ", "x"}).value(), 32);
    EXPECT_EQ(mapNumber(-3).value(), -3);
}

// --- layer text ----------------------------------------------------------------------------

TEST(TileLayers, DecodeToAGridOverTheCells) {
    // Six cells of a 3 x 2 layer, then one cell too many, which is ignored.
    std::vector<std::uint32_t> const words{1, 2, 3, 0x80000005, 0, 7, 99};
    // The words are index plus one: 0x80000005 is tile 4 flipped horizontally, and 0 is the empty
    // tile -1.
    auto six = cellWords({words.begin(), words.begin() + 6});
    auto seven = cellWords(words);
    struct Row {
        char const* name;
        char const* compression;
        std::string text;
    };
    std::vector<Row> const rows{
        {"plain", "", base64(six)},
        {"one cell too many", "", base64(seven)},
        {"zlib", "zlib", base64(zlibCompressed(six))},
        {"zlib, too many", "zlib", base64(zlibCompressed(seven))},
        {"unknown compression is plain", "gzip", base64(six)},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A layer 3 wide and 2 high needs 6 cells of 4 bytes, 24 in all. The seventh word in the
        // longer texts is dropped, and an unrecognised compression such as gzip reads the bytes as
        // they are.
        auto grid = decode("3", "2", row.compression, row.text);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->rows(), 2);
        EXPECT_EQ(grid->columns(), 3);
        EXPECT_EQ(grid->cells().size(), 24u);
        // Cells run row by row: (row, column) is cell row * 3 + column, so (1, 0) is the fourth
        // word.
        EXPECT_EQ(grid->tileAt(0, 0), tile(0));
        EXPECT_EQ(grid->tileAt(0, 2), tile(2));
        EXPECT_EQ(grid->tileAt(1, 0), tile(4, true));
        EXPECT_EQ(grid->tileAt(1, 1), tile(-1));
        EXPECT_EQ(grid->tileAt(1, 2), tile(6));
        // Cell (1, 0) is bytes 12 to 15.
        EXPECT_EQ(peekTileId(CellBytes(grid->cells().subspan(12, 4))), tile(4, true));
    }
}

TEST(TileLayers, Base64Rules) {
    struct Row {
        char const* text;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    using Bytes = std::vector<std::uint8_t>;
    // A strict reader: groups of four characters from the standard alphabet, padding required on a
    // short last group, and no blank or line break inside. Text after a padded group is ignored.
    std::vector<Row> const rows{
        {"AQIDBA==", Bytes{1, 2, 3, 4}},
        {"AQIDBAU=", Bytes{1, 2, 3, 4, 5}},
        {"AQIDBAUG", Bytes{1, 2, 3, 4, 5, 6}},
        {"AQIDBA==ignored!!", Bytes{1, 2, 3, 4}},
        {"AQID\nBA==", std::nullopt}, // a line break inside the text
        {"AQID BA==", std::nullopt},
        {"AQIDBA", std::nullopt}, // a short last group without padding
        {"AQIDB===", std::nullopt},
        {"AQ=DBA==", std::nullopt},
        {"A-_DBA==", std::nullopt}, // the URL alphabet is not base64 here
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        // A layer 1 wide and 1 high: only whether it decodes, and to what, matters here.
        auto grid = decode("1", "1", "", row.text);
        ASSERT_EQ(grid.has_value(), row.bytes.has_value());
        // Only the first cell, the four bytes a 1 x 1 layer needs, is compared.
        if (grid) {
            EXPECT_EQ(peekTileId(CellBytes(grid->cells().first<4>())),
                      peekTileId(CellBytes(row.bytes->data(), 4)));
        }
    }
}

TEST(TileLayers, AnEncodingOtherThanBase64FailsAtOnce) {
    // The encoding is compared exactly, so case and a trailing blank matter. This failure is
    // thrown by decodeTileIds itself, unlike the data failures in the next test.
    for (char const* encoding : {"csv", "", "Base64", "base64 "}) {
        SCOPED_TRACE(encoding);
        EXPECT_EQ(tileMapError([&] {
                      (void)decodeTileIds("t.tmx", mapNumber(1), mapNumber(1), encoding, "",
                                          "AA==");
                  }),
                  unknownEncoding);
    }
}

TEST(TileLayers, BrokenDataFailsWhenTheGridIsUsedNeverReadingPastIt) {
    auto six = cellWords({1, 2, 3, 4, 5, 6});
    std::string zlibText = base64(zlibCompressed(six));
    auto corrupt = zlibCompressed(six);
    // Flipping a byte in the middle damages the compressed data, and dropping six bytes cuts past
    // zlib's four-byte checksum into the data.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    auto truncated = zlibCompressed(six);
    truncated.resize(truncated.size() - 6);
    // A stream far longer than a 1 x 1 layer's cells, broken only near its end.
    std::vector<std::uint32_t> many(50000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint32_t>(i * 2654435761u);
    auto longTruncated = zlibCompressed(cellWords(many));
    auto longChecksum = longTruncated;
    // The last byte belongs to zlib's checksum, so only the data check fails.
    longChecksum.back() ^= 0xFF;
    longTruncated.resize(longTruncated.size() - 6);
    struct Row {
        char const* name;
        char const* width;
        char const* height;
        char const* compression;
        std::string text;
        char const* message;
    };
    // Each message is an expected piece. The wrapping row reads 0x80000000 as INT_MIN, as
    // readInteger does for 2^31, so it fails as negative. 65536 x 65536 is 2^32 cells and is
    // refused as too large.
    std::vector<Row> const rows{
        {"short data", "3", "3", "", base64(six), "holds 24 bytes, but its 3 x 3 cells need 36"},
        {"short inflated", "4", "2", "zlib", zlibText, "holds 24 bytes"},
        {"empty data", "1", "1", "", "", "holds 0 bytes"},
        {"negative", "-3", "2", "", base64(six), "is negative"},
        {"huge", "65536", "65536", "", base64(six), "too large"},
        {"wrapping", "0x80000000", "2", "", base64(six), "is negative"},
        {"bad width", "three", "2", "", base64(six), "width: \"three\" is not an integer"},
        {"bad height", "3", "", "", base64(six), "height: \"\" is not an integer"},
        {"corrupt zlib", "3", "2", "zlib", base64(corrupt), "t.tmx: "},
        {"truncated zlib", "3", "2", "zlib", base64(truncated), "ends inside its zlib stream"},
        {"not zlib", "3", "2", "zlib", base64(six), "not a valid zlib stream"},
        {"truncated past the cells", "1", "1", "zlib", base64(longTruncated),
         "ends inside its zlib stream"},
        {"checksum broken past the cells", "1", "1", "zlib", base64(longChecksum),
         "not a valid zlib stream (incorrect data check)"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto grid = decode(row.width, row.height, row.compression, row.text);
        ASSERT_TRUE(grid); // the failure waits for the first use
        // rows() and cells() both raise the stored failure, so whichever accessor is used first
        // reports it.
        EXPECT_THAT(tileMapError([&] { (void)grid->rows(); }), HasSubstr(row.message));
        EXPECT_THAT(tileMapError([&] { (void)grid->cells(); }), HasSubstr(row.message));
    }
}

TEST(TileLayers, InflatedDataIsCapped) {
    // 64 MiB plus 4096 bytes of zeros compress to a small stream, so only the inflated size can
    // trip the cap.
    std::vector<std::uint8_t> zeros((64u << 20) + 4096, 0);
    auto grid = decode("1", "1", "zlib", base64(zlibCompressed(zeros)));
    ASSERT_TRUE(grid);
    EXPECT_THAT(tileMapError([&] { (void)grid->rows(); }), HasSubstr("inflates to more than"));
}

TEST(TileLayers, CellsOutsideTheGridAreRefused) {
    // makeTileGrid takes rows, then columns, then the cells row by row, so (1, 2) is the sixth
    // tile.
    TileGrid grid = makeTileGrid(2, 3, {tile(0), tile(1), tile(2), tile(3), tile(4), tile(5)});
    EXPECT_EQ(grid.tileAt(1, 2), tile(5));
    for (auto [row, column] : std::vector<IntPair>{{2, 0}, {0, 3}, {-1, 0}, {0, -1}}) {
        SCOPED_TRACE(testing::PrintToString(IntPair{row, column}));
        // Rows and columns are checked at both ends, each with std::out_of_range.
        EXPECT_THROW((void)grid.tileAt(row, column), std::out_of_range);
    }
    TileGrid empty;
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.columns(), 0);
    EXPECT_TRUE(empty.cells().empty());
    // One tile for a 2 x 2 grid is refused with std::invalid_argument.
    EXPECT_THROW(makeTileGrid(2, 2, {tile(0)}), std::invalid_argument);
}

// --- tile sets -----------------------------------------------------------------------------

TEST(TileSets, ImagePositions) {
    struct Row {
        std::int32_t imageWidth, tileWidth, spacing, index;
        IntPair position;
    };
    // The pitch is tile width plus spacing, and the position is pitch times (index % columns,
    // index / columns). In the first row, 338 over a pitch of 34 gives 10 columns, so tile 13 is
    // column 3, row 1: (102, 34). Division truncates toward zero, so index -1 lands at column -1:
    // (-32, 0).
    std::vector<Row> const rows{
        {338, 32, 2, 13, {102, 34}}, // 338 / 34 is 9.94: 10 columns
        {340, 32, 2, 10, {0, 34}},   // exactly 10 columns
        {512, 32, 0, 17, {32, 32}},
        {512, 32, 0, -1, {-32, 0}},
        {512, 32, 8, 69, {160, 200}}, // the ball on the game's sprite sheet
        {512, 32, 8, 78, {0, 240}},
        {512, 32, 8, 12, {480, 0}},                             // 12.8 columns round up to 13
        {INT_MAX, 4096, 4096, INT_MAX, {2147475456, 67100672}}, // the largest sizes stay exact
    };
    // In the last row the pitch is 8192, giving 262144 columns, so index INT_MAX is column 262143,
    // row 8191: (2147475456, 67100672), both within int.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.index);
        auto set = sheet(row.imageWidth, row.tileWidth, row.spacing);
        EXPECT_EQ(tileImagePosition(set, row.index), row.position);
        // A TileId gives the same position whatever its flags.
        EXPECT_EQ(tileImagePosition(set, tile(row.index, true)), row.position);
    }
}

TEST(TileSets, AnImageWithoutColumnsIsRefused) {
    // An image width of zero or less leaves no columns.
    EXPECT_THAT(tileMapError([] { (void)tileImagePosition(sheet(0, 32, 8), 3); }),
                HasSubstr("no columns"));
    EXPECT_THAT(tileMapError([] { (void)tileImagePosition(sheet(-80, 40, 0), 3); }),
                HasSubstr("no columns"));
    // With 13 columns of 40 pixels, index INT_MAX falls in row 165191049, whose y of about 6.6
    // billion does not fit an int.
    EXPECT_THAT(tileMapError([] { (void)tileImagePosition(sheet(512, 40, 0), INT_MAX); }),
                HasSubstr("beyond"));
    TileSet unreadable = sheet(512, 32, 8);
    unreadable.tileSpacing = MapNumber{"eight", "spacing"};
    // A spacing that does not parse fails with its MapNumber message only here, where it is used.
    EXPECT_THAT(tileMapError([&] { (void)tileImagePosition(unreadable, 3); }),
                HasSubstr("\"eight\" is not an integer"));
}

TEST(TileSets, SizesOutsideWhatAnImageHoldsAreRefusedNamingTheTile) {
    struct Row {
        char const* name;
        TileSet set;
        char const* message;
    };
    TileSet tallTiles = sheet(512, 32, 0);
    tallTiles.tileSize.second = MapNumber{"0x7fffffff", "t.tsx: \"tileheight\" of <tileset>"};
    // Size checks come before the column count: a negative tile width on a negative image width
    // reports the tile width, not "no columns". Tile sizes must lie in 1 to 4096 and spacing in 0
    // to 4096, and the message names the tile and the number's origin.
    std::vector<Row> const rows{
        {"negative tile width", sheet(-80, -40, 0), "tile 7: -40 pixels lies outside 1 to 4096"},
        {"no tile width", sheet(512, 0, 8), "tile 7: 0 pixels lies outside 1 to 4096"},
        {"negative spacing", sheet(512, 8, -8), "tile 7: -8 pixels lies outside 0 to 4096"},
        {"huge spacing", sheet(512, 32, INT_MAX), "outside 0 to 4096"},
        {"huge tile width", sheet(INT_MAX, 4097, 0), "outside 1 to 4096"},
        {"huge tile height", tallTiles,
         "tile 7: t.tsx: \"tileheight\" of <tileset>: 2147483647 pixels lies outside"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THAT(tileMapError([&] { (void)tileImagePosition(row.set, 7); }),
                    HasSubstr(row.message));
    }
}

TEST(TileSets, PropertiesComeFromTheFirstEntryAndTheFirstName) {
    // Lookup takes the first entry whose id matches and, inside it, the first property of the
    // name. The second entry for tile 15 is not used, so unbreakable is not found.
    auto set = sheet(512, 32, 8,
                     {{mapNumber(15), {{"hitGoesTo", "16"}, {"width", "(2)"}, {"width", "3"}}},
                      {mapNumber(15), {{"unbreakable", ""}}},
                      {mapNumber(4), {{"width", "two"}, {"hidden", "false"}}},
                      {MapNumber{"x", "id"}, {{"phantom", ""}}}});
    EXPECT_EQ(tileProperty<std::string>(set, tile(15), "hitGoesTo"), "16");
    // tileProperty converts the text: "(2)" reads as 2, and as a TileId "16" gives tile 16.
    EXPECT_EQ(tileProperty<std::int32_t>(set, tile(15), "width"), 2);
    EXPECT_EQ(tileProperty<TileId>(set, tile(15), "hitGoesTo"), tile(16));
    EXPECT_EQ(tileProperty<std::string>(set, tile(15), "unbreakable"), std::nullopt);
    EXPECT_EQ(tileProperty<std::string>(set, tile(4), "hidden"), "false");
    // Names are compared case-sensitively.
    EXPECT_EQ(tileProperty<std::string>(set, tile(4), "Hidden"), std::nullopt);
    EXPECT_THAT(tileMapError([&] { (void)tileProperty<std::int32_t>(set, tile(4), "width"); }),
                HasSubstr("\"two\" is not an integer"));
    // Only the first matching entry's three properties are returned, including both width entries.
    EXPECT_EQ(propertiesOfTile(set, 15).size(), 3u);
    // The entry with the unreadable id lies after every match above and is never converted;
    // a lookup that reaches it fails.
    EXPECT_THAT(tileMapError([&] { (void)propertiesOfTile(set, 7); }),
                HasSubstr("\"x\" is not an integer"));
}

// --- map files -----------------------------------------------------------------------------

namespace {

// A folder of map files, and what loading one writes on standard error.
class MapFiles : public testing::Test {
protected:
    TempFolder folder;
    // What standard error received during the last load.
    std::string errors;

    // Layer text of a 2 x 1 layer holding tiles `first` and `second`.
    static std::string layerText(std::uint32_t first, std::uint32_t second) {
        // Words are index plus one, so layerText(1, 2) holds tiles 1 and 2, zlib-compressed and in
        // base64.
        return base64(zlibCompressed(cellWords({first + 1, second + 1})));
    }

    // A 2 x 1 layer that is always marked zlib-compressed; only the encoding can be changed.
    static std::string layer(std::string const& text, std::string const& encoding = "base64") {
        return "<layer name=\"bricks\" width=\"2\" height=\"1\"><data encoding=\"" + encoding +
               "\" compression=\"zlib\">" + text + "</data></layer>";
    }

    static std::string image(std::string const& source = "../sprites.png") {
        return "<image source=\"" + source + "\" width=\"512\" height=\"512\"/>";
    }

    static std::string tileset(std::string const& inside, std::string const& attributes = "") {
        return "<tileset firstgid=\"1\" name=\"s\" tilewidth=\"32\" tileheight=\"32\" "
               "spacing=\"8\"" +
               attributes + ">" + inside + "</tileset>";
    }

    // root lets a test give the document another root element name; the map is 2 x 1, like the
    // layer.
    static std::string map(std::string const& inside, std::string const& root = "map") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
               " version=\"1.0\" width=\"2\" height=\"1\">\n" + inside + "\n</" + root + ">\n";
    }

    TileMap load(std::string const& name) {
        testing::internal::CaptureStderr();
        // The capture is closed on both paths, and a failure is rethrown after errors is set, so a
        // failing load still records what it printed.
        try {
            TileMap loaded = loadTileMap((folder.path() / name).string());
            errors = testing::internal::GetCapturedStderr();
            return loaded;
        } catch (...) {
            errors = testing::internal::GetCapturedStderr();
            throw;
        }
    }

    // The message of the TileMapError the load throws, or empty when the file loads.
    std::string loadError(std::string const& name) {
        return tileMapError([&] { (void)load(name); });
    }

    std::string path(std::string const& name) const { return (folder.path() / name).string(); }
};

} // namespace

TEST_F(MapFiles, ReadsTheTileSetPropertiesAndLayer) {
    folder.write("level.tmx", map(tileset(image() + R"(
        <tile id="15"><properties><property name="hitGoesTo" value="16"/>
                                  <property name="a" value="1"/></properties>
                      <properties><property name="b"/><property name="c" value="&lt;3"/>
                      </properties></tile>
        <tile id="16"><properties><property name="phantom" value=""/></properties></tile>)") +
                                      layer("\n   " + layerText(15, 3) + "\n  "),
                                  "world"));
    // The root element here is world, and the layer text has blank lines around it; both load.
    TileMap loaded = load("level.tmx");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(loaded.mapSize.first.value(), 2);
    EXPECT_EQ(loaded.mapSize.second.value(), 1);
    TileSet const& set = loaded.tileSet;
    EXPECT_EQ(set.imageSource, "../sprites.png");
    EXPECT_EQ(set.imageSize.first.value(), 512);
    EXPECT_EQ(set.tileSize.second.value(), 32);
    EXPECT_EQ(set.tileSpacing.value(), 8);
    ASSERT_EQ(set.tileProperties.size(), 2u);
    EXPECT_EQ(set.tileProperties[0].tileId.value(), 15);
    // The two properties blocks of tile 15 are joined in order, b without a value reads as empty,
    // and &lt;3 is decoded.
    EXPECT_EQ(set.tileProperties[0].properties,
              (std::vector<TileProperty>{{"hitGoesTo", "16"}, {"a", "1"}, {"b", ""}, {"c", "<3"}}));
    EXPECT_EQ(loaded.tiles.rows(), 1);
    EXPECT_EQ(loaded.tiles.columns(), 2);
    EXPECT_EQ(loaded.tiles.tileAt(0, 0), tile(15));
    EXPECT_EQ(loaded.tiles.tileAt(0, 1), tile(3));
}

TEST_F(MapFiles, TheFirstImageAndTheFirstLayerMakeTheMap) {
    folder.write("two.tmx", map(tileset(image("first.png") + image("second.png")) +
                                layer(layerText(1, 2)) + layer(layerText(7, 8))));
    TileMap loaded = load("two.tmx");
    // Only the first image and the first layer are used, so the second layer's tiles 7 and 8 never
    // appear.
    EXPECT_EQ(loaded.tileSet.imageSource, "first.png");
    EXPECT_EQ(loaded.tiles.tileAt(0, 1), tile(2));
}

TEST_F(MapFiles, AnyLayerWithAnUnknownEncodingFailsTheLoad) {
    folder.write("csv.tmx", map(tileset(image()) + layer(layerText(1, 2)) + layer("1,2", "csv")));
    // The csv layer is the second, unused one, yet the whole load fails.
    EXPECT_EQ(loadError("csv.tmx"), unknownEncoding);
    // A data element without an encoding fails the same way.
    folder.write("none.tmx",
                 map(tileset(image()) + "<layer width=\"2\" height=\"1\"><data>AQAAAA==</data>"
                                        "</layer>"));
    EXPECT_EQ(loadError("none.tmx"), unknownEncoding);
}

TEST_F(MapFiles, LayerTextThatIsNotBase64) {
    // In a layer that is not used: a warning, and the map loads.
    folder.write("second.tmx", map(tileset(image()) + layer(layerText(1, 2)) + layer("AQ\nID")));
    TileMap loaded = load("second.tmx");
    // Bad text in an unused layer is only warned about, once, and the first layer gives the tiles.
    EXPECT_EQ(errors, "warning: " + path("second.tmx") + ": unable to decode data\n");
    EXPECT_EQ(loaded.tiles.tileAt(0, 0), tile(1));
    // In the layer used: the warning, then the load fails rather than giving an empty level.
    folder.write("first.tmx", map(tileset(image()) + layer("AQ\nID")));
    // Bad text in the layer used gives a TileMapError naming the file, after the same warning.
    EXPECT_EQ(loadError("first.tmx"), path("first.tmx") + ": the layer's data is not valid base64");
    EXPECT_EQ(errors, "warning: " + path("first.tmx") + ": unable to decode data\n");
}

TEST_F(MapFiles, FilesThatHoldNoMapFailNamingTheFile) {
    struct Row {
        char const* name;
        std::string content; // nothing written when empty
        char const* problem; // a piece of the reader's line, or "" for none
    };
    // A missing file and malformed XML print a reader line. A map without a layer, image or
    // tileset, or a layer whose data holds tile elements instead of text, fails with nothing
    // printed. Each message starts with the map's path.
    std::vector<Row> const rows{
        {"missing.tmx", "", "cannot open the file"},
        {"malformed.tmx", "<map><tileset>", "malformed.tmx:1:"},
        {"no-layer.tmx", map(tileset(image())), ""},
        {"no-image.tmx", map(tileset("") + layer(layerText(1, 2))), ""},
        {"no-tileset.tmx", map(layer(layerText(1, 2))), ""},
        {"empty-data.tmx",
         map(tileset(image()) + "<layer width=\"2\" height=\"1\"><data encoding=\"base64\">"
                                "<tile gid=\"1\"/></data></layer>"),
         ""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaving content empty keeps missing.tmx absent.
        if (!row.content.empty())
            folder.write(row.name, row.content);
        EXPECT_THAT(loadError(row.name), HasSubstr(path(row.name) + ": "));
        if (*row.problem == 0)
            EXPECT_EQ(errors, "");
        else
            EXPECT_THAT(errors, HasSubstr(row.problem));
    }
}

TEST_F(MapFiles, WrongNumbersLoadAndFailWhereUsed) {
    folder.write("numbers.tmx",
                 map(R"(<tileset spacing="8" tileheight="32"><image source="s.png" width="wide"/>
                          <tile id="oops"/></tileset>)" +
                     layer(layerText(1, 2))));
    // A missing tilewidth and a bad image width still load. Each number fails later, on value(),
    // with a message naming the file, attribute and element.
    TileMap loaded = load("numbers.tmx");
    EXPECT_EQ(loaded.tiles.tileAt(0, 1), tile(2));
    std::string file = path("numbers.tmx");
    EXPECT_EQ(tileMapError([&] { (void)loaded.tileSet.tileSize.first.value(); }),
              file + ": \"tilewidth\" of <tileset>: \"\" is not an integer");
    EXPECT_EQ(tileMapError([&] { (void)loaded.tileSet.imageSize.first.value(); }),
              file + ": \"width\" of <image>: \"wide\" is not an integer");
    // The tile id oops fails at the first property lookup that reaches it.
    EXPECT_THAT(tileMapError([&] { (void)propertiesOfTile(loaded.tileSet, 1); }),
                HasSubstr("\"id\" of <tile>: \"oops\""));
}

TEST_F(MapFiles, ASeparateTileSetFileIsReadByItsSource) {
    folder.write("sets/blocks.tsx",
                 tileset(image("blocks.png") + "<tile id=\"3\"><properties><property "
                                               "name=\"hidden\" value=\"\"/></properties></tile>"));
    // With a source, the tile-set file replaces the element's content, so own.png is not used. The
    // path is resolved against the map's folder.
    folder.write("maps/level.tmx", map(tileset(image("own.png"), " source=\"../sets/blocks.tsx\"") +
                                       layer(layerText(3, 4))));
    TileMap loaded = load("maps/level.tmx");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(loaded.tileSet.imageSource, "blocks.png");
    EXPECT_EQ(tileProperty<std::string>(loaded.tileSet, tile(3), "hidden"), "");

    // Sources inside a tile-set file are resolved against the map, not against that file.
    folder.write("maps/inner.tsx", tileset(image("inner.png")));
    folder.write("sets/outer.tsx", tileset(image("outer.png"), " source=\"inner.tsx\""));
    // outer.tsx names inner.tsx, which is found in maps/ beside the map and not in sets/.
    folder.write("maps/nested.tmx",
                 map(tileset("", " source=\"../sets/outer.tsx\"") + layer(layerText(3, 4))));
    EXPECT_EQ(load("maps/nested.tmx").tileSet.imageSource, "inner.png");
}

TEST_F(MapFiles, ASourceIsAUriReference) {
    folder.write("my sets/blocks.tsx", tileset(image("blocks.png")));
    std::string absolute = (folder.path() / "my sets" / "blocks.tsx").string();
    struct Row {
        char const* name;
        std::string source;
    };
    // Each row resolves to the same file: %20 is unescaped, a fragment dropped and dot segments
    // removed. A plain absolute path, or a file address with an empty or localhost host, is read
    // as well.
    std::vector<Row> const rows{
        {"escaped blank", "my%20sets/blocks.tsx"},
        {"fragment", "my%20sets/blocks.tsx#first"},
        {"dot segments", "./other/../my%20sets/blocks.tsx"},
        {"absolute path", absolute},
        {"file address", "file://" + absolute},
        {"file address on this host", "file://localhost" + absolute},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        folder.write("level.tmx", map(tileset(image("own.png"), " source=\"" + row.source + "\"") +
                                      layer(layerText(1, 2))));
        EXPECT_EQ(load("level.tmx").tileSet.imageSource, "blocks.png");
        EXPECT_EQ(errors, "");
    }
}

TEST_F(MapFiles, AnUnusableSourceFallsBackToTheElementsOwnContent) {
    struct Row {
        char const* name;
        std::string source;
        char const* problem; // a piece of the line written, or "" for none
    };
    // Each unusable source makes the element's own image, own.png, the one used, and some rows
    // also print the listed line. A root with another name and an empty source fall back silently.
    std::vector<Row> const rows{
        {"missing file", "gone.tsx", "gone.tsx: cannot open the file"},
        {"root of another name", "other.xml", ""},
        {"remote", "http://example.invalid/blocks.tsx", "is not read: it is not a local file"},
        {"another host", "//example.invalid/blocks.tsx", "is not read: it names another host"},
        {"itself", "a.tsx", "leads back to a document being read"},
        {"the map itself", "level.tmx", "leads back to a document being read"},
        {"empty", "", ""},
    };
    folder.write("other.xml", "<sets>" + tileset(image("other.png")) + "</sets>");
    // A tile-set file that names itself: its own image is used, once.
    folder.write("a.tsx", tileset(image("a.png"), " source=\"a.tsx\""));
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The itself row replaces the map, so its tileset has no image of its own and names a.tsx,
        // which names itself; a.tsx is then read once and its image used.
        bool viaFile = std::string_view(row.name) == "itself";
        folder.write("level.tmx", map(tileset(image("own.png"), " source=\"" + row.source + "\"") +
                                      layer(layerText(1, 2))));
        if (viaFile)
            folder.write("level.tmx",
                         map(tileset("", " source=\"a.tsx\"") + layer(layerText(1, 2))));
        TileMap loaded = load("level.tmx");
        EXPECT_EQ(loaded.tileSet.imageSource, viaFile ? "a.png" : "own.png");
        if (*row.problem == 0)
            EXPECT_EQ(errors, "");
        else
            EXPECT_THAT(errors, HasSubstr(row.problem));
    }
}

TEST_F(MapFiles, ReferencesToWhatIsNotASmallFileAreRefused) {
    // xmlFileLimit + 1 bytes is one byte over the limit.
    std::filesystem::resize_file(folder.write("huge.tsx", ""), xmlFileLimit + 1);
    struct Row {
        char const* name;
        std::string source;
        char const* problem;
    };
    std::vector<Row> const rows{
        {"a device", "/dev/zero", "/dev/zero: cannot read it as a document: it is not a regular"},
        {"a huge file", "huge.tsx", "huge.tsx: the file is larger than 4194304 bytes"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        folder.write("level.tmx", map(tileset(image("own.png"), " source=\"" + row.source + "\"") +
                                      layer(layerText(1, 2))));
        // Neither a device nor an oversized file is read as a tile set: own.png is used and the
        // refusal is printed.
        EXPECT_EQ(load("level.tmx").tileSet.imageSource, "own.png");
        EXPECT_THAT(errors, HasSubstr(row.problem));
    }
    // A device named as the map itself fails the load.
    EXPECT_THAT(loadError("/dev/zero"), HasSubstr("/dev/zero: cannot be read as a tile map"));
}

TEST_F(MapFiles, EachLayerTextAndEachTileSetFileIsReadOnce) {
    // Many images and layers: the map is still the first image with the first layer, and a
    // layer text that is not base64 is decoded, and warned about, once and not once per image.
    std::string images;
    for (int i = 0; i < 50; ++i)
        images += image("image" + std::to_string(i) + ".png");
    std::string layers = layer(layerText(1, 2));
    // Loop step 7, the ninth layer overall, holds text that is not base64.
    for (int i = 0; i < 50; ++i)
        layers += layer(i == 7 ? "AQ\nID" : layerText(3, 4));
    // Two tileset elements with 50 images each; image0.png of the first is the one used.
    folder.write("many.tmx", map(tileset(images) + tileset(images) + layers));
    TileMap loaded = load("many.tmx");
    EXPECT_EQ(loaded.tileSet.imageSource, "image0.png");
    EXPECT_EQ(loaded.tiles.tileAt(0, 1), tile(2));
    EXPECT_EQ(errors, "warning: " + path("many.tmx") + ": unable to decode data\n");

    // Tile-set elements that all name one missing file: it is looked for once.
    std::string sets;
    for (int i = 0; i < 20; ++i)
        sets += tileset("", " source=\"gone.tsx\"");
    folder.write("gone.tmx", map(sets + tileset(image("own.png")) + layer(layerText(1, 2))));
    EXPECT_EQ(load("gone.tmx").tileSet.imageSource, "own.png");
    // Twenty references to gone.tsx print a single line, and the inline own.png set then supplies
    // the image.
    EXPECT_EQ(errors, "fatal error: " + path("gone.tsx") +
                          ": cannot open the file: No such file or directory\n");
}

TEST_F(MapFiles, AMapWhoseRootIsATileSetDoesNotReadItselfForever) {
    // The root is named tileset and holds a tileset element, yet loading still ends with odd.png.
    folder.write("odd.tmx", map(tileset(image("odd.png")) + layer(layerText(1, 2)), "tileset"));
    EXPECT_EQ(load("odd.tmx").tileSet.imageSource, "odd.png");
}

TEST_F(MapFiles, ARelativePathIsTakenFromTheWorkingDirectory) {
    folder.write("level.tmx", map(tileset(image()) + layer(layerText(1, 2))));
    WorkingFolder inFolder(folder.path());
    // A bare file name is opened relative to the working directory set by WorkingFolder.
    EXPECT_EQ(loadTileMap("level.tmx").tiles.tileAt(0, 0), tile(1));
}
