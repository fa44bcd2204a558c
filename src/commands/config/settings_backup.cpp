// `config backup` and `config restore`: the server's portable settings saved to a file of the user's,
// and sent back, by default only to the server's validation preview. The document is the server's;
// the client stores, reads, forwards and summarises it.
#include "commands/config/settings_backup.h"

#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

// A backup holds settings, not the store: far below this.
constexpr std::size_t kMaxBackupBytes = 64 * 1024 * 1024;

// The provider entries of a backup: the members of providers.providers.
std::size_t provider_count(const Json& backup) {
    const Json* outer = json_member(backup, "providers");
    const Json* inner = outer == nullptr ? nullptr : json_member(*outer, "providers");
    return inner != nullptr && inner->is_object() ? inner->size() : 0;
}

std::string backup_text(const Json& backup) {
    try {
        return backup.dump(2);
    } catch (const nlohmann::json::exception& error) {
        throw Error(error.what()).context("serializing settings backup");
    }
}

std::string joined_strings(std::span<const Json> elements) {
    std::string joined;
    bool first = true;
    for (const Json& element : elements) {
        if (!element.is_string()) {
            continue;
        }
        if (!first) {
            joined += ", ";
        }
        joined += element.get_ref<const std::string&>();
        first = false;
    }
    return joined;
}

void print_preview(TextOut& out, const Json& reply, const std::string& path) {
    out << "Settings backup is valid.\n";
    out << "  sections: " << joined_strings(json_optional_array(reply, "sections")) << '\n';
    out << "  providers: " << json_member_u64(reply, "provider_count").value_or(0) << '\n';
    out << "  credentials: not included\n\n";
    // A line to paste: the path is one shell word whatever it holds.
    out << "Run `tolv config restore " << shell_word(path) << " --force` to apply.\n";
}

}  // namespace

void settings_backup(const cli::SettingsBackupArgs& args, Context& context) {
    const std::string shown = context::display_path(args.path);
    // Checked before the request; the write itself refuses a file that appeared meanwhile. A link that
    // leads nowhere, or round in a loop, is refused as such, as --overwrite would refuse it.
    if (!args.overwrite && context.fs().info(args.path).exists()) {
        refuse_link_to_nothing(context.fs(), args.path);
        throw Error(shown + " already exists; pass --overwrite to replace it");
    }
    // A backup of an empty reply would restore nothing: it is no backup.
    const Json backup =
        context.client().get_json("/settings/backup", {}, timeouts::kStandardSeconds, ReplyRead::Object);
    const std::string text = backup_text(backup);
    const WholeFileWrite how{0600, args.overwrite ? RenameMode::Replace : RenameMode::NoReplace};
    const std::optional<int> written_into =
        with_context([&] { return context::writing_settings_backup(args.path); },
                     [&] { return context.fs().write_user_file(args.path, text, how); });
    const std::size_t providers = provider_count(backup);
    context.emit_after_file(
        written_into,
        [&] {
            Json summary = Json::object();
            summary["path"] = shown;
            summary["credentials_included"] = false;
            summary["provider_count"] = providers;
            return summary;
        },
        [&](TextOut& out) {
            out << "Settings backup: " << shown << '\n';
            out << "Provider credentials and sign-in sessions were not included.\n";
        });
}

void settings_restore(const cli::SettingsRestoreArgs& args, Context& context) {
    const std::string text = with_context([&] { return context::reading_settings_backup(args.path); },
                                          [&] { return context.fs().read_all(args.path, kMaxBackupBytes); });
    const Json backup = with_context([&] { return context::parsing_settings_backup(args.path); },
                                     [&] { return parse_outside_json(text); });
    const char* endpoint = args.force ? "/settings/restore" : "/settings/restore/preview";
    // A restore reports nothing of its reply but its warnings, and a preview only shows what it read.
    const Json reply = context.client().post_json(endpoint, backup, timeouts::kWorkSeconds);
    if (context.json()) {
        context.print_json(reply);
        return;
    }
    const std::string shown = context::display_path(args.path);
    if (args.force) {
        context.out() << "Settings restored from " << shown << ".\n";
    } else {
        print_preview(context.out(), reply, shown);
    }
    for (const Json& warning : json_optional_array(reply, "warnings")) {
        if (warning.is_string()) {
            context.err() << "Warning: " << warning.get_ref<const std::string&>() << '\n';
        }
    }
}

}  // namespace tolv
