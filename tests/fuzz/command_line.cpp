// The command line over the whole families table, parsed only: the input's NUL-separated words
// follow the program path. A refused line is reported as the program reports it (the shown
// rendering, help and usage texts, the JSON form); an accepted one is never run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "cli/root.h"
#include "commands/families.h"
#include "core/context.h"
#include "core/env.h"
#include "core/streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tolv::cli::Families families = tolv::all_families();
    std::vector<std::string> argv{"tolv"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        argv.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    auto parsed = tolv::cli::parse_command_line(families, argv);
    if (std::holds_alternative<tolv::cli::CommandLine>(parsed)) return 0;

    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    tolv::Streams io{out, err, in, false, false, 80, false};
    const tolv::MapEnv env{{"HOME", "/home/ann"}, {"TOLV_NO_UPDATE_NOTICE", "1"}};
    tolv::test::ManualClock clock;
    tolv::test::MemoryFileSystem fs;
    tolv::RunParts parts;
    parts.io = &io;
    parts.env = &env;
    parts.clock = &clock;
    parts.fs = &fs;
    // Parsed again by the program's own entry: refused again, so reported and never run.
    const int code = tolv::run_command_line(families, argv, parts);
    if (code != 0 && code != 2) std::abort();
    return 0;
}
