// Every application's session listing through the discovery dispatch, over an in-memory tree the
// input lays out. The first byte picks the application, the second the request:
//   bit 0  every session is kept ("all"), else the newest only
//   bit 1  a session id is asked for (the second line)
//   bit 2  the listing searches "/d" (and what lies below it) instead of the application's own places
//   bit 3  every project ("*"), else the first line
//   bit 4  the sessions previewed as `threads sync` does without --apply (each one listed also read),
//          bit 5 truncating, bit 6 reading whole, bit 7 keeping the newest one only
// After the two lines come the files, split at kSeparator: each a path line (below /home/ann unless
// absolute), then the content. The n-th file is modified n seconds after the epoch, so the order of
// the listing depends on the input too. Databases are never opened here: SQLite reads only real files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/env.h"
#include "sessions/session_sources.h"
#include "sessions/discover_sessions.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace {

constexpr std::string_view kSeparator = "\n\x1e\x1e\n";
constexpr std::size_t kMaxPath = 256;

std::string_view take_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const auto& clients = tolv::sessions::SUPPORTED_CLIENTS;
    const std::string_view client = clients[data[0] % clients.size()];
    const std::uint8_t flags = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string_view project = take_line(rest);
    const std::string_view session_id = take_line(rest);

    tolv::test::MemoryFileSystem fs;
    fs.set_current_dir("/home/ann");
    std::int64_t modified = 0;
    while (!rest.empty()) {
        const auto end = rest.find(kSeparator);
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
        const std::string_view path = take_line(entry);
        // A path the tree cannot hold (empty, NUL) is passed over, and so is a long one: the in-memory
        // tree spends time in the square of a path's length on each look-up, which timed out on
        // inputs a disk walks at once.
        if (path.empty() || path.size() > kMaxPath || path.find('\0') != std::string_view::npos)
            continue;
        const std::string full = path.front() == '/' ? std::string(path) : "/home/ann/" + std::string(path);
        modified += 1'000'000'000;
        try {
            fs.add_file(full, std::string(entry), modified);
        } catch (const std::exception&) {
        }
    }

    tolv::sessions::DiscoveryRequest request;
    request.project = (flags & 8) != 0 ? "*" : std::string(project);
    if ((flags & 1) != 0)
        request.mode = "all";
    if ((flags & 2) != 0)
        request.session_id = std::string(session_id);
    if ((flags & 4) != 0)
        request.session_dirs = {"/d"};
    const tolv::MapEnv env{{"HOME", "/home/ann"}};
    tolv::test::ManualClock clock;
    const tolv::sessions::SessionIo io{fs, env, &clock};
    if ((flags & 16) != 0) {
        const tolv::sessions::PreviewRequest preview{
            .truncate = (flags & 32) != 0,
            .full = (flags & 64) != 0,
            .limit = (flags & 128) != 0 ? std::optional<std::size_t>(1) : std::nullopt};
        const auto previewed = tolv::sessions::preview_sessions(io, client, request, preview);
        if (const auto* found = std::get_if<std::vector<tolv::sessions::PreviewedSession>>(&previewed)) {
            if (found->empty() || (preview.limit && found->size() > *preview.limit))
                std::abort();
        }
        return 0;
    }
    const auto result = tolv::sessions::discover_sessions(io, client, request);
    if (const auto* found = std::get_if<std::vector<tolv::sessions::DiscoveredSession>>(&result)) {
        if (found->empty())
            std::abort();  // an empty listing is reported as not found
        if ((flags & 1) == 0 && found->size() != 1)
            std::abort();
    }
    return 0;
}
