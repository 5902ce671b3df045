#include "GameSession.hpp"

#include <algorithm>
#include <string>

// The play command's start of the built game: with sound where a device opens, otherwise on
// OpenAL Soft's null output with one line that says so.

namespace e2e {
namespace {

constexpr char const* silentLine = "vurn: no audio device could be opened; playing without sound\n";

class PlayCommand : public GameSession {};

// The wave backend with no file to write stands for a machine without a sound device.
TEST_F(PlayCommand, WithoutADeviceTheGamePlaysSilentlyAndSaysSoOnce) {
    startThroughPlayCommand({{"ALSOFT_DRIVERS", "wave"}});
    ASSERT_TRUE(waitForMenu());
    auto const ending = quitWithEscape();
    ASSERT_TRUE(ending.has_value()) << "the game is still running";
    EXPECT_FALSE(ending->signalled) << "ended by signal " << ending->code;
    EXPECT_EQ(ending->code, 0);
    EXPECT_EQ(errors(), silentLine);
}

TEST_F(PlayCommand, ADeviceThatOpensIsPlayedOn) {
    startThroughPlayCommand(waveOutput());
    ASSERT_TRUE(waitForMenu());
    // The probe opens the device too, but plays nothing: music in the mix is the game's.
    ASSERT_TRUE(waitUntil("music in the mix", [&] {
        std::string const bytes = readFile(mixFile());
        return bytes.size() > waveHeader &&
               std::any_of(bytes.begin() + waveHeader, bytes.end(), [](char c) { return c != 0; });
    }));
    expectCleanEnd(quitWithEscape());
}

} // namespace
} // namespace e2e
