// Opens the audio device as the game does and says by its exit status whether it could:
// 0 when a device and a context could be had, 1 otherwise. The play command runs it first and
// starts the game without sound where there is no device (scripts/launch).

#include "audio/Sound.hpp"

#include <exception>

int main() {
    try {
        withAudio([](AudioScope const&) {});
        return 0;
    } catch (std::exception const&) {
        return 1;
    }
}
