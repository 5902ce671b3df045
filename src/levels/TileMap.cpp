#include "levels/TileMap.hpp"

#include "core/TextForm.hpp"
#include "xml/XmlReader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <filesystem>
#include <iostream>
#include <map>
#include <variant>
// zlib then takes its input as const bytes.
#define ZLIB_CONST
#include <zlib.h>

namespace {

// Inflated layer data beyond this is refused: a real level needs a few kilobytes, and a crafted
// stream must not be able to exhaust memory.
constexpr std::size_t inflatedLimit = 16u << 20;

constexpr std::uint32_t storedIdMask = 0x1FFFFFFF;
constexpr std::uint32_t horizontalBit = 0x80000000;
constexpr std::uint32_t verticalBit = 0x40000000;
constexpr std::uint32_t diagonalBit = 0x20000000;
constexpr std::int32_t largestTileIndex = static_cast<std::int32_t>(storedIdMask) - 1;

// The texts this module prints or throws word for word. They are output that players and
// scripts see, not references to anything in this source: the first one looks like a source
// location only because the game has always printed it that way.
namespace texts {
constexpr char const* unknownEncoding =
    "src\\TileMap:109:1-52: Non-exhaustive patterns in function decodeTileIds";
constexpr char const* undecodableData = ": unable to decode data";
constexpr char const* notBase64 = ": the layer's data is not valid base64";
constexpr char const* noTileMap = ": holds no tile map (a root element with a \"tileset\" that "
                                  "has an \"image\", and a \"layer\" whose \"data\" holds text)";
constexpr char const* unreadableMap = ": cannot be read as a tile map";
constexpr char const* leadsBack = " is not read: it leads back to a document being read";
} // namespace texts

constexpr XmlReadOptions mapReadOptions{true};

// --- white space --------------------------------------------------------------------------

// The white space beyond ASCII: the no-break space and the Unicode space separators.
constexpr std::array<char32_t, 16> wideSpaces{0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                                              0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                                              0x200A, 0x202F, 0x205F, 0x3000};

bool isSpace(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') ||
           std::find(wideSpaces.begin(), wideSpaces.end(), c) != wideSpaces.end();
}

// The length of the white-space character that starts `text`, or 0.
std::size_t leadingSpace(std::string_view text) {
    auto first = firstUtf8Char(text);
    return first && isSpace(first->code) ? first->length : 0;
}

// The length of the white-space character that ends `text`, or 0.
std::size_t trailingSpace(std::string_view text) {
    for (std::size_t length = 1; length <= std::min<std::size_t>(3, text.size()); ++length)
        if (leadingSpace(text.substr(text.size() - length)) == length)
            return length;
    return 0;
}

std::string_view trimSpaces(std::string_view text) {
    while (std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

// --- numbers ------------------------------------------------------------------------------

std::optional<std::uint32_t> digitValue(char c, std::uint32_t base) {
    std::uint32_t digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : base;
    if (digit >= base)
        return std::nullopt;
    return digit;
}

// A numeral without sign, modulo 2^32.
std::optional<std::uint32_t> readNumeral(std::string_view text) {
    std::uint32_t base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        base = 16;
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O'))
        base = 8;
    if (base != 10)
        text.remove_prefix(2);
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        auto digit = digitValue(c, base);
        if (!digit)
            return std::nullopt;
        value = value * base + *digit;
    }
    return value;
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// --- base64 and zlib ----------------------------------------------------------------------

std::optional<std::uint32_t> base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return std::nullopt;
}

// Groups of four; a group padded with one or two '=' ends the data and the rest is ignored.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        if (text.size() - at < 4)
            return std::nullopt;
        std::string_view group = text.substr(at, 4);
        std::size_t padding = group[3] != '=' ? 0 : group[2] != '=' ? 1 : 2;
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4 - padding; ++i) {
            auto value = base64Value(group[i]);
            if (!value)
                return std::nullopt;
            word |= *value << (18 - 6 * i);
        }
        for (std::size_t i = 0; i < 3 - padding; ++i)
            bytes.push_back(static_cast<std::uint8_t>(word >> (16 - 8 * i)));
        if (padding > 0)
            break;
    }
    return bytes;
}

