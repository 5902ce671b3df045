#include "audio/Sound.hpp"

#include <AL/alc.h>
#include <gtest/gtest.h>

// OpenAL Soft runs here with only its wave backend and no file for it to write, so the default
// device cannot be opened: the way the game starts on a machine where no device opens.

TEST(AudioScope, FailsWithoutADeviceAndSkipsItsBody) {
    bool ran = false;
    try {
        withAudio([&](AudioScope const&) { ran = true; });
        FAIL() << "a device opened";
    } catch (UserError const& failure) {
        EXPECT_EQ(failure.description(),
                  "Pattern match failure in do expression at src\\Sound:85:3-13");
        EXPECT_STREQ(failure.what(),
                     "user error (Pattern match failure in do expression at src\\Sound:85:3-13)");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}
