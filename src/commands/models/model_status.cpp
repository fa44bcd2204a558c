/*
 * Combines up to four server replies into one model and search-index report. models_status asks
 * for the model document, the rebuild marker, the live index and the health document in that
 * order, and reduces them to small flag objects. search_index_state merges the marker with the
 * live index, and the label functions turn flags into the words of the text report. With --json
 * the larger replies are kept as well, and write_status_document prints from them. The live index
 * and the health document may fail without ending the report; the first two have no such fallback
 * here.
 */
#include "commands/models/model_status.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/capabilities.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json/json_document.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// A lookup on anything but an object finds nothing.
const Json* member(const Json& document, const char* key) {
    if (!document.is_object()) {
        return nullptr;
    }
    const auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

// False covers a missing member, a non-boolean value and a document that is not an object, so
// callers need no checks of their own.
bool boolean_at(const Json& document, const char* key) {
    const Json* value = member(document, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<std::string> text_at(const Json& document, const char* key) {
    const Json* value = member(document, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// A missing component yields a shared null value, on which later lookups find nothing. Otherwise
// the reference points into `model_status`, which must therefore outlive it.
const Json& component_of(const Json& model_status, const char* name) {
    static const Json none;
    const Json* states = member(model_status, "model_states");
    const Json* component = states != nullptr ? member(*states, name) : nullptr;
    return component != nullptr ? *component : none;
}

// The first of the three keys that is present decides; a value that is not a boolean hands the
// decision to the component's own flag.
bool embedding_installed(const Json& model_status) {
    for (const char* key : {"embedding", "bge_m3", "search_embeddings_installed"}) {
        if (const Json* value = member(model_status, key)) {
            if (value->is_boolean()) {
                return value->get<bool>();
            }
            // With {"embedding": "yes", "bge_m3": true} the search stops at "embedding", and the
            // component's "installed" flag decides; "bge_m3" is not consulted.
            break;
        }
    }
    return boolean_at(component_of(model_status, "search_embedding"), "installed");
}

void print_search_index(TextOut& out, const Json& state) {
    const std::string status = text_at(state, "status").value_or("");
    const std::string message = text_at(state, "message").value_or("");
    const auto message_line = [&] {
        if (!message.empty()) {
            out << "  " << message << '\n';
        }
    };
    if (status == "ready") {
        out << "  Ready\n";
        message_line();
        // The live index can serve while the marker still asks for a rebuild, since
        // search_index_state lets the live answer win but keeps the marker's flag.
        if (boolean_at(state, "reindex_needed")) {
            out << "  Note: a rebuild marker is still pending, but the live index is serving.\n";
            const std::string marker = text_at(state, "marker_message").value_or("");
            // Without a live message, search_index_state uses the marker's text as the message,
            // which has been printed above; the comparison keeps it from appearing twice.
            if (!marker.empty() && marker != message) {
                out << "  Marker: " << marker << '\n';
            }
        }
    } else if (status == "updating_metadata") {
        out << "  Updating metadata\n";
        message_line();
        out << "  No rebuild or embedding call is needed.\n";
    } else if (status == "rebuild_needed") {
        out << "  Action needed: rebuild search index\n";
        message_line();
        out << "  Run `tolv models reindex` when convenient.\n";
    } else {
        // "unavailable" and any unknown status end here, and the state's message is not shown.
        out << "  Search model not available yet.\n";
    }
}

}  // namespace

// The order of the tests sets the precedence: an available live index, then a needed rebuild, then
// a metadata repair, then mere existence. If the live index is available with the message
// "serving" while the marker has "reindex_needed" true, the status is "ready" and the message
// "serving", yet "reindex_needed" stays true in the result.
Json search_index_state(const Json& marker, const Json* live) {
    const bool reindex_needed = boolean_at(marker, "reindex_needed");
    const bool repair_needed = boolean_at(marker, "projection_metadata_repair_needed");
    const std::string marker_message = text_at(marker, "message").value_or("");
    const bool available = live != nullptr && boolean_at(*live, "available");
    const std::optional<std::string> live_message = live != nullptr ? text_at(*live, "message") : std::nullopt;

    std::string status;
    std::string message = marker_message;
    if (available && live_message && !live_message->empty()) {
        status = "ready";
        message = *live_message;
    } else if (available) {
        // The live index gave no usable text, so the marker's message stays in place.
        status = "ready";
    } else if (reindex_needed) {
        status = "rebuild_needed";
    } else if (repair_needed) {
        status = "updating_metadata";
    } else if (boolean_at(marker, "exists")) {
        // Reached when the live index is not reported available and the marker asks for no work;
        // "exists" then separates "ready" from "unavailable".
        status = "ready";
    } else {
        status = "unavailable";
    }
    Json state = Json::object();
    state["status"] = status;
    state["message"] = message;
    state["reindex_needed"] = reindex_needed;
    state["projection_metadata_repair_needed"] = repair_needed;
    state["marker_message"] = marker_message;
    if (live != nullptr) {
        state["live"] = *live;
    }
    return state;
}

std::string model_state_label(const Json& component, bool installed) {
    if (auto state = text_at(component, "state"); state && !state->empty()) {
        return *state;
    }
    return installed ? "installed" : "not installed";
}

std::string search_embedding_label(const Json& component, bool installed, const Json* live) {
    // A missing or non-text "embedding_mode" compares unequal to "remote" and so falls back to the
    // component's label.
    if (live == nullptr || text_at(*live, "embedding_mode") != "remote") {
        return model_state_label(component, installed);
    }
    const Json* chosen = member(*live, "remote_model");
    // Only an absent "remote_model" gives way to "model_name". A null one is present, so
    // {"remote_model": null, "model_name": "m1"} leads to plain "remote".
    if (chosen == nullptr) {
        chosen = member(*live, "model_name");
    }
    if (chosen != nullptr && chosen->is_string()) {
        // The view points into the string held by `live` and is copied into the result: " m1 "
        // becomes "remote (m1)", while a blank name falls through to "remote".
        const std::string_view model = trim_white_space(chosen->get_ref<const std::string&>());
        if (!model.empty()) {
            return "remote (" + std::string(model) + ")";
        }
    }
    return "remote";
}

namespace {

// These lists must name each key the report's lookups use on the reduced objects; a key left out
// would read as absent even when the server sent it.
constexpr std::string_view kModelFlags[] = {"embedding", "bge_m3", "search_embeddings_installed", "local_llm",
                                            "needs_installation"};
constexpr std::string_view kComponentFlags[] = {"state", "installed"};
constexpr std::string_view kMarkerFlags[] = {"exists", "reindex_needed", "projection_metadata_repair_needed",
                                             "message"};
constexpr std::string_view kLiveFlags[] = {"available", "message", "embedding_mode", "remote_model", "model_name"};
constexpr std::string_view kRuntimeFlags[] = {"degraded", "mode"};

// The members `keys` of a reply as the status reads them: texts and booleans as they are, any other
// value as null (there, but neither); none of the rest of the reply.
Json flags_of(const JsonView& document, std::span<const std::string_view> keys) {
    if (!document.is_object()) {
        return Json();
    }
    Json flags = Json::object();
    for (const std::string_view key : keys) {
        if (const auto value = document.find(key)) {
            // Null keeps the key present, which matters to embedding_installed: {"embedding": 3,
            // "bge_m3": true} must stop at "embedding", and dropping that key would let "bge_m3"
            // decide instead.
            flags[std::string(key)] = value->is_boolean() || value->is_string() ? value->to_json() : Json();
        }
    }
    return flags;
}

// What the text reads of the model document: its flags and the state of the two components.
Json model_flags(const JsonView& document) {
    Json flags = flags_of(document, kModelFlags);
    const auto states = document.is_object() ? document.find("model_states") : std::nullopt;
    if (states && states->is_object()) {
        Json components = Json::object();
        for (const char* name : {"search_embedding", "local_llm"}) {
            if (const auto component = states->find(name)) {
                // A component that is not an object becomes null here, so its state and installed
                // flag later read as missing.
                components[name] = flags_of(*component, kComponentFlags);
            }
        }
        flags["model_states"] = std::move(components);
    }
    return flags;
}

// The health document's "embedding" as the runtime line reads it.
Json health_flags(const JsonView& health) {
    Json flags = Json::object();
    if (const auto embedding = health.is_object() ? health.find("embedding") : std::nullopt) {
        flags["embedding"] = flags_of(*embedding, kRuntimeFlags);
    }
    return flags;
}

// The enriched model document: the model document's members in place, "search_index" and
// "embedding_runtime" put where the document has them or after them; each part printed from its reply.
void write_status_document(JsonWriter& writer, const JsonView& models, const Json& state,
                           const std::optional<JsonDocument>& live, const std::optional<JsonView>& embedding) {
    // Appends the whole live reply under "live", so `state` must come without that key or it would
    // be written twice.
    const auto write_state = [&] {
        writer.begin_object();
        for (const auto& [key, value] : state.items()) {
            writer.key(key);
            writer.value(value);
        }
        if (live) {
            writer.key("live");
            write_json_view(writer, live->root());
        }
        writer.end();
    };
    writer.begin_object();
    // These two marks ensure that a part written in place during the loop is not added again at
    // the end.
    bool state_written = false;
    bool runtime_written = false;
    if (models.is_object()) {
        for (const JsonMember member : models.members()) {
            writer.key(member.key);
            if (member.key == "search_index") {
                write_state();
                // The document's own "search_index" value is dropped in favour of the derived
                // state. An "embedding_runtime" member is replaced only when the health document
                // supplied one, and otherwise passes through unchanged.
                state_written = true;
            } else if (member.key == "embedding_runtime" && embedding) {
                write_json_view(writer, *embedding);
                runtime_written = true;
            } else {
                write_json_view(writer, member.value);
            }
        }
    }
    if (!state_written) {
        writer.key("search_index");
        write_state();
    }
    if (embedding && !runtime_written) {
        writer.key("embedding_runtime");
        write_json_view(writer, *embedding);
    }
    writer.end();
}

}  // namespace

// Each reply is read for what the report shows and let go before the next is asked for; with --json,
// the model document, the live index's and the health document's runtime are printed from their
// replies.
void models_status(const cli::ModelsStatusArgs& args, Context& ctx) {
    const ApiClient& client = ctx.client();
    QueryPairs query;
    if (args.verify) {
        query.emplace_back("full_verify", "true");
    }
    // Verification implies a refresh: --verify sends both parameters, while the refresh flag alone
    // sends only "force_refresh".
    if (args.verify || args.force_refresh) {
        query.emplace_back("force_refresh", "true");
    }
    std::optional<JsonDocument> models_document;
    Json model_status;
    if (ctx.json()) {
        // The full reply is kept for printing. `model_status` stays null in this mode, which is
        // fine because only the text report below reads it.
        models_document.emplace(client.get_document("/models/status", query, 60));
    } else {
        model_status = model_flags(client.get_document("/models/status", query, 60).root());
    }
    const Json marker = flags_of(client.get_document("/models/bge-m3/status", {}, 30).root(), kMarkerFlags);
    std::optional<JsonDocument> live_document;
    std::optional<Json> live;
    // A failed reply leaves `live` empty, and the marker alone then decides the search-index
    // status.
    if (DocumentResult reply = client.try_get_document("/search-index/status", {}, 15); reply.ok()) {
        live = flags_of(reply.value().root(), kLiveFlags);
        if (ctx.json()) {
            // The flags are copied before take() hands the reply over, so this must stay after the
            // line that fills `live`.
            live_document.emplace(reply.take());
        }
    }
    std::optional<JsonDocument> health_document;
    std::optional<Json> health;
    try {
        health_document.emplace(client.get_health_document(15));
        health = health_flags(health_document->root());
        if (!ctx.json()) {
            health_document.reset();
        }
    } catch (const Error&) {
        // The report stands without it: the runtime then counts as not degraded.
    }
    const EmbeddingRuntime runtime = embedding_runtime_status(health ? &*health : nullptr);
    const Json state = search_index_state(marker, live ? &*live : nullptr);

    if (ctx.json()) {
        std::optional<JsonView> embedding;
        if (health_document && health_document->root().is_object()) {
            // The view refers to `health_document`, which has to stay alive until the writer is
            // done.
            embedding = health_document->root().find("embedding");
        }
        Json index_state = state;
        // The state holds just the reduced live flags under "live"; write_status_document puts the
        // full reply there instead.
        index_state.erase("live");
        ctx.write_json([&](JsonWriter& writer) {
            write_status_document(writer, models_document->root(), index_state, live_document, embedding);
        });
        return;
    }
    TextOut& out = ctx.out();
    out << "\nModel Status\n";
    if (args.verify) {
        out << "Full verification requested (runtime smoke tests enabled).\n";
    }
    out << "\n  Search Embedding   "
        << search_embedding_label(component_of(model_status, "search_embedding"), embedding_installed(model_status),
                                  live ? &*live : nullptr)
        << '\n';
    if (runtime.degraded) {
        out << "  Runtime Warning    embedding degraded (" << runtime.mode.value_or("unknown") << ")\n";
    }
    out << "  Local LLM          "
        << model_state_label(component_of(model_status, "local_llm"), boolean_at(model_status, "local_llm")) << '\n';
    if (boolean_at(model_status, "needs_installation")) {
        out << "  Some models need installation.\n  Run `tolv models download` to install the embedding model.\n";
    }
    out << "\nSearch Index\n";
    print_search_index(out, state);
    out << '\n';
}

}  // namespace tolv
