// The records the terminal interface shows, and the lenient readers that make them from the server's
// replies: a missing key or a value of another JSON type never fails, it falls back to another key
// or to a default, so an odd reply still draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/output/json_output.h"

namespace tolv::tui {

struct MemoryRow {
    std::string id;
    std::string title;
    std::string content;
    std::string created;  // up to 10 characters: the date
    double importance = 0.5;
    // Set where the server gave no title (missing, null, empty): the list shows "Untitled", which nobody
    // typed, so an editor opened on the row starts from an empty title.
    bool untitled = false;

    bool operator==(const MemoryRow&) const = default;
};

struct ThreadRow {
    std::string id;
    std::string title;
    std::string summary;
    std::string source;
    std::string date;  // up to 10 characters
    std::int64_t message_count = 0;

    bool operator==(const ThreadRow&) const = default;
};

struct FeedEventRow {
    std::string id;
    std::string event_type;
    std::string title;
    std::string description;
    std::string severity;
    std::string created;  // up to 19 characters: date and time to the second
    std::string source;
    bool resolved = false;

    bool operator==(const FeedEventRow&) const = default;
};

struct GraphNodeRow {
    std::string id;
    std::string label;
    std::string node_type;  // upper case

    bool operator==(const GraphNodeRow&) const = default;
};

struct GraphEdgeRow {
    std::string source;  // node ids
    std::string target;
    std::string relationship;

    bool operator==(const GraphEdgeRow&) const = default;
};

struct GraphSnapshot {
    std::vector<GraphNodeRow> nodes;
    std::vector<GraphEdgeRow> edges;
    std::uint64_t communities = 0;

    bool operator==(const GraphSnapshot&) const = default;
};

struct WorkingMemoryDoc {
    std::string date;
    std::string content;
    bool exists = false;

    bool operator==(const WorkingMemoryDoc&) const = default;
};

struct AccessSettings {
    std::vector<std::string> ip_allowlist;
    bool bind_backend_all_interfaces = false;
    // Whether the server reported each. One it did not report is shown as unread and never written
    // back: its value here is only the default.
    bool ip_allowlist_known = true;
    bool bind_known = true;

    bool operator==(const AccessSettings&) const = default;
};

struct PurposeRow {
    std::string purpose;
    std::string assignment;  // "{provider} / {model}", or the provider alone

    bool operator==(const PurposeRow&) const = default;
};

MemoryRow read_memory_row(const Json& object);
// The memory `id` as a read of it gave it, its title and content as the server holds them (a title that
// is missing, null or empty is empty: the editor opened on it must not write "Untitled" back); none
// when the reply does not hold the content as a string (an empty object, an error sent with 200,
// another release's wrapper) or names another memory: such a reply is not the memory, and nothing
// edited from it is written back.
std::optional<MemoryRow> read_fetched_memory(const Json& reply, std::string_view id);
// The rows of "memories", else "results", else of the reply itself when it is an array.
std::vector<MemoryRow> read_memory_rows(const Json& reply);
// The memory a create answered with; what the server left out is taken from what was submitted.
MemoryRow read_created_memory(const Json& reply, std::string_view title, std::string_view content);
// "pagination"."total" when a non-negative integer (its low 32 bits), else 0.
std::uint32_t read_pagination_total(const Json& reply);

ThreadRow read_thread_row(const Json& object);
std::vector<ThreadRow> read_thread_rows(const Json& reply);
// "[role] content" and a blank line per message.
std::string read_transcript(const Json& reply);

FeedEventRow read_feed_event(const Json& object);
std::vector<FeedEventRow> read_feed_events(const Json& reply);

GraphNodeRow read_graph_node(const Json& object);
GraphEdgeRow read_graph_edge(const Json& object);
GraphSnapshot read_graph(const Json& reply);

WorkingMemoryDoc read_working_memory(const Json& reply);
AccessSettings read_access_settings(const Json& reply);
// `shown` with each member that the reply's settings hold ("ipAllowlist" as an array,
// "bindBackendAllInterfaces" as a boolean) read as `read_access_settings` reads it, and known from then
// on; the others stay.
AccessSettings read_access_settings_over(const Json& reply, AccessSettings shown);
// The settings a reply holds, each known only where it holds it; none when it holds neither. The
// allow-list and the LAN switch are written back from what was read, so a setting the reply lacks is
// unknown rather than its default.
std::optional<AccessSettings> read_held_access_settings(const Json& reply);
// "error: ...", "running → URL", "running" or "stopped".
std::string read_remote_access(const Json& reply);
// "model (cached)", "model (not installed)", the model or the state alone, or "(unknown)".
std::string read_model_status(const Json& reply, std::string_view key);
// The embedding model's status, then the language model's.
std::pair<std::string, std::string> read_model_statuses(const Json& reply);
// An array's provider names in order, or an object's keys sorted byte by byte.
std::vector<std::string> read_provider_names(const Json& value);
std::optional<std::string> provider_name_of(const Json& element);
// One row per entry of "purposes", sorted by purpose.
std::vector<PurposeRow> read_purposes(const Json& reply);

}  // namespace tolv::tui