// The first `kept` bytes of a layer's zlib stream. The stream is still inflated to its end, or
// to the cap, so that a broken one is reported wherever it breaks; the bytes past the cells go
// to a scratch buffer and are dropped. Growing a buffer to hold them all cost far more than
// inflating them.
std::vector<std::uint8_t> inflateZlib(std::vector<std::uint8_t> const& compressed, std::size_t kept,
                                      std::string const& where) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw TileMapError(where + ": cannot start zlib");
    // inflateEnd runs on every way out.
    std::unique_ptr<z_stream, int (*)(z_stream*)> release(&stream, inflateEnd);
    stream.next_in = compressed.data();
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::vector<std::uint8_t> out(kept);
    std::array<std::uint8_t, 16384> dropped{};
    std::size_t total = 0;
    while (true) {
        bool const keeping = total < kept;
        std::size_t const room = keeping ? kept - total : dropped.size();
        stream.next_out = keeping ? out.data() + total : dropped.data();
        stream.avail_out = static_cast<uInt>(room);
        int status = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = room - stream.avail_out;
        if (produced > inflatedLimit - total)
            throw TileMapError(where + ": layer data inflates to more than " +
                               std::to_string(inflatedLimit) + " bytes");
        total += produced;
        if (status == Z_STREAM_END) {
            out.resize(std::min(total, kept));
            return out;
        }
        if (status == Z_BUF_ERROR ||
            (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            throw TileMapError(where + ": layer data ends inside its zlib stream");
        if (status != Z_OK)
            throw TileMapError(where + ": layer data is not a valid zlib stream (" +
                               (stream.msg != nullptr ? stream.msg : "error") + ")");
    }
}

std::uint32_t readWord(CellBytes cell) {
    return std::uint32_t{cell[0]} | std::uint32_t{cell[1]} << 8 | std::uint32_t{cell[2]} << 16 |
           std::uint32_t{cell[3]} << 24;
}

} // namespace

// --- numbers ------------------------------------------------------------------------------

std::optional<std::int32_t> readInteger(std::string_view text) {
    text = trimSpaces(text);
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = trimSpaces(text.substr(1, text.size() - 2));
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text = trimSpaces(text.substr(1));
    auto value = readNumeral(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - *value : *value);
}

std::int32_t MapNumber::value() const {
    if (auto number = readInteger(text))
        return *number;
    std::string where = origin.empty() ? "" : origin + ": ";
    throw TileMapError(where + inQuotes(text) + " is not an integer");
}

MapNumber mapNumber(std::int32_t value) {
    return MapNumber{std::to_string(value), ""};
}

// --- cells --------------------------------------------------------------------------------

TileId peekTileId(CellBytes cell) {
    std::uint32_t word = readWord(cell);
    return TileId{static_cast<std::int32_t>(word & storedIdMask) - 1, (word & horizontalBit) != 0,
                  (word & verticalBit) != 0, (word & diagonalBit) != 0};
}

