// Every session reader through the parse dispatch, as `threads save` and the probe reach it. The first
// byte picks a layout (an application and where its files lie), the second the request's options:
//   bit 0  the session id is asked for (the text up to the first line feed; always kept, so seeds
//          carry it either way)
//   bit 1  long texts are cut
//   bit 2  through the capture entry (aliases, scaffolding, source times) instead of the reader alone
//   bit 3  scaffolding kept
//   bit 4  the sessions listed first, as the probe lists them before it reads one (its application's
//          listing of every project, over the file's folder or the database)
//   bit 5  with bit 4, listed in the application's own places instead (a database is always listed
//          itself: its application's own places lie on this machine's disk)
// The rest after the session id line is the layout's files, split at kSeparator. Databases lie on disk
// (SQLite reads only real files, in the process's folder); everything else in the in-memory file system.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/env.h"
#include "core/file_system.h"
#include "sessions/common/imported_message.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "process_folder.h"

namespace {

constexpr std::string_view kSeparator = "\n\x1e\x1e\n";

struct Layout {
    std::string_view client;
    // Empty: the first file. A database layout names the file name in the temporary folder.
    std::string_view request;
    std::array<std::string_view, 8> files;
    bool database = false;
};

constexpr Layout kLayouts[] = {
    {"antigravity", "", {"/app/brain/conv-1/.system_generated/logs/transcript.jsonl", "/app/history.jsonl"}},
    {"antigravity", "", {"/x/export.json"}},
    {"claude-code", "", {"/p/s.jsonl", "/p/s/subagents/agent-a.jsonl", "/p/s/subagents/agent-a.meta.json"}},
    {"codex", "", {"/home/ann/.codex/sessions/2026/01/15/rollout-a.jsonl"}},
    {"cursor", "", {"/c/agent-transcripts/p/p.jsonl", "/c/agent-transcripts/p/subagents/c.jsonl"}},
    {"codebuddy", "", {"/a/s1.jsonl"}},
    {"workbuddy", "", {"/home/ann/wb/projects/x/s.jsonl"}},
    {"zcode", "", {"/tmp/hook/run.jsonl"}},
    {"gemini-cli", "", {"/g/tmp/p1/chats/session-1.json"}},
    {"gemini-cli", "", {"/g/tmp/p1/chats/session-2.jsonl"}},
    {"craft-agent", "", {"/w/sessions/s1/session.jsonl", "/w/config.json"}},
    {"grok",
     "",
     {"/home/ann/.grok/sessions/g/s/updates.jsonl", "/home/ann/.grok/sessions/g/s/summary.json",
      "/home/ann/.grok/sessions/g/s/chat_history.jsonl", "/home/ann/.grok/sessions/g/s/signals.json"}},
    {"kimi-code",
     "/k/wd/s1",
     {"/k/wd/s1/state.json", "/k/wd/s1/agents/main/wire.jsonl", "/k/wd/s1/agents/agent-0/wire.jsonl",
      "/k/wd/s1/wire.jsonl"}},
    {"kimi-work", "/k/wd/s1/state.json", {"/k/wd/s1/state.json", "/k/wd/s1/wire.jsonl"}},
    {"omp", "", {"/s/tree.jsonl"}},
    {"pi", "", {"/s/tree.jsonl"}},
    {"paseo",
     "",
     {"/home/ann/.paseo/agents/r.json", "/home/ann/.pi/agent/sessions/--w--/a.jsonl",
      "/home/ann/.codex/sessions/2026/01/15/rollout-a.jsonl", "/home/ann/.claude/projects/-w/a.jsonl"}},
    {"proma", "", {"/home/ann/.proma/conversations/c-42.jsonl", "/home/ann/.proma/conversations.json"}},
    {"opencode",
     "",
     {"/o/storage/session/p/ses_1.json", "/o/storage/message/ses_1/msg_1.json", "/o/storage/message/ses_1/msg_2.json",
      "/o/storage/part/msg_1/prt_1.json", "/o/storage/part/msg_2/prt_2.json"}},
    {"hermes", "state.db", {}, true},
    {"ekko", "ekko.db", {}, true},
    {"devin", "sessions.db", {}, true},
    {"mimo-code", "mimocode.db", {}, true},
    {"opencode", "opencode.db", {}, true},
    // Several messages and parts of each.
    {"opencode",
     "",
     {"/o/storage/session/p/ses_1.json", "/o/storage/message/ses_1/msg_1.json", "/o/storage/message/ses_1/msg_2.json",
      "/o/storage/message/ses_1/msg_3.json", "/o/storage/part/msg_1/prt_1.json", "/o/storage/part/msg_2/prt_1.json",
      "/o/storage/part/msg_2/prt_2.json", "/o/storage/part/msg_3/prt_1.json"}},
};

std::vector<std::string_view> split_files(std::string_view rest) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = rest.find(kSeparator);
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) return parts;
        rest.remove_prefix(at + kSeparator.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = tolv::fuzz::process_folder();
    if (size < 2) return 0;
    const Layout& layout = kLayouts[data[0] % std::size(kLayouts)];
    const std::uint8_t flags = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const auto line_end = rest.find('\n');
    const std::string_view id = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);

    tolv::test::MemoryFileSystem memory;
    tolv::DiskFileSystem disk;
    tolv::sessions::ParseRequest request;
    if (layout.database) {
        request.path = folder + "/" + std::string(layout.request);
        std::ofstream file(request.path, std::ios::binary | std::ios::trunc);
        file.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        // A journal left by an earlier input would change what this one reads.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) std::remove((request.path + suffix).c_str());
    } else {
        const auto parts = split_files(rest);
        for (std::size_t i = 0; i < layout.files.size() && i < parts.size() && !layout.files[i].empty(); ++i) {
            memory.add_file(std::string(layout.files[i]), std::string(parts[i]));
        }
        request.path = std::string(layout.request.empty() ? layout.files[0] : layout.request);
    }
    if ((flags & 1) != 0) request.session_id = std::string(id);
    request.truncate = (flags & 2) != 0;

    const tolv::MapEnv env{{"HOME", "/home/ann"}};
    tolv::test::ManualClock clock;
    const tolv::sessions::SessionIo io{layout.database ? static_cast<const tolv::FileSystem&>(disk) : memory, env,
                                       &clock};
    if ((flags & 16) != 0) {
        tolv::sessions::DiscoveryRequest listing;
        listing.project = "*";
        listing.mode = "all";
        if ((flags & 32) == 0 || layout.database) {
            const auto slash = request.path.rfind('/');
            listing.session_dirs = {layout.database ? request.path : request.path.substr(0, slash)};
        }
        (void)tolv::sessions::discover_sessions(io, layout.client, listing);
    }
    const auto result = (flags & 4) != 0
                            ? tolv::sessions::import_session_file(io, layout.client, request, (flags & 8) != 0)
                            : tolv::sessions::parse_session(io, layout.client, request);
    if (const auto* session = std::get_if<tolv::sessions::ImportedSession>(&result)) {
        // Printed as a push prints its body.
        constexpr auto replace = tolv::Json::error_handler_t::replace;
        std::string body;
        for (const tolv::sessions::ImportedMessage& message : session->messages) {
            tolv::sessions::append_message_json(body, message);
        }
        (void)session->metadata.get().dump(-1, ' ', false, replace);
    }
    return 0;
}
