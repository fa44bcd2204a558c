#include "commands/skills/skill_hosts.h"

#include "commands/skills/args.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_filters.h"
#include "core/json/json_string_lists.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/style.h"
#include "skill_projection/control.h"
#include "skill_projection/fetch.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/operations.h"
#include "skill_projection/refresh.h"
#include "skill_projection/paths.h"
#include "skill_projection/withdraw.h"

namespace tolv {
namespace {

std::string join_names(const std::vector<std::string_view>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : ", ";
        text += items[i];
    }
    return text;
}

std::span<const Json> array_member(const Json& document, std::string_view key) {
    const auto it = document.is_object() ? document.find(key) : document.end();
    if (it == document.end() || !it->is_array()) {
        return {};
    }
    return std::span<const Json>(it->get_ref<const Json::array_t&>());
}

bool is_false(const Json& document, std::string_view key) {
    const auto it = document.is_object() ? document.find(key) : document.end();
    return it != document.end() && it->is_boolean() && !it->get<bool>();
}

ProjectionIo projection_io(Context& ctx) {
    ProjectionIo io{ctx.fs(), ctx.env(), ctx.clock(), ctx.process_running()};
    io.warn = ctx.warnings();
    return io;
}

// An error line the verb prints itself, with what follows it.
void print_error(TextOut& err, std::string_view message) {
    err << styled("error:", style_fg(BasicColor::Red, Bold)) << ' ' << message << '\n';
}

// Where each edited copy the run moved out of a host folder now is; each it could not keep: the cause,
// then where the copy still is and what to do; and each it waits for: where it is and from when a run
// keeps it.
void print_withdrawals(TextOut& err, const ProjectionIo& io) {
    for (const KeptCopy& copy : io.kept_copies) {
        err << "Kept your edited copy of " << copy.entry << ": " << copy.path << '\n';
    }
    for (const UnkeptCopy& copy : io.unkept_copies) {
        print_error(err, copy.message);
        err << "Your edited copy of " << copy.entry << " is still at " << copy.path
            << ", where nothing removes it: copy your changes from there, or mend the cause and a later run keeps "
               "it.\n";
    }
    for (const WaitingCopy& copy : io.waiting_copies) {
        err << copy.message << '\n';
    }
}

// Runs the remote work of a verb, its output included, and tells the edited copies it met on stderr:
// after the text result, and before the error of a failed run also with --json (a failed run prints no
// result to list them in). A run that could not keep one did not do all it was asked: exit code 1,
// its result printed all the same. One that waits for the age limit is no error.
template <class Work>
void with_withdrawals_told(Context& ctx, ProjectionIo& io, Work&& work) {
    try {
        work();
    } catch (...) {
        print_withdrawals(ctx.err(), io);
        throw;
    }
    if (!ctx.json()) {
        print_withdrawals(ctx.err(), io);
    }
    if (!io.unkept_copies.empty()) {
        throw Exit{1};
    }
}

// The copies kept or not kept while the refresh was claimed (the sweep of another root's copies, the
// hosts of a pending detach linked again, a move cut short settled) are in no host report: the result
// lists them itself.
void add_claim_withdrawals(Json& result, const ProjectionIo& io, const WithdrawalCounts& claim) {
    add_withdrawal_issues(result, withdrawal_issues(io, {}, claim));
}

bool is_remote(Context& ctx) {
    return is_remote_base_url(ctx.client().base_url());
}

ProjectionPaths remote_preparation(Context& ctx) {
    const ApiClient& client = ctx.client();
    return resolve_projection_paths(ctx.env(), compute_destination_identity(client.base_url(), client.api_key()));
}

// A blank host would address the registration collection itself ("/skills/registration/"), so it is
// refused before any request.
std::string registration_path(Context& ctx, const std::string& host) {
    ctx.refuse_blank_id(host, "No host key provided");
    return "/skills/registration/" + encode_path_segment(host);
}

std::string host_status_text(const Json& row) {
    std::string status;
    if (json_member_true(row, "registered") && json_member_true(row, "installed")) {
        const std::string blocked = join_names(collect_skill_names(array_member(row, "projection_issues")));
        const std::int64_t live = json_member_i64(row, "linked_count").value_or(0);
        status = "connected (" + std::to_string(live) + " live" + (blocked.empty() ? "" : "; blocked: " + blocked) + ")";
    } else if (json_str_or_empty(row, "state") == "shared") {
        status = "detected (shared directory active for " +
                 join_names(collect_str_items(array_member(row, "shared_with"))) + ")";
    } else {
        status = "detected";
    }
    std::string line = json_str_or_empty(row, "name") + "  " + json_str_or_empty(row, "host") + "  " + status;
    if (const auto it = row.find("override"); it != row.end() && it->is_string()) {
        line += "  path:" + it->get<std::string>();
    }
    return line;
}

}  // namespace

