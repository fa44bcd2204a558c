// `memories add`: POST /memories with the content (an argument or standard input), its labels,
// provenance and event dates, then the stored memory's id.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/memory_render.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_filters.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "command_kit/provenance.h"
#include "command_kit/secret_input.h"

namespace tolv {
namespace {

// At most this many indices in one `--source-range`.
constexpr std::int64_t kMaxSourceRangeMessages = 10000;

// The moments a memory can speak of, in the order of the `--when` message.
constexpr std::string_view kTemporalContexts[] = {"past", "present", "future", "timeless"};

// With `--stdin`: all of standard input as UTF-8 text without its trailing line feeds (a carriage
// return before them stays); else the CONTENT argument unchanged.
std::string read_content(const cli::MemAddArgs& args, std::istream& in) {
    if (args.stdin) {
        std::string text = stdin_text(in, kWholeInputCap, "1 GiB");
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    if (args.content) {
        return *args.content;
    }
    throw Error("provide content as an argument or use --stdin");
}

std::int64_t read_bound(std::string_view text, std::string_view name) {
    if (auto value = parse_decimal_i64(trim_white_space(text))) {
        return *value;
    }
    throw Error("--source-range " + std::string(name) + " must be an integer (got '" + std::string(text) + "')");
}

// START, START+1, ..., END from "START:END" (split at the first ":"; each side trimmed of Unicode white
// space and read as a decimal integer with an optional sign).
std::vector<std::int64_t> parse_source_range(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw Error("--source-range must be START:END (e.g. 12:18)");
    }
    const std::int64_t start = read_bound(text.substr(0, colon), "START");
    const std::int64_t end = read_bound(text.substr(colon + 1), "END");
    if (start < 0 || end < 0) {
        throw Error("--source-range indices must be non-negative");
    }
    if (end < start) {
        throw Error("--source-range END (" + std::to_string(end) + ") must be >= START (" + std::to_string(start) +
                    ")");
    }
    // Both are non-negative, so the difference cannot overflow.
    if (end - start >= kMaxSourceRangeMessages) {
        throw Error("--source-range spans more than " + std::to_string(kMaxSourceRangeMessages) +
                    " messages; narrow it");
    }
    return inclusive_range_to_vec(start, end);
}

void require_temporal_context(std::string_view value) {
    if (std::find(std::begin(kTemporalContexts), std::end(kTemporalContexts), value) != std::end(kTemporalContexts)) {
        return;
    }
    throw Error("invalid --when: " + std::string(value) + ". Expected one of: " + join_with_commas(kTemporalContexts));
}

// content, importance, source, the provenance members, id, title, labels, unit_type, event_start,
// event_end, source_thread_id, source_message_indices, metadata and temporal_context: the keys in the
// order the server documents, each only when its option was given. An invalid `--source-range` is
// refused before an invalid `--when`.
Json create_body(const cli::MemAddArgs& args, const std::string& content, const std::vector<std::string_view>& labels,
                 const Env& env) {
    Json body = Json::object();
    body["content"] = content;
    body["importance"] = std::isfinite(args.importance) ? Json(args.importance) : Json(nullptr);
    body["source"] = args.source;
    const std::string_view source_app = args.source_app ? std::string_view(*args.source_app) : args.source;
    const Json provenance = agent_provenance_metadata(args.agent_id, source_app, args.host_agent_id, env);
    for (const auto& [key, value] : provenance.items()) {
        body[key] = value;
    }
    if (args.memory_id) {
        body["id"] = *args.memory_id;
    }
    if (args.title) {
        body["title"] = *args.title;
    }
    if (!labels.empty()) {
        body["labels"] = labels;
    }
    if (args.unit_type) {
        body["unit_type"] = *args.unit_type;
    }
    if (args.event_start) {
        body["event_start"] = *args.event_start;
    }
    if (args.event_end) {
        body["event_end"] = *args.event_end;
    }
    if (args.source_thread_id) {
        body["source_thread_id"] = *args.source_thread_id;
    }
    if (args.source_message_range) {
        body["source_message_indices"] = parse_source_range(*args.source_message_range);
    }
    if (args.source_message_id) {
        body["metadata"] = Json::object({{"source_message_id", *args.source_message_id}});
    }
    if (args.temporal_context) {
        require_temporal_context(*args.temporal_context);
        body["temporal_context"] = *args.temporal_context;
    }
    return body;
}

// What the reply of POST /memories says about the stored memory.
struct CreatedMemory {
    std::string id;                        // memory.id, else memory_id, else id, else ""
    std::string action;                    // "created" unless the reply names another
    std::optional<std::string> unit_type;  // the reply's, else the one asked for
    std::string title;                     // the reply's, else the one asked for
};

CreatedMemory read_created_memory(const Json& reply, const cli::MemAddArgs& args) {
    static const Json kMissing;
    const Json* member = json_member(reply, "memory");
    const Json& memory = member != nullptr ? *member : kMissing;
    CreatedMemory created;
    if (auto id = json_member_text(memory, "id")) {
        created.id = *id;
    } else if (auto memory_id = json_member_text(reply, "memory_id")) {
        created.id = *memory_id;
    } else {
        created.id = json_str_or_empty(reply, "id");
    }
    created.action = std::string(json_member_text(reply, "action").value_or("created"));
    if (auto unit_type = json_member_text(memory, "unit_type")) {
        created.unit_type = std::string(*unit_type);
    } else {
        created.unit_type = args.unit_type;
    }
    if (auto title = json_member_text(memory, "title")) {
        created.title = *title;
    } else {
        created.title = args.title.value_or("");
    }
    return created;
}

Json created_json(const CreatedMemory& created) {
    Json out = Json::object();
    out["success"] = true;
    out["id"] = created.id;
    out["action"] = created.action;
    out["title"] = created.title;
    out["unit_type"] = created.unit_type ? Json(*created.unit_type) : Json(nullptr);
    return out;
}

void print_created(TextOut& out, const CreatedMemory& created, const cli::MemAddArgs& args,
                   const std::vector<std::string_view>& labels) {
    out << (created.action == "updated" ? "Updated" : "Created") << ": " << created.id << '\n';
    if (args.title) {
        out << "  title: " << *args.title << '\n';
    }
    if (created.unit_type && *created.unit_type != kDefaultUnitType) {
        out << "  type: " << *created.unit_type << '\n';
    }
    if (!labels.empty()) {
        out << "  labels: " << join_with_commas(labels) << '\n';
    }
}

}  // namespace

void memories_add(const cli::MemAddArgs& args, Context& context) {
    // The unit type is checked before standard input is read, so a wrong type costs no input.
    if (args.unit_type) {
        require_unit_type(*args.unit_type);
    }
    const std::string content = read_content(args, context.in());
    const auto labels = cli::collect_label_args(args.labels);
    Json body = create_body(args, content, labels, context.env());
    const ApiClient& client = context.client();
    if (auto space_id = resolve_space(args.space, args.space_id, client)) {
        body["space_id"] = std::move(*space_id);
    }
    if (args.contribute) {
        body["contribution"] = Json::object({{"act", "copy"}});
    }
    const CreatedMemory created =
        read_created_memory(client.post_json("/memories", body, timeouts::kWorkSeconds, ReplyRead::Result), args);
    context.emit([&] { return created_json(created); },
                 [&](TextOut& out) { print_created(out, created, args, labels); });
}

}  // namespace tolv
