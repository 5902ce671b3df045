// The Ogg Vorbis reader as the sound loader and the streams use it: open, describe, decode,
// rewind and decode again.
#include "FuzzFiles.hpp"
#include "audio/Vorbis.hpp"

#include <array>

namespace {

// Decodes at most `limit` bytes; a crafted stream must not keep the run busy for long.
void decode(OggVorbisFile const& file, std::size_t limit) {
    std::array<std::byte, 16384> buffer{};
    for (std::size_t total = 0; total < limit;) {
        std::int32_t const got = readData(file, buffer);
        if (got == 0)
            return;
        total += static_cast<std::size_t>(got);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const opened = openFile(fuzz::writeInput("sound.ogg", fuzz::text(data, size)));
    auto const* file = std::get_if<OggVorbisFile>(&opened);
    if (file == nullptr)
        return 0;
    static_cast<void>(vorbisInfo(*file, -1));
    try {
        decode(*file, 1 << 20);
        seek(*file, 0);
        static_cast<void>(readChunk(*file, 512));
    } catch (OggVorbisError const&) {
    }
    return 0;
}
