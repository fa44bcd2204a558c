/*
 * Turns parsed server replies into the plain records that the terminal interface draws. Small
 * helpers look a value up under several candidate keys, the row readers build one record from one
 * object with them, and the list readers find the array in a reply and run a row reader over its
 * elements. The readers of settings, remote access, models and purposes follow the same pattern
 * but return a merged record or finished text. The helpers hand out views and pointers into the
 * reply, so the reply must outlive them, while the finished records own their strings.
 */
#include "tui/client/replies.h"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv::tui {
namespace {

// The value of the first of `keys` that is present, whatever its type; the caller then takes it or
// its default without looking further.
const Json* first_present(const Json& value, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (const Json* found = json_member(value, key)) {
            return found;
        }
    }
    return nullptr;
}

// The view points at the string stored inside `value`, so it must not be kept after that Json is
// changed or destroyed. Paired with `first_present`, a first key of another type gives nothing,
// even where a later key holds a string.
std::optional<std::string_view> as_text(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return std::string_view(value->get_ref<const std::string&>());
}

// The first of `keys` whose value is a string (keys of another type are passed over).
std::optional<std::string_view> first_text(const Json& value, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (auto text = json_member_text(value, key)) {
            return text;
        }
    }
    return std::nullopt;
}

// An empty string counts as a value here and is kept; `nonempty_or` is the one that replaces it.
std::string text_or(std::optional<std::string_view> text, std::string_view fallback) {
    return std::string(text ? *text : fallback);
}

// A string that is not empty, else `fallback`.
std::string nonempty_or(std::optional<std::string_view> text, std::string_view fallback) {
    return std::string(text && !text->empty() ? *text : fallback);
}

// Missing text becomes an empty string. A timestamp such as "2024-05-01T10:20:30.123Z" cut at 10
// leaves "2024-05-01", and cut at 19 leaves "2024-05-01T10:20:30".
std::string cut(std::optional<std::string_view> text, std::size_t count) {
    return text ? std::string(first_chars(*text, count)) : std::string();
}

// The elements of `key` when an array, else of the reply itself when it is one.
std::span<const Json> list_of(const Json& reply, std::string_view key) {
    const Json* found = json_member(reply, key);
    if (found != nullptr && found->is_array()) {
        return json_array_elements(*found);
    }
    return json_array_elements(reply);
}

// Gives exactly one row per element, in order. An element that lacks the expected keys is not
// dropped but becomes a row of defaults, so row counts match the array's length.
template <class Row, class Read>
std::vector<Row> read_each(std::span<const Json> elements, Read read) {
    std::vector<Row> rows;
    rows.reserve(elements.size());
    for (const Json& element : elements) {
        rows.push_back(read(element));
    }
    return rows;
}

// The settings object of an access-settings reply: its "settings" when present, else the reply.
const Json& access_settings_of(const Json& reply) {
    // The member is taken whatever its type, so a "settings" that is not an object still hides
    // settings placed directly in the reply.
    const Json* found = json_member(reply, "settings");
    return found != nullptr ? *found : reply;
}

}  // namespace

MemoryRow read_memory_row(const Json& object) {
    MemoryRow row;
    row.id = text_or(json_member_text(object, "id"), "");
    const auto title = json_member_text(object, "title");
    // Recorded before the placeholder goes in, because afterwards a missing title and a real title
    // of "Untitled" look the same.
    row.untitled = !title || title->empty();
    row.title = nonempty_or(title, "Untitled");
    row.content = text_or(json_member_text(object, "content"), "");
    row.created = cut(json_member_text(object, "created_at"), 10);
    row.importance = json_member_f64(object, "importance").value_or(0.5);
    return row;
}

std::optional<MemoryRow> read_fetched_memory(const Json& reply, std::string_view id) {
    // An empty string passes this test, so a memory whose content is really empty can still be
    // opened; a missing or non-string content cannot.
    if (!json_member_text(reply, "content")) {
        return std::nullopt;
    }
    MemoryRow row = read_memory_row(reply);
    // A reply without an id is accepted, and its row keeps an empty id. A different id means the
    // content belongs to another memory and must not reach an editor opened on this one.
    if (!row.id.empty() && row.id != id) {
        return std::nullopt;
    }
    // Undoes the placeholder that `read_memory_row` put in; `untitled` itself stays set.
    if (row.untitled) {
        row.title.clear();
    }
    return row;
}