void pokeTileId(MutableCellBytes cell, TileId id) {
    if (id.tileIndex < -1 || id.tileIndex > largestTileIndex)
        throw TileMapError("tile index " + std::to_string(id.tileIndex) +
                           " does not fit in a cell (-1 to " + std::to_string(largestTileIndex) +
                           ")");
    std::uint32_t word = static_cast<std::uint32_t>(id.tileIndex + 1) |
                         (id.flipHorizontal ? horizontalBit : 0) |
                         (id.flipVertical ? verticalBit : 0) | (id.flipDiagonal ? diagonalBit : 0);
    for (std::size_t i = 0; i < cellSize; ++i)
        cell[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::optional<TileId> readTileId(std::string_view text) {
    if (auto index = readInteger(text))
        return TileId{*index, false, false, false};
    return std::nullopt;
}

// --- grids --------------------------------------------------------------------------------

struct TileGrid::Layer {
    struct Cells {
        std::int32_t rows;
        std::int32_t columns;
        std::vector<std::uint8_t> bytes; // exactly 4 * rows * columns
    };

    std::string source;
    MapNumber width;
    MapNumber height;
    bool zlib;
    std::vector<std::uint8_t> data; // as the layer text decodes
    std::optional<Cells> cells;     // once first used; a failed decoding is tried again

    Cells const& decoded() {
        if (!cells)
            cells = decode();
        return *cells;
    }

    Cells decode() const {
        std::int32_t columns = width.value();
        std::int32_t rows = height.value();
        std::string size = std::to_string(columns) + " x " + std::to_string(rows);
        if (columns < 0 || rows < 0)
            throw TileMapError(source + ": the layer's size " + size + " is negative");
        std::uint64_t needed = std::uint64_t{cellSize} * static_cast<std::uint64_t>(columns) *
                               static_cast<std::uint64_t>(rows);
        if (needed > inflatedLimit)
            throw TileMapError(source + ": the layer's size " + size + " is too large");
        std::vector<std::uint8_t> bytes = zlib ? inflateZlib(data, needed, source) : data;
        if (bytes.size() < needed)
            throw TileMapError(source + ": the layer's data holds " + std::to_string(bytes.size()) +
                               " bytes, but its " + size + " cells need " + std::to_string(needed));
        bytes.resize(needed);
        return Cells{rows, columns, std::move(bytes)};
    }
};

TileGrid::TileGrid() : TileGrid(makeTileGrid(0, 0, {})) {}

TileGrid::TileGrid(std::shared_ptr<Layer> layer) : m_layer(std::move(layer)) {}

std::int32_t TileGrid::rows() const {
    return m_layer->decoded().rows;
}

std::int32_t TileGrid::columns() const {
    return m_layer->decoded().columns;
}

std::span<std::uint8_t const> TileGrid::cells() const {
    return m_layer->decoded().bytes;
}

TileId TileGrid::tileAt(std::int32_t row, std::int32_t column) const {
    auto const& cells = m_layer->decoded();
    if (row < 0 || row >= cells.rows || column < 0 || column >= cells.columns)
        throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(column) +
                                ") lies outside the layer");
    std::size_t offset = cellSize * (static_cast<std::size_t>(row) * cells.columns + column);
    return peekTileId(CellBytes(cells.bytes.data() + offset, cellSize));
}

std::optional<TileGrid> decodeTileIds(std::string const& source, MapNumber width, MapNumber height,
                                      std::string_view encoding, std::string_view compression,
                                      std::string_view text) {
    if (encoding != "base64")
        throw TileMapError(texts::unknownEncoding);
    auto data = decodeBase64(text);
    if (!data)
        return std::nullopt;
    auto layer = std::make_shared<TileGrid::Layer>();
    layer->source = source;
    layer->width = std::move(width);
    layer->height = std::move(height);
    layer->zlib = compression == "zlib";
    layer->data = std::move(*data);
    return TileGrid(std::move(layer));
}

TileGrid makeTileGrid(std::int32_t rows, std::int32_t columns, std::vector<TileId> const& ids) {
    if (rows < 0 || columns < 0 ||
        static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) != ids.size())
        throw std::invalid_argument("a grid of " + std::to_string(rows) + " x " +
                                    std::to_string(columns) + " cells given " +
                                    std::to_string(ids.size()));
    std::vector<std::uint8_t> bytes(cellSize * ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        pokeTileId(MutableCellBytes(bytes.data() + cellSize * i, cellSize), ids[i]);
    auto layer = std::make_shared<TileGrid::Layer>();
    layer->width = mapNumber(columns);
    layer->height = mapNumber(rows);
    layer->zlib = false;
    layer->data = std::move(bytes);
    return TileGrid(std::move(layer));
}

// --- tile sets ----------------------------------------------------------------------------

std::span<TileProperty const> propertiesOfTile(TileSet const& tileSet, std::int32_t tileIndex) {
    for (auto const& entry : tileSet.tileProperties)
        if (entry.tileId.value() == tileIndex)
            return entry.properties;
    return {};
}

std::optional<std::string> propertyValue(std::span<TileProperty const> properties,
                                         std::string_view name) {
    for (auto const& property : properties)
        if (property.name == name)
            return property.value;
    return std::nullopt;
}

template <>
std::optional<std::string> tileProperty(TileSet const& tileSet, TileId cell,
                                        std::string_view name) {
    return propertyValue(propertiesOfTile(tileSet, cell.tileIndex), name);
}

template <>
std::optional<std::int32_t> tileProperty(TileSet const& tileSet, TileId cell,
                                         std::string_view name) {
    auto text = tileProperty<std::string>(tileSet, cell, name);
    if (!text)
        return std::nullopt;
    return MapNumber{*text,
                     "property " + inQuotes(name) + " of tile " + std::to_string(cell.tileIndex)}
        .value();
}

template <>
std::optional<TileId> tileProperty(TileSet const& tileSet, TileId cell, std::string_view name) {
    auto index = tileProperty<std::int32_t>(tileSet, cell, name);
    if (!index)
        return std::nullopt;
    return TileId{*index, false, false, false};
}

namespace {

// A tile set's size in pixels, checked against what a tile-set image can hold, so that the
// position arithmetic cannot overflow whatever the map file says.
std::int64_t tileSetSize(MapNumber const& number, std::int32_t smallest, std::int32_t tileIndex) {
    std::int32_t value = number.value();
    if (value < smallest || value > tileSetSizeLimit)
        throw TileMapError("the picture of tile " + std::to_string(tileIndex) + ": " +
                           (number.origin.empty() ? "" : number.origin + ": ") +
                           std::to_string(value) + " pixels lies outside " +
                           std::to_string(smallest) + " to " + std::to_string(tileSetSizeLimit));
    return value;
}

} // namespace

IntPair tileImagePosition(TileSet const& tileSet, std::int32_t tileIndex) {
    std::int64_t spacing = tileSetSize(tileSet.tileSpacing, 0, tileIndex);
    std::int64_t pitchX = tileSetSize(tileSet.tileSize.first, 1, tileIndex) + spacing;
    std::int64_t pitchY = tileSetSize(tileSet.tileSize.second, 1, tileIndex) + spacing;
    std::int64_t imageWidth = tileSet.imageSize.first.value();
    // The image width over the pitch, rounded up; both are positive from here on.
    std::int64_t columns = imageWidth <= 0 ? 0 : (imageWidth + pitchX - 1) / pitchX;
    if (columns == 0)
        throw TileMapError("the tile set's image " + inQuotes(tileSet.imageSource) +
                           " has no columns of tiles");
    // At most 2^31 rows of at most 2^14 pixels: far inside 64 bits.
    std::int64_t x = tileIndex % columns * pitchX;
    std::int64_t y = tileIndex / columns * pitchY;
    auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(x) || !fits(y))
        throw TileMapError("the picture of tile " + std::to_string(tileIndex) +
                           " lies beyond the tile set's image");
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

IntPair tileImagePosition(TileSet const& tileSet, TileId id) {
    return tileImagePosition(tileSet, id.tileIndex);
}

// --- reading map files --------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

struct Remote {
    std::string why;
};
using Reference = std::variant<fs::path, Remote>;

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto high = i + 2 < text.size() ? digitValue(text[i + 1], 16) : std::nullopt;
        auto low = i + 2 < text.size() ? digitValue(text[i + 2], 16) : std::nullopt;
        if (text[i] == '%' && high && low) {
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> uriScheme(std::string_view reference) {
    auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(reference[0])))
        return std::nullopt;
    std::string_view scheme = reference.substr(0, colon);
    auto schemeChar = [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    };
    if (!std::all_of(scheme.begin(), scheme.end(), schemeChar))
        return std::nullopt;
    std::string lower(scheme);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Resolves a tile set's "source" against the map file as a URI reference. Only local files are
// ever read: a reference with another scheme or a host is refused.
Reference resolve(fs::path const& base, std::string_view reference) {
    reference = reference.substr(0, reference.find_first_of("?#"));
    if (auto scheme = uriScheme(reference)) {
        if (*scheme != "file")
            return Remote{"it is not a local file"};
        reference.remove_prefix(5);
        if (reference.starts_with("//")) {
            reference.remove_prefix(2);
            auto slash = reference.find('/');
            std::string_view host = reference.substr(0, slash);
            if (!host.empty() && host != "localhost")
                return Remote{"it names another host"};
            reference = slash == std::string_view::npos ? "" : reference.substr(slash);
        }
    } else if (reference.starts_with("//")) {
        return Remote{"it names another host"};
    }
    fs::path path(percentDecoded(reference));
    if (path.is_absolute())
        return path.lexically_normal();
    return (base.parent_path() / path).lexically_normal();
}

// One load of a map file: the base against which every tile-set reference is resolved, the
// documents being read, so that a reference leading back to one of them is not followed, and the
// tile sets already read, so that each document is read once however often it is named.
//
// Only the first tile set and the first layer text make the map. Every layer text is still
// decoded once (an unknown encoding fails the load wherever it stands), but nothing else is
// kept, so a small file with many images and layers cannot multiply the work.
class MapReader {
public:
    explicit MapReader(std::string path)
        : m_path(std::move(path)),
          m_base(fs::absolute(m_path).lexically_normal()), m_reading{m_base} {}

    TileMap read() {
        auto document = readXmlReporting(m_path, mapReadOptions);
        if (document)
            for (pugi::xml_node node : document->children())
                if (auto map = mapOf(node))
                    return std::move(*map);
        throw TileMapError(m_path + (document ? texts::noTileMap : texts::unreadableMap));
    }

private:
    std::string m_path;
    fs::path m_base;
    std::vector<fs::path> m_reading;
    std::map<fs::path, std::optional<TileSet>> m_read;

    MapNumber number(pugi::xml_node node, char const* attribute, std::string const& file) const {
        return MapNumber{node.attribute(attribute).value(),
                         file + ": " + inQuotes(attribute) + " of <" + node.name() + ">"};
    }

    void warn(std::string text) const {
        reportProblems({XmlProblem{XmlSeverity::Warning, std::move(text)}}, std::cerr);
    }

    // The map the node describes: its first tile set with the first text of the first "data" of
    // its first "layer"; nothing when it has no tile set or no layer text.
    std::optional<TileMap> mapOf(pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return std::nullopt;
        std::optional<TileSet> tileSet;
        for (pugi::xml_node element : node.children("tileset"))
            if ((tileSet = tileSetOf(element, m_path)))
                break;
        // Without a tile set no layer is looked at, so none can fail the load.
        if (!tileSet)
            return std::nullopt;
        std::optional<std::optional<TileGrid>> first = firstLayerOf(node);
        if (!first)
            return std::nullopt;
        // An undecodable layer would make an empty level, won before it is played.
        if (!*first)
            throw TileMapError(m_path + texts::notBase64);
        return TileMap{{number(node, "width", m_path), number(node, "height", m_path)},
                       std::move(*tileSet),
                       std::move(**first)};
    }

    // Decodes every layer text of the node, in order, once; gives the first one's grid (nothing
    // inside when that text is not base64), or nothing when the node has no layer text.
    std::optional<std::optional<TileGrid>> firstLayerOf(pugi::xml_node node) {
        std::optional<std::optional<TileGrid>> first;
        for (pugi::xml_node layer : node.children("layer"))
            for (pugi::xml_node data : layer.children("data"))
                for (pugi::xml_node text : data.children()) {
                    if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)
                        continue;
                    auto grid = decodeTileIds(
                        m_path, number(layer, "width", m_path), number(layer, "height", m_path),
                        data.attribute("encoding").value(), data.attribute("compression").value(),
                        trimSpaces(text.value()));
                    if (!grid)
                        warn(m_path + texts::undecodableData);
                    if (!first)
                        first = std::move(grid);
                }
        return first;
    }

    // The tile set of one "tileset" element: the first of the document its "source" names when
    // that gives one, otherwise one made of its own first "image" child.
    std::optional<TileSet> tileSetOf(pugi::xml_node element, std::string const& file) {
        std::string_view source = element.attribute("source").value();
        if (!source.empty())
            if (auto set = referencedTileSet(source))
                return set;
        pugi::xml_node image = element.child("image");
        if (!image)
            return std::nullopt;
        std::vector<TileProperties> tiles;
        for (pugi::xml_node tile : element.children("tile")) {
            TileProperties entry{number(tile, "id", file), {}};
            for (pugi::xml_node properties : tile.children("properties"))
                for (pugi::xml_node property : properties.children("property"))
                    entry.properties.push_back(
                        {property.attribute("name").value(), property.attribute("value").value()});
            tiles.push_back(std::move(entry));
        }
        return TileSet{image.attribute("source").value(),
                       {number(image, "width", file), number(image, "height", file)},
                       {number(element, "tilewidth", file), number(element, "tileheight", file)},
                       number(element, "spacing", file),
                       std::move(tiles)};
    }

    std::optional<TileSet> referencedTileSet(std::string_view source) {
        Reference reference = resolve(m_base, source);
        if (auto const* remote = std::get_if<Remote>(&reference)) {
            warn(m_path + ": tile set source " + inQuotes(source) + " is not read: " + remote->why);
            return std::nullopt;
        }
        fs::path const& path = std::get<fs::path>(reference);
        if (std::find(m_reading.begin(), m_reading.end(), path) != m_reading.end()) {
            warn(m_path + ": tile set source " + inQuotes(source) + texts::leadsBack);
            return std::nullopt;
        }
        if (auto known = m_read.find(path); known != m_read.end())
            return known->second;
        std::optional<TileSet> set;
        if (auto document = readXmlReporting(path, mapReadOptions)) {
            m_reading.push_back(path);
            for (pugi::xml_node node : document->children("tileset"))
                if ((set = tileSetOf(node, path.string())))
                    break;
            m_reading.pop_back();
        }
        m_read.emplace(path, set);
        return set;
    }
};

} // namespace

TileMap loadTileMap(std::string const& path) {
    return MapReader(path).read();
}
