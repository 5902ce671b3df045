// Opens the audio device as the game does, the default device and then a context with no
// attributes, for the play command (scripts/launch) to choose between the device and OpenAL
// Soft's null output. Exit status 0: both could be had. EX_UNAVAILABLE: there is no device, and
// standard output holds OpenAL's reason as one line. Any other ending is a failure of the probe
// itself, which the play command must not take for a missing device. OpenAL Soft's own complaints
// go to standard error.

#include <AL/alc.h>
#include <iostream>
#include <memory>
#include <sysexits.h>

namespace {

struct CloseDevice {
    void operator()(ALCdevice* device) const { alcCloseDevice(device); }
};

struct DestroyContext {
    void operator()(ALCcontext* context) const { alcDestroyContext(context); }
};

// The error OpenAL keeps for the device (for no device at all when null), after `call` failed.
int noDevice(char const* call, ALCdevice* device) {
    std::cout << call << ": " << alcGetString(device, alcGetError(device)) << '\n';
    return EX_UNAVAILABLE;
}

} // namespace

int main() {
    std::unique_ptr<ALCdevice, CloseDevice> const device{alcOpenDevice(nullptr)};
    if (!device)
        return noDevice("alcOpenDevice", nullptr);
    ALCint const noAttributes[] = {0};
    std::unique_ptr<ALCcontext, DestroyContext> const context{
        alcCreateContext(device.get(), noAttributes)};
    if (!context)
        return noDevice("alcCreateContext", device.get());
    return EX_OK;
}
