// The session line reader on a file of the in-memory file system: line by line under a small cap (so
// the too-long path is reached), then through the JSONL record readers the session importers use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/env.h"
#include "core/file_system.h"
#include "sessions/common/line_reader.h"
#include "support/memory_file_system.h"

namespace {

// Counts the lines the record readers tell of.
struct CountedSkips final : tolv::sessions::SkippedInput {
    void skipped(std::string_view) override { ++count; }
    std::uint64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cap = 1 + data[0] % 64;
    const std::string path = "/s/session.jsonl";
    tolv::test::MemoryFileSystem fs;
    fs.add_file(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    {
        auto stream = fs.open(path);
        tolv::sessions::LineReader reader(*stream, cap);
        std::uint64_t handed = 0;
        for (;;) {
            const auto line = tolv::sessions::read_next_line(reader);
            if (line.kind == tolv::sessions::LineKind::End || line.kind == tolv::sessions::LineKind::Error) break;
            if (line.kind == tolv::sessions::LineKind::Line && line.text.size() > cap) std::abort();
            handed += line.text.size();
            if (reader.consumed() > size - 1) std::abort();
        }
        (void)handed;
    }
    const tolv::MapEnv env;
    CountedSkips skips;
    const tolv::sessions::SessionIo io{fs, env, nullptr, &skips, cap};
    const auto whole = tolv::sessions::read_jsonl_header_and_records(io, path);
    tolv::sessions::JsonlRecordReader records(io, path);
    std::size_t count = 0;
    while (auto record = records.next()) ++count;
    if (!records.failed() && count != whole.records.size()) std::abort();
    // Every line passed over for its length is told, by each reader.
    if (!records.failed() && skips.count != 2 * records.oversized_lines()) std::abort();
    return 0;
}
