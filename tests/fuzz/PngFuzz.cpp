// The PNG reader the textures are loaded with.
#include "FuzzFiles.hpp"
#include "view/Image.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    try {
        static_cast<void>(readImage(fuzz::writeInput("image.png", fuzz::text(data, size))));
    } catch (std::runtime_error const&) {
    }
    return 0;
}
