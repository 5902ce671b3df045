/*
 * Tests the Ogg Vorbis wrapper end to end: mapping library return codes to VorbisErrorCode,
 * printing codes and errors in record syntax, opening, decoding, seeking and closing. openFile
 * hands back failures as an OggVorbisError value inside its result, while readData and seek throw
 * that error, tagged with the operation's name. Decoding is checked against fixtures of known
 * length and a known tone, and the read position is shown to be shared by copies of one handle.
 * Counting /proc/self/fd shows when the underlying file is closed.
 */
#include "AudioFixtures.hpp"
#include "audio/Vorbis.hpp"
#include "core/Errors.hpp"
#include "support/TempFolder.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// Reads in 4096-byte blocks, appending only the n bytes each call filled, and stops at the first
// call that returns 0, which the tests below show to be end of stream.
std::vector<std::byte> readAll(OggVorbisFile const& file) {
    std::vector<std::byte> all;
    std::vector<std::byte> block(4096);
    while (std::int32_t const n = readData(file, block))
        all.insert(all.end(), block.begin(), block.begin() + n);
    return all;
}

// Counts the entries of /proc/self/fd, so it needs procfs. The iterator's own directory handle is
// counted on every call alike, so only differences between calls are meaningful.
std::size_t openDescriptors() {
    auto const entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

} // namespace

