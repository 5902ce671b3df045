#include "audio/Vorbis.hpp"

#include "core/TextForm.hpp"

#include <array>
#include <utility>
#include <vorbis/vorbisfile.h>

namespace {

// The texts this module prints word for word: the operation names and, below, the codes'
// constructor names appear in the printed errors, so they are output, not references to code.
namespace operation {
constexpr char const* openFile = "openFile";
constexpr char const* vorbisInfo = "vorbisInfo";
constexpr char const* seek = "seek";
constexpr char const* readChunk = "readChunk";
constexpr char const* readData = "readData";
} // namespace operation

// The codes the library names: its value, the constructor and the constructor's printed name.
struct NamedCode {
    int value;
    VorbisCode code;
    char const* name;
};

constexpr std::array<NamedCode, 13> namedCodes{{
    {OV_EREAD, VorbisCode::ERead, "ERead"},
    {OV_EFAULT, VorbisCode::EFault, "EFault"},
    {OV_EIMPL, VorbisCode::EImpl, "EImpl"},
    {OV_EINVAL, VorbisCode::EInval, "EInval"},
    {OV_ENOTVORBIS, VorbisCode::ENotVorbis, "ENotVorbis"},
    {OV_EBADHEADER, VorbisCode::EBadHeader, "EBadHeader"},
    {OV_EVERSION, VorbisCode::EVersion, "EVersion"},
    {OV_ENOTAUDIO, VorbisCode::ENotAudio, "ENotAudio"},
    {OV_EBADPACKET, VorbisCode::EBadPacket, "EBadPacket"},
    {OV_EBADLINK, VorbisCode::EBadLink, "EBadLink"},
    {OV_ENOSEEK, VorbisCode::ENoSeek, "ENoSeek"},
    {OV_EOF, VorbisCode::Eof, "Eof"},
    {OV_HOLE, VorbisCode::Hole, "Hole"},
}};

// Every constructor has its row, in declaration order, so a code is also its row's index.
constexpr bool inDeclarationOrder() {
    for (std::size_t i = 0; i < namedCodes.size(); ++i)
        if (namedCodes[i].code != static_cast<VorbisCode>(i))
            return false;
    return namedCodes.back().code == VorbisCode::Hole;
}
static_assert(inDeclarationOrder());

// The library's signed 16-bit little-endian output, as ov_read's arguments say it.
constexpr int littleEndian = 0;
constexpr int sixteenBitWords = 2;
constexpr int signedSamples = 1;

struct Decoded {
    long result; // bytes stored, 0 at the end of the stream, negative on a failure
    int bitstream;
};

// One library call into the destination.
Decoded decode(OggVorbisFile const& file, std::span<std::byte> destination) {
    int bitstream = 0;
    long const result = ov_read(file.decoder(), reinterpret_cast<char*>(destination.data()),
                                static_cast<int>(destination.size()), littleEndian, sixteenBitWords,
                                signedSamples, &bitstream);
    return Decoded{result, bitstream};
}

[[noreturn]] void fail(char const* operation, long result) {
    throw OggVorbisError(operation, vorbisErrorFromCode(static_cast<std::int32_t>(result)));
}

} // namespace

std::string showVorbisInfo(VorbisInfo const& info, int precedence) {
    return showParen(precedence >= argumentPrecedence,
                     "VorbisInfo {version = " + showInt(info.version) + ", channels = " +
                         showInt(info.channels) + ", rate = " + showInt(info.rate) + "}");
}

VorbisErrorCode vorbisErrorFromCode(std::int32_t value) {
    for (auto const& named : namedCodes)
        if (named.value == value)
            return named.code;
    return EUnknown{value};
}

std::string showVorbisErrorCode(VorbisErrorCode const& code, int precedence) {
    if (auto const* unknown = std::get_if<EUnknown>(&code))
        return showParen(precedence >= argumentPrecedence,
                         "EUnknown " + showInt(unknown->code, argumentPrecedence));
    return namedCodes[static_cast<std::size_t>(std::get<VorbisCode>(code))].name;
}

OggVorbisError::OggVorbisError(std::string operation, VorbisErrorCode code)
    : m_operation(std::move(operation)), m_code(code), m_what(text()) {}

std::string OggVorbisError::text(int precedence) const {
    return showParen(precedence >= argumentPrecedence,
                     "OggVorbisError " + showString(m_operation) + " " +
                         showVorbisErrorCode(m_code, argumentPrecedence));
}

bool operator==(OggVorbisError const& left, OggVorbisError const& right) {
    return left.vorbisOperation() == right.vorbisOperation() &&
           left.vorbisErrorCode() == right.vorbisErrorCode();
}

OpenResult openFile(std::string const& path) {
    // The decoder's state stays at one address from the open to the release, as the library
    // requires; only a successful open attaches the release, since a failed one has already
    // cleaned up after itself.
    auto state = std::make_unique<OggVorbis_File>();
    int const result = ov_fopen(path.c_str(), state.get());
    if (result != 0)
        return OggVorbisError(operation::openFile, vorbisErrorFromCode(result));
    return OggVorbisFile(std::shared_ptr<OggVorbis_File>(state.release(), [](OggVorbis_File* f) {
        ov_clear(f);
        delete f;
    }));
}

VorbisInfo vorbisInfo(OggVorbisFile const& file, std::int32_t bitstream) {
    vorbis_info const* info = ov_info(file.decoder(), bitstream);
    // Only a bitstream the file does not have gets no description.
    if (info == nullptr)
        throw OggVorbisError(operation::vorbisInfo, VorbisCode::EInval);
    return VorbisInfo{info->version, info->channels, static_cast<std::int32_t>(info->rate)};
}

void seek(OggVorbisFile const& file, std::int32_t position) {
    int const result = ov_raw_seek(file.decoder(), ogg_int64_t{position});
    if (result != 0)
        fail(operation::seek, result);
}

Chunk readChunk(OggVorbisFile const& file, std::int32_t sampleCount) {
    std::vector<std::byte> buffer(2 * static_cast<std::size_t>(sampleCount));
    Decoded const decoded = decode(file, buffer);
    if (decoded.result < 0)
        fail(operation::readChunk, decoded.result);
    return Chunk{std::move(buffer), static_cast<std::int32_t>(decoded.result), decoded.bitstream};
}

std::int32_t readData(OggVorbisFile const& file, std::span<std::byte> destination) {
    std::size_t total = 0;
    while (total < destination.size()) {
        long const result = decode(file, destination.subspan(total)).result;
        if (result < 0)
            fail(operation::readData, result);
        if (result == 0)
            break;
        total += static_cast<std::size_t>(result);
    }
    return static_cast<std::int32_t>(total);
}
