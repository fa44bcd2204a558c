// A local skill folder as `skills enroll PATH` reads it, on an in-memory tree built from the input:
// one entry per line, "f PATH CONTENT", "d PATH", "l PATH TARGET" or "o PATH" (a device), paths below
// /s. Whatever the tree, the read ends in a bundle or an error, and every bundle value is canonical
// base64 of a file no larger than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/skills/local_bundle.h"
#include "core/encoding/base64.h"
#include "core/error.h"
#include "support/memory_file_system.h"

namespace {

std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, blank), text.substr(blank + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    tolv::test::MemoryFileSystem fs;
    fs.add_dir("/s");
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.size() < 2) {
            continue;
        }
        const auto [path, rest] = split_word(line.substr(2));
        if (path.empty() || path.find("..") != std::string_view::npos) {
            continue;
        }
        const std::string full = "/s/" + std::string(path);
        try {
            switch (line[0]) {
                case 'f': fs.add_file(full, std::string(rest)); break;
                case 'd': fs.add_dir(full); break;
                case 'l': fs.add_symlink(full, std::string(rest)); break;
                case 'o': fs.add_other(full); break;
                default: break;
            }
        } catch (const std::exception&) {
            // A path the tree cannot hold (a file standing where a folder should be) is left out.
        }
    }
    try {
        for (const auto& [key, value] : tolv::read_local_skill_bundle(fs, "/s")) {
            const auto bytes = tolv::decode_base64_strict(value);
            if (key.empty() || !bytes || bytes->size() > tolv::kMaxImportBytes) {
                std::abort();
            }
        }
    } catch (const tolv::Error&) {
    }
    return 0;
}
