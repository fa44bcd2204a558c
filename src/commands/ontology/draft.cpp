// `ontology draft`: the server's ontology builder drafts an ontology from one sentence, streamed as
// server-sent events. The draft is saved for review (the file `ontology apply --file` reads) or, with
// --apply, applied to the global ontology at once.
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/ontology/ontology.h"
#include "commands/ontology/ontology_files.h"
#include "core/api/api_client.h"
#include "core/api/event_stream.h"
#include "core/context.h"
#include "core/context_messages.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/formatted_lines.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/json_writer.h"
#include "core/output/quoted_literal.h"
#include "core/output/table.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr const char* kDraftFileName = "tolv-ontology-draft.json";
// Entity types left out of the draft beyond this many are not listed.
constexpr std::size_t kUnmatchedShown = 8;

const TextStyle kDim{{}, {}, {}, Dimmed};

// What one run keeps while the stream is read.
struct DraftState {
    std::optional<std::string> pending_error;
    std::optional<std::string> reply;
    // The proposal event held as it came: only what is shown and saved of it is built.
    std::optional<JsonDocument> proposal;
};

// The members of an event that `handle_frame` reads.
constexpr std::string_view kFrameMembers[] = {"type", "message", "reply"};
// The members of a proposal that the report shows and the draft file keeps.
constexpr std::string_view kProposalMembers[] = {"reply", "draft", "preview"};

void handle_frame(JsonDocument& event, DraftState& state, Context& context) {
    const Json frame = event.root().picked(kFrameMembers);
    const auto type = json_member_text(frame, "type");
    if (!type) {
        return;
    }
    if (*type == "error") {
        const auto message = json_member_text(frame, "message");
        state.pending_error = message ? std::optional<std::string>(*message) : std::nullopt;
    } else if (*type == "mining") {
        if (!context.json()) {
            context.err() << "Mining your graph for types, spellings, and examples...\n";
        }
    } else if (*type == "message") {
        const auto reply = json_member_text(frame, "reply");
        state.reply = reply ? std::optional<std::string>(*reply) : std::nullopt;
    } else if (*type == "proposal") {
        state.proposal.emplace(std::move(event));
    }
}

const Json& member_or_null(const Json& value, std::string_view key) {
    static const Json null;
    const Json* member = json_member(value, key);
    return member != nullptr ? *member : null;
}

void print_ontology_draft_report(TextOut& out, const Json& proposal) {
    if (const auto reply = json_member_text(proposal, "reply"); reply && !reply->empty()) {
        out << *reply << '\n';
    }
    const Json& draft = member_or_null(proposal, "draft");
    const Json& preview = member_or_null(proposal, "preview");
    const Json& matched_counts = member_or_null(preview, "matchedCounts");
    Table table = new_table(out, {"TYPE", "NAME", "ALIASES", "COVERS"});
    // Made as they are laid out and printed, none held: a draft may name any number of types.
    table.set_rows([&](const auto& add) {
        for (const Json& type : json_optional_array(draft, "objectTypes")) {
            const std::string key = json_str_or_empty(type, "key");
            add({
                plain_cell(key),
                plain_cell(json_str_or_empty(type, "displayName")),
                dim_cell(join_texts(collect_json_strings(json_optional_array(type, "aliases")), ", ")),
                plain_cell(std::to_string(json_member_i64(matched_counts, key).value_or(0)) + " existing entities"),
            });
        }
    });
    out << table << '\n';
    if (const auto links = collect_key_fields(json_optional_array(draft, "linkTypes")); !links.empty()) {
        out << "Links: " << join_texts(links, ", ") << '\n';
    }
    if (const auto unmatched = json_optional_array(preview, "unmatched"); !unmatched.empty()) {
        out << styled("Left outside the draft: " + join_texts(format_type_counts(unmatched, kUnmatchedShown), ", "),
                      kDim)
            << '\n';
    }
}

// Every user's draft has the one name in the shared temporary folder: one another user saved there is
// theirs, which the folder's sticky bit keeps this user from replacing (and which root would take from
// them). Said before the server is asked, and again before the write, with the way to draft anyway:
// "writing {path}: it belongs to another user ({user}); ...".
void refuse_draft_of_another_user(const std::string& path, const std::string& message, Context& context) {
    const FileInfo info = context.fs().info(path);
    if (!info.owner || *info.owner == file_user_id()) {
        return;
    }
    throw Error("it belongs to another user (" + user_shown(*info.owner) +
                "); not replacing their draft. To draft anyway, set TMPDIR to a folder of your own, such as your "
                "home: TMPDIR=~ tolv ontology draft " +
                shell_word(message));
}