std::vector<MemoryRow> read_memory_rows(const Json& reply) {
    // The first key present decides: a "memories" that is not an array hides "results".
    const Json* found = first_present(reply, {"memories", "results"});
    std::span<const Json> elements;
    if (found == nullptr) {
        elements = json_array_elements(reply);
    } else if (found->is_array()) {
        elements = json_array_elements(*found);
    } else {
        elements = json_array_elements(reply);
    }
    return read_each<MemoryRow>(elements, read_memory_row);
}

MemoryRow read_created_memory(const Json& reply, std::string_view title, std::string_view content) {
    // The memory may be wrapped under one of these keys or be the reply itself, so one row reader
    // serves both forms.
    const Json* object = first_present(reply, {"memory", "created_memory", "result"});
    MemoryRow row = read_memory_row(object != nullptr ? *object : reply);
    // A wrapped memory may lack its id while the outer reply carries it, so this looks at `reply`
    // rather than `object`.
    if (row.id.empty()) {
        row.id = text_or(as_text(first_present(reply, {"id", "memory_id"})), "");
    }
    const std::string_view trimmed = trim_white_space(title);
    // The test is on the text, not on `untitled`, so a returned title that reads "Untitled" is
    // also replaced by the submitted one. If the submitted title is blank, the row keeps the
    // placeholder and its flag.
    if (row.title == "Untitled" && !trimmed.empty()) {
        row.title = std::string(trimmed);
        row.untitled = false;
    }
    // The submitted content goes in as typed, without the trimming the title gets.
    if (row.content.empty()) {
        row.content = std::string(content);
    }
    return row;
}

std::uint32_t read_pagination_total(const Json& reply) {
    const Json* pagination = json_member(reply, "pagination");
    if (pagination == nullptr) {
        return 0;
    }
    // The cast wraps rather than clamps: 4294967301 becomes 5.
    return static_cast<std::uint32_t>(json_member_u64(*pagination, "total").value_or(0));
}

ThreadRow read_thread_row(const Json& object) {
    ThreadRow row;
    // "messages" is read as a count here, unlike in `read_transcript`, where it is the array of
    // messages. When it is not an integer, "message_count" is tried, then 0.
    row.message_count = json_member_i64(object, "messages").value_or(json_member_i64(object, "message_count").value_or(0));
    // The first key present decides: a "date" holding a number gives an empty date even if
    // "last_activity" holds text.
    row.date = cut(as_text(first_present(object, {"date", "last_activity", "created_at"})), 10);
    const auto id = json_member_text(object, "id");
    // An empty "id" is treated like a missing one, so "thread_id" still gets its turn.
    row.id = id && !id->empty() ? std::string(*id) : text_or(json_member_text(object, "thread_id"), "");
    row.title = nonempty_or(json_member_text(object, "title"), "Untitled Thread");
    row.summary = text_or(json_member_text(object, "summary"), "");
    row.source = text_or(json_member_text(object, "source"), "");
    return row;
}

std::vector<ThreadRow> read_thread_rows(const Json& reply) {
    return read_each<ThreadRow>(list_of(reply, "threads"), read_thread_row);
}

std::string read_transcript(const Json& reply) {
    const Json* messages = json_member(reply, "messages");
    std::string text;
    if (messages == nullptr || !messages->is_array()) {
        return text;
    }
    for (const Json& message : *messages) {
        text += '[';
        // A message with role "user" and content "hi" adds "[user] hi" and a blank line. One with
        // neither key still adds "[?] ", so no message vanishes from the transcript.
        text += text_or(json_member_text(message, "role"), "?");
        text += "] ";
        text += text_or(first_text(message, {"content", "text"}), "");
        text += "\n\n";
    }
    return text;
}

