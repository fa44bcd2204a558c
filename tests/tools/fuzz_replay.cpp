// A plain driver for the fuzz targets' harnesses (tests/fuzz), built by the tests from the same lists
// as the fuzz build: it runs one target's harness over the empty input and then over every file it is
// given, folders walked, as libFuzzer replays a corpus. A harness that fails an input aborts, as it
// does under the fuzzer.
//   fuzz_replay TARGET [FILE or FOLDER]...
// Each harness's entry is compiled under the name fuzz_replay_TARGET, and the build writes the table
// of the entries an executable holds (fuzz_replay_entries).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fuzz_replay.h"

namespace {

std::vector<std::filesystem::path> inputs_under(const std::filesystem::path& given) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(given)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(given)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
        std::sort(inputs.begin(), inputs.end());
    } else {
        inputs.push_back(given);
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TARGET [FILE or FOLDER]...\n", argv[0]);
        return 2;
    }
    const std::string_view target = argv[1];
    const tolv::test::FuzzEntry* entry = nullptr;
    for (const tolv::test::FuzzEntry& candidate : tolv::test::fuzz_replay_entries()) {
        if (candidate.target == target) {
            entry = &candidate;
        }
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "no fuzz target %s here\n", argv[1]);
        return 2;
    }
    static constexpr std::uint8_t kNothing = 0;
    entry->run(&kNothing, 0);
    std::size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        for (const auto& path : inputs_under(argv[i])) {
            std::ifstream in(path, std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            entry->run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
            ++replayed;
        }
    }
    std::printf("%s: replayed the empty input and %zu more\n", argv[1], replayed);
    return 0;
}
