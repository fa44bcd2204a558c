// `fs capabilities`, `fs ls`, `fs cat` and `fs stat`: one GET each, the reply as received with --json,
// else a plain rendering in which absent or mistyped members are simply not shown.
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/fs/fs.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"

namespace tolv {
namespace {

// These lists name the members copied out of a reply before it is printed, so that a large reply
// is not converted whole. A member missing from its list is never shown.
constexpr std::string_view kFileMembers[] = {"frontmatter", "body"};
// Must cover the keys print_stat looks up: a key added to its loop but not here would silently
// print nothing.
constexpr std::string_view kStatMembers[] = {"path",       "kind",       "type",       "id",         "ext",
                                             "size_bytes", "created_at", "updated_at", "frontmatter"};
// Both spellings are picked, and fs_next_cursor decides between them.
constexpr std::string_view kCursorMembers[] = {"next_cursor", "nextCursor"};

// The reply as received with --json; else its text, from the members the text shows, read where they
// lie (a listing one entry at a time).
template <class AsText>
void print_fs_document(Context& context, const JsonDocument& reply, AsText&& as_text) {
    // as_text runs only without --json, so the member picking done inside the callbacks is skipped
    // when the reply is printed as received.
    if (context.json()) {
        context.print_json_view(reply.root());
    } else {
        as_text(context.out(), reply.root());
    }
}

void print_capabilities(TextOut& out, const JsonView& reply) {
    if (const auto version = reply.find("version")) {
        out << "version: " << compact_json_text(version->to_json()) << '\n';
    }
    if (const auto roots = reply.find("roots"); roots && roots->is_array()) {
        out << "roots:\n";
        for (const JsonView root_view : roots->elements()) {
            const Json root = root_view.to_json();
            out << "  ";
            // A root with a path is shown by it. One with only a name gets a leading slash, so
            // "memories" prints as "/memories", and one with neither prints as a bare slash.
            if (const auto path = json_member_text(root, "path")) {
                out << *path;
            } else if (const auto name = json_member_text(root, "name")) {
                out << '/' << *name;
            } else {
                out << '/';
            }
            out << '\n';
        }
    }
    const auto verbs = reply.find("verbs");
    // Version and roots are already printed by now, so returning leaves out only the verb lines.
    if (!verbs || !verbs->is_object()) {
        return;
    }
    // The groups come out in this fixed order, whatever their order in the reply. Non-text verbs
    // are skipped, and a group left with none gets no line; "ls" and "cat" under read give "read:
    // ls, cat".
    for (const std::string_view group : {"read", "write", "deferred"}) {
        std::string line;
        for (const JsonView verb : verbs->elements(group)) {
            if (verb.is_string()) {
                line += line.empty() ? "" : ", ";
                line += verb.text();
            }
        }
        if (!line.empty()) {
            out << group << ": " << line << '\n';
        }
    }
}

bool is_directory(const Json& entry) {
    const auto kind = json_member_text(entry, "kind");
    // Compares optionals directly: an entry without a textual kind equals neither name and so is
    // listed as a file.
    return kind == "dir" || kind == "directory";
}

void print_listing(TextOut& out, const JsonView& reply, bool long_form) {
    for (const JsonView entry_view : reply.elements("entries")) {
        // A named copy is needed because the name, path and hint below are views into it; it has
        // to live until the line is written.
        const Json entry = entry_view.to_json();
        const bool dir = is_directory(entry);
        const auto path = json_member_text(entry, "path");
        // The name falls back to the path, and the long form does the reverse, so an entry with
        // just one of them is still identified in both forms.
        const std::string_view name = json_member_text(entry, "name").value_or(path.value_or(""));
        if (!long_form) {
            out << name << (dir ? "/" : "") << '\n';
            continue;
        }
        const std::string_view hint =
            json_member_text(entry, "hint").value_or(json_member_text(entry, "updated_at").value_or(""));
        // "dir " is padded to the width of "file", which keeps the paths in one column.
        std::string line = dir ? "dir " : "file";
        line += ' ';
        line += path.value_or(name);
        line += ' ';
        line += hint;
        // Removes the blank left by an empty hint: "file /a " becomes "file /a". The line always
        // starts with a kind word, so it cannot be erased entirely.
        line.erase(line.find_last_not_of(" \t\r\n\v\f") + 1);
        out << line << '\n';
    }
    print_next_cursor_line(out, reply.picked(kCursorMembers));
}

void print_file(TextOut& out, const Json& reply, bool with_frontmatter) {
    // `reply`: its frontmatter and body alone.
    if (with_frontmatter) {
        if (const Json* frontmatter = json_member(reply, "frontmatter"); frontmatter != nullptr && !frontmatter->is_null()) {
            // The pretty writer is given a standard stream, so the text is collected there first
            // and then handed to the output in one piece.
            std::ostringstream pretty;
            write_pretty_json(pretty, *frontmatter);
            out << pretty.str() << '\n';
        }
    }
    const std::string_view body = json_member_text(reply, "body").value_or("");
    out << body;
    // Ends the output with a newline without doubling one: "a" gains it, "a\n" is left alone, and
    // an empty body prints a single blank line. The empty test must come first, as back() needs at
    // least one character.
    if (body.empty() || body.back() != '\n') {
        out << '\n';
    }
}

void print_stat(TextOut& out, const Json& reply) {
    // `reply`: the members shown alone.
    for (const std::string_view key : {"path", "kind", "type", "id", "ext", "size_bytes", "created_at", "updated_at"}) {
        // Only absent and null members are left out, so a size_bytes of 0 is still printed.
        if (const Json* value = json_member(reply, key); value != nullptr && !value->is_null()) {
            out << key << ": " << json_value_to_text(*value) << '\n';
        }
    }
    const Json* frontmatter = json_member(reply, "frontmatter");
    // Returning here avoids a "frontmatter:" heading with nothing under it.
    if (frontmatter == nullptr || !frontmatter->is_object() || frontmatter->empty()) {
        return;
    }
    out << "frontmatter:\n";
    for (auto member = frontmatter->begin(); member != frontmatter->end(); ++member) {
        out << "  " << member.key() << ": " << json_value_to_text(member.value()) << '\n';
    }
}

}  // namespace

// The result is a view into `reply`, so it must not be used after that value is changed or
// destroyed.
std::optional<std::string_view> fs_next_cursor(const Json& reply) {
    const Json* cursor = json_member(reply, "next_cursor");
    if (cursor == nullptr) {
        cursor = json_member(reply, "nextCursor");
    }
    if (cursor == nullptr || !cursor->is_string() || cursor->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return cursor->get_ref<const std::string&>();
}

void print_next_cursor_line(TextOut& out, const Json& reply) {
    if (const auto cursor = fs_next_cursor(reply)) {
        out << "next cursor: " << *cursor << '\n';
    }
}

void fs_capabilities(const cli::FsCapabilities&, Context& context) {
    // Sends no query and uses the quick timeout; the other three reads here use the standard one.
    print_fs_document(context, context.client().get_document("/fs/capabilities", {}, timeouts::kQuickSeconds),
                      print_capabilities);
}

void fs_ls(const cli::FsLsArgs& args, Context& context) {
    // The limit is sent on every call, since the grammar fills in a default. The cursor is added
    // only when given, which lets a later call continue a listing.
    QueryPairs query{{"path", args.path}, {"limit", std::to_string(args.limit)}};
    if (args.cursor) {
        query.emplace_back("cursor", *args.cursor);
    }
    print_fs_document(context, context.client().get_document("/fs/ls", query, timeouts::kStandardSeconds),
                      [&](TextOut& out, const JsonView& reply) { print_listing(out, reply, args.long_); });
}

void fs_cat(const cli::FsCatArgs& args, Context& context) {
    QueryPairs query{{"path", args.path}};
    if (args.line) {
        query.emplace_back("line", std::to_string(*args.line));
    }
    if (args.lines) {
        query.emplace_back("lines", std::to_string(*args.lines));
    }
    // Emptiness is tested as well as presence, so --fragment with an empty value behaves as if it
    // had not been given.
    if (args.fragment && !args.fragment->empty()) {
        query.emplace_back("fragment", *args.fragment);
    }
    if (args.raw) {
        query.emplace_back("raw", "true");
    }
    print_fs_document(context, context.client().get_document("/fs/cat", query, timeouts::kStandardSeconds),
                      [&](TextOut& out, const JsonView& reply) {
                          // Copies just the frontmatter and body out of the reply. The frontmatter
                          // flag is applied here, after the request, and has no part in the query.
                          print_file(out, reply.picked(kFileMembers), args.frontmatter);
                      });
}

void fs_stat(const cli::FsStatArgs& args, Context& context) {
    print_fs_document(context, context.client().get_document("/fs/stat", {{"path", args.path}}, timeouts::kStandardSeconds),
                      [&](TextOut& out, const JsonView& reply) { print_stat(out, reply.picked(kStatMembers)); });
}

}  // namespace tolv