FeedEventRow read_feed_event(const Json& object) {
    // A null value stands in for missing metadata, so the lookups below need no pointer check.
    // Being static, it outlives the reference and the views taken from it.
    static const Json kNoMetadata;
    const Json* found = json_member(object, "metadata");
    const Json& metadata = found != nullptr ? *found : kNoMetadata;
    FeedEventRow row;
    row.id = text_or(first_text(object, {"id", "event_id"}), "");
    row.event_type = text_or(first_text(object, {"event_type", "type"}), "event");
    row.title = nonempty_or(json_member_text(object, "title"), "Untitled event");
    auto description = first_text(object, {"description", "summary", "content", "message", "body"});
    // Metadata is consulted when the event has no string under any of the five keys. An empty
    // description counts as found and stops the search.
    if (!description) {
        description = first_text(metadata, {"description", "summary", "reason", "content"});
    }
    row.description = text_or(description, "");
    row.severity = text_or(json_member_text(object, "severity"), "");
    row.created = cut(first_text(object, {"created_at", "timestamp"}), 19);
    auto source = json_member_text(object, "source");
    row.source = text_or(source ? source : json_member_text(metadata, "source"), "");
    const Json* resolved = first_present(object, {"resolved", "is_resolved"});
    // A real boolean true is required; the string "true" or the number 1 leaves the event
    // unresolved.
    row.resolved = resolved != nullptr && resolved->is_boolean() && resolved->get<bool>();
    return row;
}

std::vector<FeedEventRow> read_feed_events(const Json& reply) {
    return read_each<FeedEventRow>(list_of(reply, "events"), read_feed_event);
}

GraphNodeRow read_graph_node(const Json& object) {
    GraphNodeRow row;
    row.id = text_or(json_member_text(object, "id"), "");
    row.label = nonempty_or(json_member_text(object, "label"), "?");
    // A "node_type" of another type gives "ENTITY" without a look at "node_subtype". The fallback
    // is in lower case because the upper-casing runs after it is chosen.
    row.node_type = to_upper_full(text_or(as_text(first_present(object, {"node_type", "node_subtype"})), "entity"));
    return row;
}

GraphEdgeRow read_graph_edge(const Json& object) {
    const Json* relationship = first_present(object, {"relationship", "edge_type", "relationship_type"});
    // The metadata is a last resort for edges with none of the three keys. A key that is present
    // but not a string gives "relates_to" instead.
    if (relationship == nullptr) {
        if (const Json* metadata = json_member(object, "metadata")) {
            relationship = json_member(*metadata, "relationship_type");
        }
    }
    GraphEdgeRow row;
    row.relationship = nonempty_or(as_text(relationship), "relates_to");
    row.source = text_or(json_member_text(object, "source"), "");
    row.target = text_or(json_member_text(object, "target"), "");
    return row;
}

GraphSnapshot read_graph(const Json& reply) {
    GraphSnapshot graph;
    graph.nodes = read_each<GraphNodeRow>(json_optional_array(reply, "nodes"), read_graph_node);
    graph.edges = read_each<GraphEdgeRow>(json_optional_array(reply, "edges"), read_graph_edge);
    // Of the communities, just the number is kept, not their contents.
    graph.communities = json_optional_array(reply, "communities").size();
    return graph;
}

WorkingMemoryDoc read_working_memory(const Json& reply) {
    WorkingMemoryDoc doc;
    const auto content = json_member_text(reply, "content");
    const Json* exists = json_member(reply, "exists");
    // A boolean "exists" wins over the content, so false stands even beside some text. Without it,
    // any string content, an empty one included, means the document exists.
    doc.exists = exists != nullptr && exists->is_boolean() ? exists->get<bool>() : content.has_value();
    doc.date = text_or(json_member_text(reply, "date"), "");
    doc.content = text_or(content, "");
    return doc;
}

AccessSettings read_access_settings(const Json& reply) {
    // The defaults start with both known flags set, so a setting missing from the reply counts
    // here as known with its default value. `read_held_access_settings` is the reader that tells
    // the two apart.
    return read_access_settings_over(reply, AccessSettings{});
}

AccessSettings read_access_settings_over(const Json& reply, AccessSettings shown) {
    const Json& settings = access_settings_of(reply);
    if (const Json* list = json_member(settings, "ipAllowlist"); list != nullptr && list->is_array()) {
        shown.ip_allowlist_known = true;
        // The reply's list replaces the shown one rather than adding to it, so an empty array
        // empties the list and still marks it known.
        shown.ip_allowlist.clear();
        for (const Json& entry : *list) {
            if (!entry.is_string()) {
                continue;
            }
            const std::string_view trimmed = trim_white_space(entry.get_ref<const std::string&>());
            if (!trimmed.empty()) {
                shown.ip_allowlist.emplace_back(trimmed);
            }
        }
    }
    if (const Json* bind = json_member(settings, "bindBackendAllInterfaces"); bind != nullptr && bind->is_boolean()) {
        shown.bind_known = true;
        shown.bind_backend_all_interfaces = bind->get<bool>();
    }
    return shown;
}

