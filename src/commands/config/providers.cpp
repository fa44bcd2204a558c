// `config provider`: the language-model providers the server keeps, listed, added or updated, tested,
// activated and removed. All state is the server's; nothing is kept here.
#include <nlohmann/json.hpp>
#include <string>

#include "command_kit/secret_input.h"
#include "commands/config/server_config.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/json/json_document.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/table.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Each handler here sends its requests through the context's client and prints the raw reply under
// --json or a short text otherwise. Listing and setting read the same configuration path, and
// setting then posts back to it one entry merged from the arguments and what the server already
// holds. Set, activate and remove all finish in report_provider_reply, where a refusal inside the
// reply ends the run before any success line is printed. The connection test goes its own way and
// judges the reply by its "success" member.
constexpr const char* kConfigPath = "/remote-llm/config";

// The listing read where it lies: the providers and purposes a member at a time.
void print_listing(const JsonView& config, Context& context) {
    TextOut& out = context.out();
    // Only these two members are copied out up front; each provider and purpose entry becomes a
    // Json of its own when its turn comes.
    const Json flags = config.picked_scalars({{"active_provider"}, {"enabled"}});
    const auto active = json_member_text(flags, "active_provider");
    out << "\nLLM Providers\n\n";
    out << "  Remote LLM:  " << (json_member_true(flags, "enabled") ? "Enabled" : "Disabled") << '\n';
    out << "  Active:      " << active.value_or("none") << "\n\n";

    const auto providers = config.find("providers");
    // A "providers" member that is missing, not an object or empty ends in the same "No providers
    // configured." line.
    if (providers && providers->is_object() && !providers->members().empty()) {
        Table table = new_table(out, {"PROVIDER", "TYPE", "MODEL", "API KEY", "ACTIVE"});
        // The callback captures `providers` and `active` by reference, so both must stay alive for
        // as long as the table may call it.
        table.set_rows([&](const auto& add) {
            for (const JsonMember member : providers->members()) {
                const std::string id(member.key);
                const Json entry = member.value.to_json();
                // The key column tells only whether a key is stored. The active mark compares the
                // member's key, not its display name, with "active_provider"; an entry without a
                // display name shows that key instead.
                add({
                    Cell(std::string(json_member_text(entry, "display_name").value_or(id))),
                    dim_cell(json_str_or_empty(entry, "provider_type")),
                    Cell(json_str_or_empty(entry, "model")),
                    json_member_true(entry, "has_api_key") ? green_cell("set") : dim_cell("none"),
                    id == active.value_or("") ? green_cell(">>>") : Cell(),
                });
            }
        });
        out << table << '\n';
    } else {
        out << "  No providers configured.\n";
    }

    const auto purposes = config.find("purposes");
    // Unlike the provider table, this section disappears entirely, heading included, when there is
    // nothing to list.
    if (purposes && purposes->is_object() && !purposes->members().empty()) {
        out << "\nPurpose Assignments\n";
        for (const JsonMember member : purposes->members()) {
            const Json selection = member.value.to_json();
            out << "  " << member.key << ": " << json_str_or_empty(selection, "effective_provider") << " / "
                << json_str_or_empty(selection, "effective_model") << '\n';
        }
    }
    out << '\n';
}

