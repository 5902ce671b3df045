#pragma once

#include "core/Config.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Tile maps: a tile set (a sprite image cut into equal tiles, with named properties per tile)
// and a layer of cells, each naming a tile with three flip flags, read from the map files of the
// levels.

// Every failure of a tile map: a file that cannot be read into a map, a number that does not
// convert, layer data that does not hold the layer's cells.
class TileMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The integer syntax of map files: optional blanks, an optional minus sign (blanks may follow
// it), a decimal, 0x/0X hexadecimal or 0o/0O octal numeral, optional blanks; the whole may be
// wrapped in any number of parentheses. The value is taken modulo 2^32 as a signed number.
// Nothing for a plus sign, a fraction, an exponent, any other character or the empty text.
[[nodiscard]] std::optional<std::int32_t> readInteger(std::string_view text);

// A number of a map file, kept as the attribute's text until it is used: a map with a wrong
// number still loads, and the wrong number fails where it is needed, naming where it came from.
struct MapNumber {
    std::string text;
    std::string origin; // e.g. `level1.tmx: "width" of <image>`
    // The number, or TileMapError naming the origin and the text.
    [[nodiscard]] std::int32_t value() const;
};

// A number the program states itself (tests, maps built in code).
[[nodiscard]] MapNumber mapNumber(std::int32_t value);

using MapNumberPair = std::pair<MapNumber, MapNumber>;

// One decoded cell. tileIndex is the tile's index in the tile set, -1 for an empty cell.
struct TileId {
    std::int32_t tileIndex;
    bool flipHorizontal;
    bool flipVertical;
    bool flipDiagonal;
    bool operator==(TileId const&) const = default;
};

// A stored cell: a little-endian 32-bit word, whatever the host's byte order. Bits 0-28 hold
// the tile index + 1 (0 for an empty cell), bit 29 the diagonal, 30 the vertical and 31 the
// horizontal flip. Cell i of a layer lies at byte offset 4 * i.
inline constexpr std::size_t cellSize = 4;
inline constexpr std::size_t cellAlignment = 4;

using CellBytes = std::span<std::uint8_t const, cellSize>;
using MutableCellBytes = std::span<std::uint8_t, cellSize>;

[[nodiscard]] TileId peekTileId(CellBytes cell);

// Writes exactly the cell's four bytes. A tile index that a cell cannot hold (below -1, or
// above 2^29 - 2) is a TileMapError, and the cell is left as it was.
void pokeTileId(MutableCellBytes cell, TileId id);

// The text form of a tile id: the tile index itself in the integer syntax (not reduced by one
// as a stored cell is), all flags false; nothing when the whole text does not convert.
[[nodiscard]] std::optional<TileId> readTileId(std::string_view text);

// A layer's cells: rows x columns cells, row 0 the first row as stored. Immutable; copies
// share the cells. A grid read from a map checks its size and inflates its data when it is first
// used (so a map with a broken layer still loads); a failure then is a TileMapError, never a read
// past the data.
class TileGrid {
public:
    TileGrid(); // the empty grid: 0 x 0, no cells

    [[nodiscard]] std::int32_t rows() const;
    [[nodiscard]] std::int32_t columns() const;
    // The cell at (row, column), or std::out_of_range outside the grid.
    [[nodiscard]] TileId tileAt(std::int32_t row, std::int32_t column) const;
    // The cells' bytes: exactly 4 * rows * columns of them, cell (r, c) at 4 * (r * columns + c).
    [[nodiscard]] std::span<std::uint8_t const> cells() const;

    struct Layer; // the undecoded data, and the cells once decoded

private:
    explicit TileGrid(std::shared_ptr<Layer> layer);
    std::shared_ptr<Layer> m_layer;

    friend std::optional<TileGrid> decodeTileIds(std::string const& source, MapNumber width,
                                                 MapNumber height, std::string_view encoding,
                                                 std::string_view compression,
                                                 std::string_view text);
    friend TileGrid makeTileGrid(std::int32_t rows, std::int32_t columns,
                                 std::vector<TileId> const& ids);
};

// Decodes one layer's text (trimmed already): base64, then zlib when `compression` is exactly
// "zlib" (any other compression means the bytes are the cells). Nothing when the text is not
// valid base64. An encoding other than "base64" throws TileMapError. The size is checked and the
// data inflated when the grid is first used; `source` names the file in those failures.
[[nodiscard]] std::optional<TileGrid> decodeTileIds(std::string const& source, MapNumber width,
                                                    MapNumber height, std::string_view encoding,
                                                    std::string_view compression,
                                                    std::string_view text);

// A grid built in code, row by row; `ids` holds rows * columns cells.
[[nodiscard]] TileGrid makeTileGrid(std::int32_t rows, std::int32_t columns,
                                    std::vector<TileId> const& ids);

struct TileProperty {
    std::string name;
    std::string value; // text; a user converts it when it wants a number
    bool operator==(TileProperty const&) const = default;
};

// The properties of one "tile" element of a tile set, in file order.
struct TileProperties {
    MapNumber tileId; // the tile's index in the set, as a cell's tileIndex
    std::vector<TileProperty> properties;
};

struct TileSet {
    std::string imageSource;                    // as written in the file, not resolved
    MapNumberPair imageSize;                    // (width, height) in pixels
    MapNumberPair tileSize;                     // (width, height) of one tile in pixels
    MapNumber tileSpacing;                      // the gap between neighbouring tiles, both ways
    std::vector<TileProperties> tileProperties; // in file order
};

struct TileMap {
    MapNumberPair mapSize; // (width, height) in tiles
    TileSet tileSet;
    TileGrid tiles;
};

// The properties of the first entry for the tile, or none when it has no entry; a view into the
// tile set, valid while it lives. Entry ids are converted up to the match.
[[nodiscard]] std::span<TileProperty const> propertiesOfTile(TileSet const& tileSet,
                                                             std::int32_t tileIndex);

// The value of the first property with exactly that name.
[[nodiscard]] std::optional<std::string> propertyValue(std::span<TileProperty const> properties,
                                                       std::string_view name);

// A tile's property converted to T: std::string as it is, std::int32_t by the integer syntax,
// TileId by readTileId. Nothing when the tile or the property is not there; a value that does
// not convert is a TileMapError.
template <class T>
[[nodiscard]] std::optional<T> tileProperty(TileSet const& tileSet, TileId cell,
                                            std::string_view name);

template <>
[[nodiscard]] std::optional<std::string> tileProperty(TileSet const&, TileId, std::string_view);
template <>
[[nodiscard]] std::optional<std::int32_t> tileProperty(TileSet const&, TileId, std::string_view);
template <>
[[nodiscard]] std::optional<TileId> tileProperty(TileSet const&, TileId, std::string_view);

// The largest tile size and spacing, in pixels, a tile set may have: a tile-set image is at most
// this wide and high.
inline constexpr std::int32_t tileSetSizeLimit = 4096;

// The top-left pixel of a tile's picture in the tile-set image. The image has as many columns as
// its width divided by the pitch (tile width + spacing), rounded up. A tile size outside 1 to
// tileSetSizeLimit, a spacing outside 0 to tileSetSizeLimit, an image without columns and a
// position outside 32 bits are each a TileMapError naming the tile.
[[nodiscard]] IntPair tileImagePosition(TileSet const& tileSet, std::int32_t tileIndex);
[[nodiscard]] IntPair tileImagePosition(TileSet const& tileSet, TileId id);

// Reads the map file at `path` (relative to the working directory). Problems of the XML reader
// go to standard error as lines. A file that gives no map (missing, malformed, no tile set with
// an image, no layer with data, or layer text that is not base64 in the layer used) throws
// TileMapError naming the file; so does a layer whose encoding is not "base64".
[[nodiscard]] TileMap loadTileMap(std::string const& path);