std::optional<AccessSettings> read_held_access_settings(const Json& reply) {
    // Both flags are cleared first, so a flag that is set afterwards can have come from nowhere
    // but the reply. One setting is enough for a result; the other then stays marked unknown.
    AccessSettings unknown;
    unknown.ip_allowlist_known = false;
    unknown.bind_known = false;
    AccessSettings held = read_access_settings_over(reply, unknown);
    if (!held.ip_allowlist_known && !held.bind_known) {
        return std::nullopt;
    }
    return held;
}

std::string read_remote_access(const Json& reply) {
    // A string "error" is checked first and hides the running state, whatever the other keys say.
    if (auto error = json_member_text(reply, "error")) {
        return "error: " + std::string(*error);
    }
    const Json* running_value = first_present(reply, {"running", "active"});
    const bool running = running_value != nullptr && running_value->is_boolean() && running_value->get<bool>();
    const auto url = as_text(first_present(reply, {"url", "tunnel_url"}));
    // The URL is shown just while running, so an address left in a stopped reply is not displayed
    // as live.
    if (running && url && !url->empty()) {
        return "running \u2192 " + std::string(*url);
    }
    return running ? "running" : "stopped";
}

std::string read_model_status(const Json& reply, std::string_view key) {
    const Json* status = json_member(reply, key);
    if (status == nullptr) {
        return "(unknown)";
    }
    const std::string model = text_or(as_text(first_present(*status, {"model", "name"})), "");
    const Json* state_value = first_present(*status, {"cached", "available"});
    // Kept optional so that "not reported" stays apart from a reported false, which reads "not
    // installed".
    std::optional<std::string> state;
    if (state_value != nullptr && state_value->is_boolean()) {
        state = state_value->get<bool>() ? "cached" : "not installed";
    }
    // A name "m" with "available" true gives "m (cached)"; without the boolean it gives "m", and
    // without the name "cached".
    if (!model.empty() && state) {
        return model + " (" + *state + ")";
    }
    if (state) {
        return *state;
    }
    return model.empty() ? "(unknown)" : model;
}

std::pair<std::string, std::string> read_model_statuses(const Json& reply) {
    return {read_model_status(reply, "embedding"), read_model_status(reply, "llm")};
}

std::optional<std::string> provider_name_of(const Json& element) {
    // An object element is named by "provider" or "id", and a bare string names itself. Elements
    // with neither are skipped by `read_provider_names`, so its list can be shorter than the
    // array.
    if (auto name = as_text(first_present(element, {"provider", "id"}))) {
        return std::string(*name);
    }
    if (element.is_string()) {
        return element.get<std::string>();
    }
    return std::nullopt;
}

std::vector<std::string> read_provider_names(const Json& value) {
    std::vector<std::string> names;
    if (value.is_array()) {
        for (const Json& element : value) {
            if (auto name = provider_name_of(element)) {
                names.push_back(std::move(*name));
            }
        }
    } else if (value.is_object()) {
        for (const auto& item : value.items()) {
            names.push_back(item.key());
        }
        // Sorting makes the order independent of how the JSON object stores its keys. Arrays are
        // left alone because their order comes from the server.
        std::sort(names.begin(), names.end());
    }
    return names;
}

std::vector<PurposeRow> read_purposes(const Json& reply) {
    std::vector<PurposeRow> rows;
    const Json* purposes = json_member(reply, "purposes");
    if (purposes == nullptr || !purposes->is_object()) {
        return rows;
    }
    for (const auto& item : purposes->items()) {
        const std::string provider = text_or(json_member_text(item.value(), "provider"), "(default)");
        const std::string model = text_or(json_member_text(item.value(), "model"), "");
        // Provider "a" with model "b" reads "a / b"; a model without a provider reads "(default) /
        // b".
        rows.push_back({item.key(), model.empty() ? provider : provider + " / " + model});
    }
    std::sort(rows.begin(), rows.end(), [](const PurposeRow& a, const PurposeRow& b) { return a.purpose < b.purpose; });
    return rows;
}

}  // namespace tolv::tui
