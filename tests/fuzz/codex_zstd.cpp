// The compressed Codex rollout (".jsonl.zst") as the program opens it: the stream read through, then
// the whole-file reader and the first incremental batch on the same file. First byte, bit 0: the rest
// is compressed here first (so the readers see what the frames hold) instead of taken as the file's
// bytes (damaged frames, bombs).
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "sessions/codex/codex.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace {

std::string compressed(std::string_view text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const std::size_t written = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 1);
    if (ZSTD_isError(written) != 0) std::abort();
    out.resize(written);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = "/home/ann/.codex/sessions/2026/01/15/rollout-a.jsonl.zst";
    tolv::test::MemoryFileSystem fs;
    fs.add_file(path, (data[0] & 1) != 0 ? compressed(rest) : std::string(rest));

    auto opened = tolv::sessions::open_codex_rollout(fs, path);
    if (auto* stream = std::get_if<std::unique_ptr<tolv::ReadStream>>(&opened)) {
        char buffer[65536];
        try {
            while ((*stream)->read(buffer, sizeof buffer) > 0) {
            }
        } catch (const tolv::FileError&) {
        }
    }
    const tolv::MapEnv env{{"HOME", "/home/ann"}};
    tolv::test::ManualClock clock;
    const tolv::sessions::SessionIo io{fs, env, &clock};
    (void)tolv::sessions::parse_codex_rollout(io, path);
    (void)tolv::sessions::read_codex_incremental(io, path, std::nullopt, 1 + data[0] / 2);
    return 0;
}