// The file `ontology apply --file` reads: {"ontology": draft}, written from the event where it lies.
void save_draft(const std::string& path, const std::optional<JsonView>& draft, const std::string& message,
                Context& context) {
    std::ostringstream text;
    {
        JsonWriter writer(text);
        writer.begin_object();
        writer.key("ontology");
        if (draft) {
            write_json_view(writer, *draft);
        } else {
            writer.value(Json());
        }
        writer.end();
    }
    with_context([&] { return context::writing_file(path); },
                 [&] {
                     refuse_draft_of_another_user(path, message, context);
                     context.fs().write_atomic(path, text.view());
                 });
}

void finish_with_proposal(const cli::OntologyDraftArgs& args, const JsonView& event, const std::string& message,
                          Context& context) {
    if (context.json() && !args.apply) {
        context.print_json_view(event);
        return;
    }
    Json proposal = event.picked(kProposalMembers);
    const Json& draft = member_or_null(proposal, "draft");
    if (args.apply) {
        // Applying null would write an empty ontology over the global one that the server holds.
        if (draft.is_null()) {
            throw Error("the proposal holds no draft: nothing was applied");
        }
        Json body = Json::object();
        body["scope"] = "global";
        body["ontology"] = draft;
        const Json reply = context.client().put_json(kOntologySettingsPath, body, timeouts::kWorkSeconds, ReplyRead::Result);
        context.emit([&] { return reply; },
                     [&](TextOut& out) {
                         print_ontology_draft_report(out, proposal);
                         print_ontology_applied(out, reply);
                     });
        return;
    }
    TextOut& out = context.out();
    print_ontology_draft_report(out, proposal);
    // The report is out: what was built for it goes before the file's text is made.
    release_json(proposal);
    proposal = Json();
    const std::string path = ontology_draft_path(context.env());
    save_draft(path, event.find("draft"), message, context);
    const std::string shown = context::display_path(path);
    out << "\nNothing was applied. Draft saved to " << shown << '\n'
        << "Apply it with:\n"
        << "  tolv ontology apply --file " << shell_word(shown) << '\n'
        << "Or re-run with --apply to accept the draft directly.\n";
}

}  // namespace

std::string ontology_draft_path(const Env& env) {
    std::string dir = env.get_raw("TMPDIR").value_or("");
    if (dir.empty()) {
        dir = "/tmp";
    }
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir + kDraftFileName;
}

void ontology_draft(const cli::OntologyDraftArgs& args, Context& context) {
    const std::string message(trim_white_space(join_texts(args.message, " ")));
    if (message.empty()) {
        throw Error("say one sentence about your work, e.g. tolv ontology draft \"antibody discovery lab\"");
    }
    // A draft that could not be saved is known before the server works on it.
    if (!args.apply && !context.json()) {
        const std::string path = ontology_draft_path(context.env());
        with_context([&] { return context::writing_file(path); },
                     [&] { refuse_draft_of_another_user(path, message, context); });
    }
    Json body = Json::object();
    body["message"] = message;
    body["history"] = Json::array();
    DraftState state;
    post_json_events(context.client(), "/agent/ontology-builder/chat", body, timeouts::kStreamSeconds,
                     "reading ontology draft stream", "parsing ontology draft frame",
                     [&](JsonDocument& frame) { handle_frame(frame, state, context); });
    if (state.pending_error) {
        throw Error(*state.pending_error);
    }
    if (state.proposal) {
        finish_with_proposal(args, state.proposal->root(), message, context);
        return;
    }
    if (!state.reply) {
        throw Error("ontology draft stream ended without a reply");
    }
    if (context.json()) {
        Json object = Json::object();
        object["type"] = "message";
        object["reply"] = *state.reply;
        context.print_json(object);
        return;
    }
    context.out() << *state.reply << "\n\n"
                  << "Answer by re-running with a fuller sentence:\n"
                  << "  tolv ontology draft \"" << message << ", plus your answer\"\n";
}

}  // namespace tolv
