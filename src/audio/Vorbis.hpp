#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The only contact with libvorbisfile: opening, describing, rewinding and decoding Ogg Vorbis
// files into 16-bit signed little-endian PCM. The library's own header stays out of this one,
// so that modules naming a sound need not see the decoder.

struct OggVorbis_File;

class OggVorbisFile;
class OggVorbisError;
// Opening reports its failure as a value; the operations on an open file throw OggVorbisError.
using OpenResult = std::variant<OggVorbisFile, OggVorbisError>;

// An open Ogg Vorbis file. Copies share the decoder, so they share its read position too; the
// file is closed when the last copy goes. Only openFile makes one.
class OggVorbisFile {
public:
    [[nodiscard]] OggVorbis_File* decoder() const { return m_decoder.get(); }

private:
    friend OpenResult openFile(std::string const& path);
    explicit OggVorbisFile(std::shared_ptr<OggVorbis_File> decoder)
        : m_decoder(std::move(decoder)) {}

    std::shared_ptr<OggVorbis_File> m_decoder;
};

struct VorbisInfo {
    std::int32_t version;
    std::int32_t channels;
    std::int32_t rate;
    bool operator==(VorbisInfo const&) const = default;
};

// VorbisInfo {version = 0, channels = 2, rate = 44100}; parenthesised at argument precedence.
[[nodiscard]] std::string showVorbisInfo(VorbisInfo const& info, int precedence = 0);

// The failures the library names, in the library's own order.
enum class VorbisCode {
    ERead,
    EFault,
    EImpl,
    EInval,
    ENotVorbis,
    EBadHeader,
    EVersion,
    ENotAudio,
    EBadPacket,
    EBadLink,
    ENoSeek,
    Eof,
    Hole,
};

// Any other value the library returns, -1 among them (a file that cannot be opened at all).
struct EUnknown {
    std::int32_t code;
    bool operator==(EUnknown const&) const = default;
};

using VorbisErrorCode = std::variant<VorbisCode, EUnknown>;

[[nodiscard]] VorbisErrorCode vorbisErrorFromCode(std::int32_t value);

// "Hole", "EUnknown (-1)"; "(EUnknown (-1))" at argument precedence.
[[nodiscard]] std::string showVorbisErrorCode(VorbisErrorCode const& code, int precedence = 0);

// A failure of the decoder: the operation ("openFile", "seek", "readChunk", "readData") and the
// library's code. It stands beside the game's BricksException family, not inside it. Its text
// form, e.g. OggVorbisError "openFile" (EUnknown (-1)), is what an uncaught one prints.
class OggVorbisError : public std::exception {
public:
    OggVorbisError() : OggVorbisError(std::string()) {}
    // A failure without a library code: the message stands in the operation's place.
    explicit OggVorbisError(std::string message)
        : OggVorbisError(std::move(message), EUnknown{0}) {}
    OggVorbisError(std::string operation, VorbisErrorCode code);

    [[nodiscard]] std::string const& vorbisOperation() const { return m_operation; }
    [[nodiscard]] VorbisErrorCode const& vorbisErrorCode() const { return m_code; }
    [[nodiscard]] std::string text(int precedence = 0) const;
    [[nodiscard]] char const* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_operation;
    VorbisErrorCode m_code;
    std::string m_what;
};

[[nodiscard]] bool operator==(OggVorbisError const& left, OggVorbisError const& right);

[[nodiscard]] OpenResult openFile(std::string const& path);

// The description of a bitstream; -1 means the current one.
[[nodiscard]] VorbisInfo vorbisInfo(OggVorbisFile const& file, std::int32_t bitstream);

// Moves to a raw byte position of the compressed data; 0 makes the next read start over.
void seek(OggVorbisFile const& file, std::int32_t position);

struct Chunk {
    std::vector<std::byte> buffer; // 2·n bytes, of which the first `decoded` hold samples
    std::int32_t decoded;          // 0 at the end of the stream
    std::int32_t bitstream;
};

// Exactly one decoding call for at most n samples.
[[nodiscard]] Chunk readChunk(OggVorbisFile const& file, std::int32_t sampleCount);

// Decodes until the destination is full or the stream ends; the number of bytes stored.
[[nodiscard]] std::int32_t readData(OggVorbisFile const& file, std::span<std::byte> destination);
