#include "tools/session_probe.h"

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/file_system.h"
#include "core/output/json_output.h"
#include "sessions/common/session_client.h"

namespace tolv::test {
namespace {

using sessions::DiscoveredSession;
using sessions::ImportedSession;
using sessions::SessionError;
using sessions::SessionResult;

constexpr std::string_view kUsage =
    "usage: session_probe parse <client> <path> | list <client> <project> [--session-dir D]...";

struct ListRequest {
    std::string project;
    std::vector<std::string> session_dirs;
};

// The readers and listings the probe reaches, by canonical client name. Each one joins these tables
// when it is built.
struct ProbeReader {
    std::string_view client;
    SessionResult<ImportedSession> (*parse)(const FileSystem& fs, const Env& env, const std::string& path);
};
struct ProbeLister {
    std::string_view client;
    SessionResult<std::vector<DiscoveredSession>> (*list)(const FileSystem& fs, const Env& env,
                                                          const ListRequest& request);
};
constexpr std::span<const ProbeReader> kReaders{};
constexpr std::span<const ProbeLister> kListers{};

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

template <class Entry>
const Entry* find_entry(std::span<const Entry> entries, std::string_view client) {
    for (const Entry& entry : entries) {
        if (entry.client == client) {
            return &entry;
        }
    }
    return nullptr;
}

int print(std::ostream& out, const Json& value, int code) {
    // Names and texts come from the command line and other applications' files: invalid UTF-8 and
    // control characters must come out escaped, never raw and never as an exception.
    write_pretty_json(out, value);
    out << '\n';
    return code;
}

int print_error(std::ostream& out, const SessionError& error) {
    return print(out, session_error_json(error), 1);
}

int usage(ProbeIo& io) {
    io.err << kUsage << '\n';
    return 2;
}

// The client as the capture commands take it: trimmed, aliases mapped, then checked.
std::optional<std::string> checked_client(ProbeIo& io, std::string_view given) {
    const std::string_view client = sessions::canonical_client_name(given);
    if (!sessions::is_supported_client(client)) {
        print_error(io.out, sessions::unsupported_client_error(client));
        return std::nullopt;
    }
    return std::string(client);
}

int run_parse(const std::vector<std::string>& args, ProbeIo& io) {
    if (args.size() != 3) {
        return usage(io);
    }
    const auto client = checked_client(io, args[1]);
    if (!client) {
        return 1;
    }
    const ProbeReader* reader = find_entry(kReaders, *client);
    if (reader == nullptr) {
        return print_error(io.out, SessionError{"No reader for " + *client + " in this build"});
    }
    auto result = reader->parse(io.fs, io.env, args[2]);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return print_error(io.out, *error);
    }
    return print(io.out, session_json(std::get<ImportedSession>(result)), 0);
}

int run_list(const std::vector<std::string>& args, ProbeIo& io) {
    if (args.size() < 3) {
        return usage(io);
    }
    ListRequest request{args[2], {}};
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--session-dir" && i + 1 < args.size()) {
            request.session_dirs.push_back(args[++i]);
        } else if (args[i].starts_with("--session-dir=")) {
            request.session_dirs.push_back(args[i].substr(std::string_view("--session-dir=").size()));
        } else {
            return usage(io);
        }
    }
    const auto client = checked_client(io, args[1]);
    if (!client) {
        return 1;
    }
    const ProbeLister* lister = find_entry(kListers, *client);
    if (lister == nullptr) {
        return print_error(io.out, SessionError{"No session listing for " + *client + " in this build"});
    }
    auto result = lister->list(io.fs, io.env, request);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return print_error(io.out, *error);
    }
    return print(io.out, listing_json(std::get<std::vector<DiscoveredSession>>(result)), 0);
}

}  // namespace

Json session_json(const ImportedSession& session) {
    Json json = Json::object();
    json["thread_id"] = session.thread_id;
    json["title"] = session.title;
    json["source"] = session.source;
    json["project"] = optional_text(session.project);
    json["workspace"] = optional_text(session.workspace);
    json["messages"] = Json(session.messages);
    json["metadata"] = session.metadata.get();
    return json;
}

Json listing_json(const std::vector<DiscoveredSession>& listing) {
    Json entries = Json::array();
    for (const DiscoveredSession& entry : listing) {
        Json json = Json::object();
        json["path"] = entry.path;
        json["session_id"] = entry.session_id;
        json["project_name"] = optional_text(entry.project_name);
        json["project_path"] = optional_text(entry.project_path);
        json["updated_at"] = entry.updated_at;
        json["user_message_count"] = entry.user_message_count;
        json["assistant_message_count"] = entry.assistant_message_count;
        json["file_modified_at"] = entry.file_modified_at;
        entries.push_back(std::move(json));
    }
    return entries;
}

Json session_error_json(const SessionError& error) {
    Json json = Json::object();
    json["message"] = error.message;
    json["hint"] = optional_text(error.hint);
    json["skipped"] = error.skipped;
    json["not_found"] = error.not_found;
    return json;
}

int run_session_probe(const std::vector<std::string>& args, ProbeIo& io) {
    if (args.empty()) {
        return usage(io);
    }
    if (args[0] == "parse") {
        return run_parse(args, io);
    }
    if (args[0] == "list") {
        return run_list(args, io);
    }
    return usage(io);
}

}  // namespace tolv::test
