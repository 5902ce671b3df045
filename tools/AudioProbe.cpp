// Opens the audio device as the game does, the default device and then a context with no
// attributes, for the play command (scripts/launch) to choose between the device and OpenAL
// Soft's null output. Exit status 0: both could be had. EX_UNAVAILABLE: there is no device, and
// OpenAL Soft's own complaints on standard error say why. Any other ending is a failure of the
// probe itself, which the play command must not take for a missing device.

#include <AL/alc.h>
#include <memory>
#include <sysexits.h>

namespace {

struct CloseDevice {
    void operator()(ALCdevice* device) const { alcCloseDevice(device); }
};

struct DestroyContext {
    void operator()(ALCcontext* context) const { alcDestroyContext(context); }
};

} // namespace

int main() {
    std::unique_ptr<ALCdevice, CloseDevice> const device{alcOpenDevice(nullptr)};
    if (!device)
        return EX_UNAVAILABLE;
    ALCint const noAttributes[] = {0};
    std::unique_ptr<ALCcontext, DestroyContext> const context{
        alcCreateContext(device.get(), noAttributes)};
    if (!context)
        return EX_UNAVAILABLE;
    return EX_OK;
}
