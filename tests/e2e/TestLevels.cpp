/*
 * Writes tile-map files and level lists as text for the end-to-end scenarios. A level's bricks go
 * into a 25 x 17 grid of 32-bit little-endian cells, which is base64-encoded into the layer data.
 * Tile properties mark tile 13 unbreakable and, when asked for, give tile 0 a width.
 */
#include "TestLevels.hpp"

#include <algorithm>
#include <cstdint>

namespace e2e {

namespace {

// These must agree with the width and height literals written into mapText.
constexpr int columns = 25;
constexpr int rows = 17;
constexpr int metalTile = 13;

// Standard base64. Each group of up to three bytes gives four characters, padded with '=': one
// leftover byte gives two digits and "==", and two leftover bytes give three digits and "=".
std::string base64(std::string const& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = 0;
        // The number of real bytes in this group. Missing bytes are shifted in as zero, and only n
        // + 1 digits are emitted.
        std::size_t const n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k)
            chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? digits[(chunk >> (18 - 6 * k)) & 0x3f] : '=';
    }
    return out;
}

// The layer's cells as little-endian 32-bit tile numbers (0 for none, else tile + 1).
std::string layerBytes(std::vector<PlacedBrick> const& bricks) {
    // 25 * 17 * 4 = 1700 zero bytes, which is every cell empty.
    std::string bytes(static_cast<std::size_t>(columns * rows * 4), '\0');
    for (auto const& brick : bricks) {
        // Cells run row by row, so row 8, column 12 starts at byte (8 * 25 + 12) * 4 = 848. Only
        // the low byte is written, which holds tile + 1 only while it is below 256.
        auto const at = static_cast<std::size_t>((brick.row * columns + brick.column) * 4);
        bytes[at] = static_cast<char>(brick.tile + 1);
    }
    return bytes;
}

// Tile ids here are local to the tileset. With firstgid 1, tile t appears in the layer as t + 1.
std::string tileProperty(int tile, std::string const& name, std::string const& value) {
    return "  <tile id=\"" + std::to_string(tile) + "\">\n   <properties>\n    <property name=\"" +
           name + "\" value=\"" + value + "\"/>\n   </properties>\n  </tile>\n";
}

} // namespace

TestLevel oneHitLevel() {
    // A tile-0 brick at the top-left, 25 tiles wide, so it spans the whole top row.
    return {"onehit.tmx", {{0, 0, 0}}, columns};
}

TestLevel cornerLevel() {
    return {"corner.tmx", {{0, columns - 1, 1}}};
}

TestLevel noBreakableLevel() {
    // Tile 13 is the one mapText always marks unbreakable.
    return {"nobreakable.tmx", {{3, 12, metalTile}}};
}

TestLevel soundLevel() {
    // A corner brick at row 0, column 24, plus bricks at rows 8, 10 and 12 of column 12.
    return {"sound.tmx", {{0, columns - 1, 1}, {8, 12, 2}, {10, 12, 3}, {12, 12, 4}}};
}

std::string mapText(TestLevel const& level) {
    std::string properties = tileProperty(metalTile, "unbreakable", "true");
    // The width property is written only when it differs from 1.
    if (level.firstTileWidth != 1)
        properties += tileProperty(0, "width", std::to_string(level.firstTileWidth));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.0\" orientation=\"orthogonal\" renderorder=\"right-down\" "
           "width=\"25\" height=\"17\" tilewidth=\"32\" tileheight=\"32\">\n"
           " <tileset firstgid=\"1\" name=\"sprites\" tilewidth=\"32\" tileheight=\"32\" "
           "spacing=\"8\">\n"
           "  <image source=\"../sprites.png\" width=\"512\" height=\"512\"/>\n" +
           properties +
           " </tileset>\n"
           " <layer name=\"bricks\" width=\"25\" height=\"17\">\n"
           "  <data encoding=\"base64\">" +
           base64(layerBytes(level.bricks)) +
           "</data>\n"
           " </layer>\n"
           "</map>\n";
}

// Lists the files in the given order, one level element each.
std::string levelListText(std::vector<std::string> const& files) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<levels>\n";
    for (auto const& file : files)
        text += "  <level file=\"" + file + "\"/>\n";
    return text + "</levels>\n";
}

} // namespace e2e