void print_host_status(TextOut& out, const Json& document) {
    const std::span<const Json> rows = array_member(document, "hosts");
    const std::vector<const Json*> installed = filter_installed_items(rows);
    if (installed.empty()) {
        out << "No supported AI tools detected on this machine.\n";
    }
    for (const Json* row : installed) {
        out << host_status_text(*row) << '\n';
    }
    if (rows.size() > installed.size()) {
        out << std::to_string(rows.size() - installed.size())
            << " more supported but not detected. Installed somewhere custom (e.g. WSL)? tolv skills connect <host> "
               "--path <dir>\n";
    }
}

void print_disconnect(TextOut& out, const std::string& host, const Json& document) {
    if (json_member_true(document, "projection_retained")) {
        out << "Disconnected: " << host << " (shared projection retained for "
            << join_names(collect_str_items(array_member(document, "retained_by"))) << ")\n";
    } else {
        out << "Disconnected: " << host << '\n';
    }
}

void skills_hosts(const cli::SkillsJsonOnlyArgs&, Context& ctx) {
    Json document;
    if (is_remote(ctx)) {
        ProjectionIo io = projection_io(ctx);
        document = client_projection_status(io, ctx.client().base_url(), ctx.client().api_key());
    } else {
        document = ctx.client().get_json("/skills/registration", {}, timeouts::kStandardSeconds);
    }
    ctx.emit([&] { return document; }, [&](TextOut& out) { print_host_status(out, document); });
}

namespace {

void print_not_detected(TextOut& out, const std::string& host) {
    out << host
        << " isn't detected on this machine. If it's installed somewhere custom (e.g. WSL), pass --path "
           "<config-dir>.\n";
}

bool reports_not_installed(const Json& reply) {
    return is_false(reply, "installed") || (reply.is_object() && json_str_or_empty(reply, "action") == "not_installed");
}

std::optional<std::uint64_t> unsigned_member(const Json& document, std::string_view key) {
    const auto it = document.is_object() ? document.find(key) : document.end();
    if (it == document.end()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        return it->get<std::uint64_t>();
    }
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    }
    return std::nullopt;
}

