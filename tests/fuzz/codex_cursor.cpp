// A Codex rollout read a batch at a time while it grows, each batch resumed from the cursor of the one
// before, as the checkpointed push resumes from its checkpoint file. The first byte is the batch size
// (1 to 8) and the bits of the second pick which of the cursor's numbers an edited checkpoint file
// changes before the next read: bit 0 the committed offset, 1 the line ordinal, 2 the head length,
// 3 the observed length, 4 the reading mode, 5 the digests; the next eight bytes are the value put
// there. The rest is the rollout, split at kSeparator into the pieces it grows by.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/env.h"
#include "sessions/codex/codex.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace {

constexpr std::string_view kSeparator = "\n\x1e\x1e\n";
constexpr std::string_view kPath = "/home/ann/.codex/sessions/2026/01/15/rollout-a.jsonl";
// Reads after the rollout stopped growing, enough to reach its end in batches of one.
constexpr int kMaxReads = 64;

void edit(tolv::sessions::CodexIncrementalCursor& cursor, std::uint8_t fields, std::uint64_t value) {
    if ((fields & 1) != 0)
        cursor.committed_offset = value;
    if ((fields & 2) != 0)
        cursor.line_ordinal = value;
    if ((fields & 4) != 0)
        cursor.head_len = value;
    if ((fields & 8) != 0)
        cursor.observed_file_len = value;
    if ((fields & 16) != 0)
        cursor.response_items = !cursor.response_items;
    if ((fields & 32) != 0)
        cursor.head_digest = std::to_string(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 10)
        return 0;
    const std::uint64_t batch_size = 1 + data[0] % 8;
    const std::uint8_t fields = data[1];
    std::uint64_t value = 0;
    std::memcpy(&value, data + 2, sizeof value);
    std::string_view rest(reinterpret_cast<const char*>(data) + 10, size - 10);

    tolv::test::MemoryFileSystem fs;
    const tolv::MapEnv env{{"HOME", "/home/ann"}};
    tolv::test::ManualClock clock;
    const tolv::sessions::SessionIo io{fs, env, &clock};
    const std::string path(kPath);
    std::string file;
    std::optional<tolv::sessions::CodexIncrementalCursor> cursor;
    bool edited = false;
    int reads_left = kMaxReads;
    for (bool more = true; more || reads_left > 0;) {
        if (more) {
            const auto end = rest.find(kSeparator);
            file += rest.substr(0, end);
            more = end != std::string_view::npos;
            rest = more ? rest.substr(end + kSeparator.size()) : std::string_view();
            // The in-memory tree gives a rewritten file a new identity; a growing file keeps its own.
            fs.add_file(path, file);
            if (cursor)
                cursor->source_identity = tolv::sessions::codex_source_identity(fs.info(path));
        } else {
            --reads_left;
        }
        const auto result = tolv::sessions::read_codex_incremental(io, path, cursor, batch_size);
        const auto* batch = std::get_if<tolv::sessions::CodexIncrementalBatch>(&result);
        if (batch == nullptr) {
            if (!more)
                break;
            continue;
        }
        if (batch->committed_offset > file.size() || batch->observed_file_len > file.size())
            std::abort();
        if (batch->session.messages.size() > batch_size)
            std::abort();
        cursor = batch->cursor();
        if (!edited && fields != 0) {
            edit(*cursor, fields, value);
            edited = true;
        }
        if (!more && batch->reached_end)
            break;
    }
    return 0;
}
