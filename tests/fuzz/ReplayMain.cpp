// Runs a fuzz target over files and folders of inputs, without libFuzzer: the seed corpus and
// the inputs that once broke a loader, run by every ordinary build as a test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

namespace {

void replay(std::filesystem::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> const bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::cout << file.string() << '\n' << std::flush;
    LLVMFuzzerTestOneInput(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    // A path that names nothing is a mistake in the test's list, not an empty input.
    for (int i = 1; i < argc; ++i)
        if (!std::filesystem::exists(argv[i])) {
            std::cerr << argv[i] << ": no such file or folder\n";
            return 1;
        }
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path const given(argv[i]);
        if (!std::filesystem::is_directory(given)) {
            replay(given);
            ++count;
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(given))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (auto const& file : files)
            replay(file);
        count += files.size();
    }
    std::cout << count << " inputs replayed\n";
    return count == 0 ? 1 : 0;
}