// A connect that would move a connected host to a folder where the host is not found leaves it where
// it is, and says where, after the not-detected line.
void remote_connect_run(Context& ctx, ProjectionIo& io, const ProjectionPaths& paths, const std::string& host,
                        const std::optional<std::string>& path, std::optional<std::string>& moving_from) {
    const ConnectRefreshStart start = begin_connect_refresh(io, paths, host, path);
    if (start.move) {
        moving_from = start.move->from;
    }
    const WithdrawalCounts claim = withdrawal_counts(io);
    Json result;
    // A connect refused or overtaken here leaves no folder of its own recorded for the host.
    try {
        SnapshotOutcome outcome;
        if (!start.host_not_found) {
            outcome = fetch_active_skill_projection(io, ctx.client(), paths, start.ticket);
        }
        result = finish_connect_refresh(io, paths, start, outcome, host);
    } catch (const Error&) {
        abandon_connect_refresh(io, paths, start);
        throw;
    }
    add_claim_withdrawals(result, io, claim);
    ctx.emit([&] { return result; },
             [&](TextOut& out) {
                 if (reports_not_installed(result)) {
                     print_not_detected(out, host);
                     return;
                 }
                 if (host == "all") {
                     const std::span<const Json> results = array_member(result, "results");
                     const std::uint64_t locations = unsigned_member(result, "location_count").value_or(results.size());
                     const std::uint64_t tools = unsigned_member(result, "tool_count").value_or(locations);
                     out << "Connected: " << std::to_string(tools) << " tools across " << std::to_string(locations)
                         << " host locations (" << std::to_string(sum_linked_counts(results)) << " skill links live)\n";
                 } else {
                     out << "Connected: " << host << " ("
                         << std::to_string(json_member_i64(result, "linked_count").value_or(0)) << " skills live)\n";
                 }
                 out << "Refresh after remote changes: tolv skills sync\n";
             });
    if (start.move && reports_not_installed(result)) {
        ctx.err() << host << " stays connected in " << start.move->from << '\n';
    }
}

void remote_connect(Context& ctx, const std::string& host, const std::optional<std::string>& path) {
    const ProjectionPaths paths = remote_preparation(ctx);
    if (host == "all" && path) {
        throw Error("--path cannot be used with host 'all'");
    }
    ProjectionIo io = projection_io(ctx);
    // The folder a move takes the host from, once the move has started.
    std::optional<std::string> moving_from;
    try {
        with_withdrawals_told(ctx, io, [&] { remote_connect_run(ctx, io, paths, host, path, moving_from); });
    } catch (const Error& error) {
        // A move that failed says where the host stays, as one to a folder where it is not found does;
        // an edited copy the move could not keep says it itself.
        if (!moving_from || dynamic_cast<const StaysInFormerFolderError*>(&error) != nullptr ||
            !stays_connected_in(io, paths, host, *moving_from)) {
            throw;
        }
        print_error(ctx.err(), error.chain());
        ctx.err() << host << " stays connected in " << *moving_from << '\n';
        throw Exit{1};
    }
}

Json skipped_sync(Context& ctx, const ProjectionPaths& paths, const char* reason, std::optional<bool> suspended) {
    Json result = Json::object();
    result["mode"] = "client_projection";
    result["projection_root"] = path_to_json_string(paths.projection_root);
    result["skill_count"] = list_dir_sorted(ctx.fs(), paths.projection_root).size();
    result["tool_count"] = 0;
    result["hosts"] = Json::array();
    result["skipped"] = reason;
    if (suspended) {
        result["suspended"] = *suspended;
    }
    return result;
}

Json remote_sync(Context& ctx, ProjectionIo& io) {
    const ProjectionPaths paths = remote_preparation(ctx);
    const SyncRefreshStart start = begin_sync_refresh(io, paths, false);
    const WithdrawalCounts claim = withdrawal_counts(io);
    Json result;
    if (!start.ticket) {
        result = skipped_sync(ctx, paths, start.suspended ? "suspended" : "no_connected_hosts", start.suspended);
    } else {
        const SnapshotOutcome outcome = fetch_active_skill_projection(io, ctx.client(), paths, *start.ticket);
        try {
            result = sync_client_projection(io, paths, *start.ticket, outcome);
        } catch (const ProjectionCancelledError&) {
            result = skipped_sync(ctx, paths, "authority_changed", std::nullopt);
        }
    }
    add_claim_withdrawals(result, io, claim);
    return result;
}