// A stored text as `set` carries it over: trimmed, and a blank one counts as none.
std::optional<std::string> stored_text(const Json& existing, std::string_view key) {
    const auto text = json_member_text(existing, key);
    if (!text) {
        return std::nullopt;
    }
    // `trimmed` is only a view, so the return below builds a string of its own: " m1 " gives "m1",
    // and "   " gives none.
    const std::string_view trimmed = trim_white_space(*text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// Builds the whole entry to post. For model, base and format an argument wins over the stored
// text; arguments go out exactly as given, since only stored text is trimmed.
Json provider_body(const cli::ProviderSetArgs& args, const Json& existing) {
    const auto model = args.model ? args.model : stored_text(existing, "model");
    const auto api_base = args.api_base ? args.api_base : stored_text(existing, "api_base");
    const auto api_format = args.api_format ? args.api_format : stored_text(existing, "api_format");
    auto context_window = args.context_window;
    if (!context_window) {
        const auto stored = json_member_i64(existing, "context_window");
        // A stored window of 0 counts as unset and is left out of the body. A window given as an
        // argument does not pass through this test.
        if (stored && *stored != 0) {
            context_window = stored;
        }
    }
    Json body = Json::object();
    body["enabled"] = true;
    body["provider"] = args.provider;
    // The stored type is kept on an update; a provider new to the server gets its own id as type,
    // so "acme" is sent with type "acme".
    body["provider_type"] = stored_text(existing, "provider_type").value_or(args.provider);
    // The model is sent even when there is none, as empty text, whereas the optional members below
    // are left out. Temperature, token limit and timeout are fixed here and come from neither the
    // arguments nor the stored entry.
    body["model"] = model.value_or("");
    body["temperature"] = 0.7;
    body["max_tokens"] = 8192;
    body["timeout"] = 60.0;
    // Nothing from the stored entry fills in a missing key: without an argument the member is
    // absent.
    if (args.api_key) {
        body["api_key"] = *args.api_key;
    }
    if (api_base) {
        body["api_base"] = *api_base;
    }
    if (api_format) {
        body["api_format"] = *api_format;
    }
    if (context_window) {
        body["context_window"] = *context_window;
    }
    return body;
}

// The error check must stay ahead of the output, or a refused change would also be confirmed.
// `prefix` serves only the failure text, and `wording` ends the success line.
void report_provider_reply(const Json& reply, std::string_view prefix, std::string_view wording,
                           const std::string& provider, Context& context) {
    exit_on_reply_error(reply, prefix, context);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Provider '" << provider << "' " << wording << '\n'; });
}

Json provider_only(const std::string& provider) {
    Json body = Json::object();
    body["provider"] = provider;
    return body;
}

}  // namespace

void exit_on_reply_error(const Json& reply, std::string_view prefix, Context& context) {
    const auto error = json_member_text(reply, "error");
    if (!error) {
        return;
    }
    if (context.json()) {
        context.print_json(reply);
    } else {
        context.err() << prefix << ": " << *error << '\n';
    }
    // The message or the JSON reply is already printed by now, so this carries nothing but the
    // exit code.
    throw Exit{1};
}

void provider_list(Context& context) {
    const JsonDocument config = context.client().get_document(kConfigPath, {}, timeouts::kStandardSeconds);
    if (context.json()) {
        context.print_json_view(config.root());
        return;
    }
    print_listing(config.root(), context);
}

void provider_set(const cli::ProviderSetArgs& given, Context& context) {
    // A key given as "-" comes on standard input, where no other user of the machine sees it.
    cli::ProviderSetArgs args = given;
    args.api_key = secret_value(std::move(args.api_key), context.streams(), "the API key");
    const ApiClient& client = context.client();
    // The entry's stored settings are carried into the one posted: an empty read must not stand for them.
    const Json config = client.get_json(kConfigPath, {}, timeouts::kStandardSeconds, ReplyRead::Object);
    // A null Json stands for "no stored entry", so every lookup in provider_body comes back empty
    // and its defaults apply.
    static const Json kNone;
    const Json* providers = json_member(config, "providers");
    // This points into `config`, which therefore has to live until the body is built. The match is
    // on the exact provider id.
    const Json* existing = providers == nullptr ? nullptr : json_member(*providers, args.provider);
    const Json reply =
        client.post_json(kConfigPath, provider_body(args, existing ? *existing : kNone), timeouts::kStandardSeconds);
    report_provider_reply(reply, "Failed to save provider config", "configured", args.provider, context);
}

void provider_test(Context& context) {
    // A check, not a write: an empty reply is no verdict.
    const Json reply =
        context.client().post_json("/remote-llm/test", Json::object(), timeouts::kWorkSeconds, ReplyRead::Object);
    // Anything but a true "success" counts as failure, a missing member included.
    const bool ok = json_member_true(reply, "success");
    if (context.json()) {
        // The reply is printed before the exit, so a script gets both the details and the failing
        // code.
        context.print_json(reply);
        if (!ok) {
            throw Exit{1};
        }
        return;
    }
    const std::string message = json_str_or_empty(reply, "message");
    if (!ok) {
        context.err() << "Connection test failed: " << message << '\n';
        throw Exit{1};
    }
    context.out() << "Connection OK \u2014 " << json_str_or_empty(reply, "provider") << '/'
                  << json_str_or_empty(reply, "model") << "  " << message << '\n';
}

// The id is not checked against the configuration here; whether it exists is for the server's
// reply to say.
void provider_activate(const cli::ProviderActivateArgs& args, Context& context) {
    const Json reply =
        context.client().post_json("/remote-llm/activate", provider_only(args.provider), timeouts::kStandardSeconds);
    report_provider_reply(reply, "Failed to activate provider", "activated", args.provider, context);
}

void provider_remove(const cli::ProviderRemoveArgs& args, Context& context) {
    // Either --force or --json lets the removal through; with neither, the run ends before any
    // request is made.
    if (!context.json() && !args.force) {
        throw Error("refusing to remove provider '" + args.provider +
                    "' without --force (no interactive prompt in the Corvel CLI)");
    }
    const Json reply = context.client().post_json("/remote-llm/provider/remove", provider_only(args.provider),
                                                  timeouts::kStandardSeconds);
    report_provider_reply(reply, "Failed to remove provider", "removed", args.provider, context);
}

}  // namespace tolv