TEST(VorbisErrorCode, FromTheLibraryValue) {
    struct Case {
        std::int32_t value;
        VorbisErrorCode code;
    };
    // Codes -128 to -138, -2 and -3 get named codes. Every other number keeps its value inside
    // EUnknown, including 0, a positive value and the neighbours -1, -4, -127 and -139 that lie
    // just outside those ranges.
    Case const cases[] = {
        {-128, VorbisCode::ERead},
        {-129, VorbisCode::EFault},
        {-130, VorbisCode::EImpl},
        {-131, VorbisCode::EInval},
        {-132, VorbisCode::ENotVorbis},
        {-133, VorbisCode::EBadHeader},
        {-134, VorbisCode::EVersion},
        {-135, VorbisCode::ENotAudio},
        {-136, VorbisCode::EBadPacket},
        {-137, VorbisCode::EBadLink},
        {-138, VorbisCode::ENoSeek},
        {-2, VorbisCode::Eof},
        {-3, VorbisCode::Hole},
        {-1, EUnknown{-1}},
        {0, EUnknown{0}},
        {1, EUnknown{1}},
        {-4, EUnknown{-4}},
        {-127, EUnknown{-127}},
        {-139, EUnknown{-139}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(vorbisErrorFromCode(c.value), c.code);
    }
}

TEST(VorbisErrorCode, EqualityByConstructorAndNumber) {
    EXPECT_EQ(VorbisErrorCode(EUnknown{5}), VorbisErrorCode(EUnknown{5}));
    EXPECT_NE(VorbisErrorCode(EUnknown{5}), VorbisErrorCode(EUnknown{6}));
    EXPECT_EQ(VorbisErrorCode(VorbisCode::Hole), VorbisErrorCode(VorbisCode::Hole));
    EXPECT_NE(VorbisErrorCode(VorbisCode::Hole), VorbisErrorCode(VorbisCode::Eof));
    // A named code never equals EUnknown with the same number: ERead stands for -128 in the table
    // above, yet it differs from EUnknown{-128}.
    EXPECT_NE(VorbisErrorCode(VorbisCode::ERead), VorbisErrorCode(EUnknown{-128}));
}

TEST(VorbisTextForms, PrintAsRecordsAndConstructors) {
    struct Case {
        std::string printed;
        std::string expected;
    };
    // The optional 11 is a precedence. At 11 a record or a constructor with an argument is wrapped
    // in parentheses, while a bare constructor such as Hole is not. A negative number inside
    // EUnknown is parenthesised even without it. Error names are quoted with their quotes and
    // backslashes escaped, and a default error has an empty name and EUnknown 0.
    Case const cases[] = {
        {showVorbisInfo({0, 2, 44100}), "VorbisInfo {version = 0, channels = 2, rate = 44100}"},
        {showVorbisInfo({-1, 1, 8000}, 11),
         "(VorbisInfo {version = -1, channels = 1, rate = 8000})"},
        {showVorbisErrorCode(VorbisCode::ENotVorbis), "ENotVorbis"},
        {showVorbisErrorCode(VorbisCode::Hole, 11), "Hole"},
        {showVorbisErrorCode(EUnknown{-1}), "EUnknown (-1)"},
        {showVorbisErrorCode(EUnknown{5}), "EUnknown 5"},
        {showVorbisErrorCode(EUnknown{-1}, 11), "(EUnknown (-1))"},
        {OggVorbisError("openFile", EUnknown{-1}).what(),
         "OggVorbisError \"openFile\" (EUnknown (-1))"},
        {OggVorbisError("readData", VorbisCode::Hole).what(), "OggVorbisError \"readData\" Hole"},
        {OggVorbisError("seek", VorbisCode::ENoSeek).text(11), "(OggVorbisError \"seek\" ENoSeek)"},
        {OggVorbisError("say \"no\" \\ now").what(),
         "OggVorbisError \"say \\\"no\\\" \\\\ now\" (EUnknown 0)"},
        {OggVorbisError().what(), "OggVorbisError \"\" (EUnknown 0)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.printed, c.expected);
    }
}

TEST(VorbisError, StandsOutsideTheGameFailures) {
    try {
        throw OggVorbisError("seek", VorbisCode::EInval);
    } catch (std::exception const& caught) {
        // OggVorbisError is a std::exception but not a BricksException, so a handler for
        // BricksException does not catch it.
        EXPECT_EQ(dynamic_cast<BricksException const*>(&caught), nullptr);
        EXPECT_STREQ(caught.what(), "OggVorbisError \"seek\" EInval");
    }
}

TEST(VorbisOpen, FailuresAreValues) {
    TempFolder const folder;
    std::ifstream fixture(audioFixture("mono-65536.ogg"), std::ios::binary);
    std::string const ogg{std::istreambuf_iterator<char>(fixture), {}};
    struct Case {
        std::string name;
        std::string path;
        VorbisErrorCode code;
    };
    // A missing path gives EUnknown -1 rather than a named code. Text, an empty file, and even the
    // first 100 bytes of a valid file all give ENotVorbis. Each failure carries the name
    // "openFile".
    Case const cases[] = {
        {"missing", (folder.path() / "none.ogg").string(), EUnknown{-1}},
        {"text", folder.write("text.ogg", "this is not a sound file at all\n").string(),
         VorbisCode::ENotVorbis},
        {"empty", folder.write("empty.ogg", "").string(), VorbisCode::ENotVorbis},
        {"cut in its headers", folder.write("cut.ogg", ogg.substr(0, 100)).string(),
         VorbisCode::ENotVorbis},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        OpenResult const opened = openFile(c.path);
        ASSERT_TRUE(std::holds_alternative<OggVorbisError>(opened));
        EXPECT_EQ(std::get<OggVorbisError>(opened), OggVorbisError("openFile", c.code));
    }
}

TEST(VorbisOpen, DescribesTheFile) {
    struct Case {
        std::string name;
        VorbisInfo info;
    };
    Case const cases[] = {
        {"mono-65536.ogg", {0, 1, 44100}},
        {"stereo-40000.ogg", {0, 2, 44100}},
        {"six-channels.ogg", {0, 6, 44100}},
        {"loop-96k.ogg", {0, 2, 96000}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vorbisInfo(openFixture(c.name), -1), c.info);
    }
}

TEST(VorbisRead, DecodesEverySampleOnce) {
    struct Case {
        std::string name;
        std::size_t bytes;
    };
    Case const cases[] = {
        {"mono-65536.ogg", 65536},
        {"stereo-40000.ogg", 40000},
        {"mono-100000.ogg", 100000},
        {"empty.ogg", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        OggVorbisFile const file = openFixture(c.name);
        // The buffer is 1000 bytes larger than the stream, so a read that stops early or runs long
        // shows in the count. The second read must then report end of stream with 0.
        std::vector<std::byte> more(c.bytes + 1000);
        EXPECT_EQ(readData(file, more), static_cast<std::int32_t>(c.bytes));
        EXPECT_EQ(readData(file, more), 0);
    }
}

// The fixtures hold a 440 Hz tone of amplitude 12000 at 44100 Hz, the second channel of a
// stereo file inverted. Decoded samples must follow it closely: wrong byte order, channel order
// or sample format would turn it into noise.
TEST(VorbisRead, DecodedSamplesAreTheToneTheFileHolds) {
    struct Case {
        std::string name;
        int channels;
    };
    for (Case const& c : {Case{"mono-65536.ogg", 1}, Case{"stereo-40000.ogg", 2}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> const bytes = readAll(openFixture(c.name));
        // Samples are 16-bit and interleaved per frame, so 40000 stereo bytes make 10000 frames.
        std::size_t const frames = bytes.size() / 2 / static_cast<std::size_t>(c.channels);
        double squaredError = 0;
        std::size_t compared = 0;
        // The edges of a lossy stream ring; the middle must match.
        for (std::size_t frame = frames / 10; frame < frames - frames / 10; ++frame)
            for (int channel = 0; channel < c.channels; ++channel) {
                // Byte offset of one sample: frame 3, channel 1 of a stereo file starts at
                // 2*(3*2+1) = 14.
                std::size_t const at = 2 * (frame * static_cast<std::size_t>(c.channels) +
                                            static_cast<std::size_t>(channel));
                // Little-endian: the low byte comes first, the high byte is shifted by 8, and the
                // result is reinterpreted as a signed 16-bit value.
                auto const sample =
                    static_cast<std::int16_t>(std::to_integer<std::uint16_t>(bytes[at]) |
                                              std::to_integer<std::uint16_t>(bytes[at + 1]) << 8);
                double const tone = 12000 * std::sin(2 * std::numbers::pi * 440 *
                                                     static_cast<double>(frame) / 44100);
                // The second channel is compared against the negated tone.
                double const error = sample - (channel == 0 ? tone : -tone);
                squaredError += error * error;
                ++compared;
            }
        double const rms = std::sqrt(squaredError / static_cast<double>(compared));
        RecordProperty("rms_error_" + std::to_string(c.channels), std::to_string(rms));
        // 600 is 5% of the 12000 amplitude.
        EXPECT_LT(rms, 600) << "root mean square error " << rms << " over " << compared;
    }
}

TEST(VorbisRead, StopsExactlyWhenTheBufferIsFull) {
    OggVorbisFile const file = openFixture("mono-65536.ogg");
    std::vector<std::byte> none;
    // An empty buffer reads nothing and leaves the position alone, so the next reads of 1000 and
    // 64536 bytes still add up to the whole 65536.
    EXPECT_EQ(readData(file, none), 0);
    std::vector<std::byte> part(1000);
    EXPECT_EQ(readData(file, part), 1000);
    std::vector<std::byte> rest(65536 - 1000);
    EXPECT_EQ(readData(file, rest), 65536 - 1000);
    EXPECT_EQ(readData(file, rest), 0);
}

TEST(VorbisRead, RewindingDecodesTheSameSamplesAgain) {
    OggVorbisFile const file = openFixture("stereo-40000.ogg");
    std::vector<std::byte> const first = readAll(file);
    ASSERT_EQ(first.size(), 40000u);
    seek(file, 0);
    EXPECT_EQ(readAll(file), first);
}

TEST(VorbisRead, ChunksAreOneDecodingCallEach) {
    OggVorbisFile const file = openFixture("mono-65536.ogg");
    std::size_t total = 0;
    for (;;) {
        Chunk const chunk = readChunk(file, 4096);
        // readChunk(file, 4096) returns an 8192-byte buffer. decoded says how many of those bytes
        // one decoding call filled, with 0 at the end. bitstream stays 0 because this fixture has
        // a single link.
        ASSERT_EQ(chunk.buffer.size(), 8192u);
        ASSERT_GE(chunk.decoded, 0);
        ASSERT_LE(chunk.decoded, 8192);
        EXPECT_EQ(chunk.bitstream, 0);
        if (chunk.decoded == 0)
            break;
        total += static_cast<std::size_t>(chunk.decoded);
    }
    EXPECT_EQ(total, 65536u);
}

TEST(VorbisRead, CopiesShareTheReadPosition) {
    OggVorbisFile const file = openFixture("mono-65536.ogg");
    // The copy shares the decoder: after 32768 bytes are read through file, the copy finds only
    // the remaining 32768.
    OggVorbisFile const copy = file;
    std::vector<std::byte> half(32768);
    EXPECT_EQ(readData(file, half), 32768);
    std::vector<std::byte> all(65536);
    EXPECT_EQ(readData(copy, all), 32768);
}

TEST(VorbisRead, DamagedDataThrowsWithTheLibraryCode) {
    OggVorbisFile const file = openFixture("damaged.ogg");
    std::vector<std::byte> all(441000 * 2);
    try {
        (void)readData(file, all);
        FAIL() << "the damaged page went unnoticed";
    } catch (OggVorbisError const& failure) {
        // The damaged page surfaces as Hole from readData. The seek that follows must still work,
        // and reading resumes from the start.
        EXPECT_EQ(failure, OggVorbisError("readData", VorbisCode::Hole));
    }
    // The handle stays usable.
    seek(file, 0);
    std::vector<std::byte> start(1000);
    EXPECT_EQ(readData(file, start), 1000);
}

TEST(VorbisSeek, OutsideTheFileThrows) {
    OggVorbisFile const file = openFixture("mono-65536.ogg");
    try {
        // A position before the start is rejected with EInval, tagged "seek".
        seek(file, -1);
        FAIL() << "a negative position was accepted";
    } catch (OggVorbisError const& failure) {
        EXPECT_EQ(failure, OggVorbisError("seek", VorbisCode::EInval));
    }
}

TEST(VorbisFile, ClosedWhenTheLastCopyGoes) {
    std::size_t const before = openDescriptors();
    {
        OggVorbisFile const file = openFixture("mono-65536.ogg");
        // Two copies of one handle hold a single descriptor, which is released only when both are
        // gone.
        std::optional<OggVorbisFile> copy = file;
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
    // A failed open leaves nothing open either.
    ASSERT_TRUE(std::holds_alternative<OggVorbisError>(openFile("tests/fixtures/audio")));
    EXPECT_EQ(openDescriptors(), before);
}

TEST(VorbisRead, AChainedFileWithABrokenSecondLinkFailsCleanly) {
    // Two links, the second one's headers damaged (made by tests/fuzz/make_inputs.py). The
    // library keeps a few bytes of the broken link for good; the leak check is told so.
    OpenResult opened = openFile("tests/fuzz/crafted/ogg/chained-broken-link.ogg");
    // The library may refuse this file at open or fail while reading its second link. Either
    // outcome passes, as long as only OggVorbisError escapes the read.
    auto const* file = std::get_if<OggVorbisFile>(&opened);
    if (file == nullptr)
        return; // refused at once: nothing to decode
    try {
        static_cast<void>(readAll(*file));
    } catch (OggVorbisError const&) {
    }
}