// What a sync that refreshed nothing says instead of its counts. With no connected host the counts
// (all but the installed skills 0) say it themselves.
std::optional<std::string_view> skipped_sync_text(const Json& result) {
    const std::string skipped = result.is_object() ? json_str_or_empty(result, "skipped") : std::string();
    if (skipped == "suspended") {
        return "Skill projection is suspended: the server refused the API key. Fix the key, then run 'tolv skills "
               "connect <host>' to restore the skills.";
    }
    if (skipped == "authority_changed") {
        return "Skipped: another refresh of the skill projection took over.";
    }
    return std::nullopt;
}

}  // namespace

void skills_connect(const cli::SkillsConnectArgs& args, Context& ctx) {
    const std::string& host = args.host;
    const std::optional<std::string>& path = args.path;
    if (is_remote(ctx)) {
        remote_connect(ctx, host, path);
        return;
    }
    const ApiClient& client = ctx.client();
    const std::string registration = registration_path(ctx, host);
    if (path) {
        client.put_json(registration + "/config-dir", Json{{"config_dir", *path}}, timeouts::kStandardSeconds,
                        ReplyRead::Any);
    }
    const Json reply = client.post_json(registration, Json::object(), timeouts::kStandardSeconds);
    ctx.emit([&] { return reply; },
             [&](TextOut& out) {
                 if (reports_not_installed(reply)) {
                     print_not_detected(out, host);
                     return;
                 }
                 const auto live = json_member_i64(reply, "linked_count");
                 out << "Connected: " << host;
                 if (live) {
                     out << " (" << std::to_string(*live) << " skills live)";
                 }
                 out << '\n';
             });
}

void skills_sync(const cli::SkillsJsonOnlyArgs&, Context& ctx) {
    if (is_remote(ctx)) {
        ProjectionIo io = projection_io(ctx);
        with_withdrawals_told(ctx, io, [&] {
            const Json result = remote_sync(ctx, io);
            ctx.emit([&] { return result; },
                     [&](TextOut& out) {
                         if (const auto skipped = skipped_sync_text(result)) {
                             out << *skipped << '\n';
                             return;
                         }
                         const std::span<const Json> hosts = array_member(result, "hosts");
                         const std::uint64_t tools = unsigned_member(result, "tool_count").value_or(hosts.size());
                         out << "Refreshed " << std::to_string(json_member_i64(result, "skill_count").value_or(0))
                             << " active skills for " << std::to_string(tools) << " connected tools across "
                             << std::to_string(hosts.size()) << " host locations.\n";
                     });
        });
        return;
    }
    ctx.emit(
        [] {
            return Json{{"mode", "server_projection"},
                        {"action", "not_needed"},
                        {"message", "The local server keeps connected hosts synchronized automatically."}};
        },
        [](TextOut& out) { out << "Connected hosts are synchronized automatically by the local server.\n"; });
}

void skills_disconnect(const cli::SkillsHostArgs& args, Context& ctx) {
    const std::string& host = args.host;
    if (is_remote(ctx)) {
        ProjectionIo io = projection_io(ctx);
        with_withdrawals_told(ctx, io, [&] {
            Json reply;
            try {
                reply = disconnect_projection_host(io, ctx.client().base_url(), ctx.client().api_key(), host);
            } catch (const StaysConnectedError& error) {
                // What was disconnected all the same is a result, as a sync that could not keep a copy
                // prints its own; the hosts that stay connected are the error after it.
                if (const Json* done = error.disconnected()) {
                    const std::vector<std::string>& hosts = error.disconnected_hosts();
                    ctx.emit([&] { return *done; },
                             [&](TextOut& out) {
                                 print_disconnect(out, join_names({hosts.begin(), hosts.end()}), *done);
                             });
                }
                throw;
            }
            ctx.emit([&] { return reply; }, [&](TextOut& out) { print_disconnect(out, host, reply); });
        });
        return;
    }
    const Json reply = ctx.client().delete_json(registration_path(ctx, host), {}, timeouts::kStandardSeconds);
    ctx.emit([&] { return reply; }, [&](TextOut& out) { print_disconnect(out, host, reply); });
}

}  // namespace tolv
