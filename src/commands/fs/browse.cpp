// `fs capabilities`, `fs ls`, `fs cat` and `fs stat`: one GET each, the reply as received with --json,
// else a plain rendering in which absent or mistyped members are simply not shown.
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/fs/fs.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_text.h"

namespace tolv {
namespace {

void print_capabilities(TextOut& out, const Json& reply) {
    if (const Json* version = json_member(reply, "version")) {
        out << "version: " << compact_json_text(*version) << '\n';
    }
    if (const Json* roots = json_member(reply, "roots"); roots != nullptr && roots->is_array()) {
        out << "roots:\n";
        for (const Json& root : *roots) {
            out << "  ";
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
    const Json* verbs = json_member(reply, "verbs");
    if (verbs == nullptr || !verbs->is_object()) {
        return;
    }
    for (const std::string_view group : {"read", "write", "deferred"}) {
        std::string line;
        for (const Json& verb : json_optional_array(*verbs, group)) {
            if (verb.is_string()) {
                line += line.empty() ? "" : ", ";
                line += verb.get_ref<const std::string&>();
            }
        }
        if (!line.empty()) {
            out << group << ": " << line << '\n';
        }
    }
}

bool is_directory(const Json& entry) {
    const auto kind = json_member_text(entry, "kind");
    return kind == "dir" || kind == "directory";
}

void print_listing(TextOut& out, const Json& reply, bool long_form) {
    for (const Json& entry : json_optional_array(reply, "entries")) {
        const bool dir = is_directory(entry);
        const auto path = json_member_text(entry, "path");
        const std::string_view name = json_member_text(entry, "name").value_or(path.value_or(""));
        if (!long_form) {
            out << name << (dir ? "/" : "") << '\n';
            continue;
        }
        const std::string_view hint =
            json_member_text(entry, "hint").value_or(json_member_text(entry, "updated_at").value_or(""));
        std::string line = dir ? "dir " : "file";
        line += ' ';
        line += path.value_or(name);
        line += ' ';
        line += hint;
        line.erase(line.find_last_not_of(" \t\r\n\v\f") + 1);
        out << line << '\n';
    }
    print_next_cursor_line(out, reply);
}

void print_file(TextOut& out, const Json& reply, bool with_frontmatter) {
    if (with_frontmatter) {
        if (const Json* frontmatter = json_member(reply, "frontmatter"); frontmatter != nullptr && !frontmatter->is_null()) {
            std::ostringstream pretty;
            write_pretty_json(pretty, *frontmatter);
            out << pretty.str() << '\n';
        }
    }
    const std::string_view body = json_member_text(reply, "body").value_or("");
    out << body;
    if (body.empty() || body.back() != '\n') {
        out << '\n';
    }
}

void print_stat(TextOut& out, const Json& reply) {
    for (const std::string_view key : {"path", "kind", "type", "id", "ext", "size_bytes", "created_at", "updated_at"}) {
        if (const Json* value = json_member(reply, key); value != nullptr && !value->is_null()) {
            out << key << ": " << json_value_to_text(*value) << '\n';
        }
    }
    const Json* frontmatter = json_member(reply, "frontmatter");
    if (frontmatter == nullptr || !frontmatter->is_object() || frontmatter->empty()) {
        return;
    }
    out << "frontmatter:\n";
    for (auto member = frontmatter->begin(); member != frontmatter->end(); ++member) {
        out << "  " << member.key() << ": " << json_value_to_text(member.value()) << '\n';
    }
}

}  // namespace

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
    const Json reply = context.client().get_json("/fs/capabilities", {}, timeouts::kQuickSeconds);
    print_fs_reply(context, reply, [&](TextOut& out) { print_capabilities(out, reply); });
}

void fs_ls(const cli::FsLsArgs& args, Context& context) {
    QueryPairs query{{"path", args.path}, {"limit", std::to_string(args.limit)}};
    if (args.cursor) {
        query.emplace_back("cursor", *args.cursor);
    }
    const Json reply = context.client().get_json("/fs/ls", query, timeouts::kStandardSeconds);
    print_fs_reply(context, reply, [&](TextOut& out) { print_listing(out, reply, args.long_); });
}

void fs_cat(const cli::FsCatArgs& args, Context& context) {
    QueryPairs query{{"path", args.path}};
    if (args.line) {
        query.emplace_back("line", std::to_string(*args.line));
    }
    if (args.lines) {
        query.emplace_back("lines", std::to_string(*args.lines));
    }
    if (args.fragment && !args.fragment->empty()) {
        query.emplace_back("fragment", *args.fragment);
    }
    if (args.raw) {
        query.emplace_back("raw", "true");
    }
    const Json reply = context.client().get_json("/fs/cat", query, timeouts::kStandardSeconds);
    print_fs_reply(context, reply, [&](TextOut& out) { print_file(out, reply, args.frontmatter); });
}

void fs_stat(const cli::FsStatArgs& args, Context& context) {
    const Json reply = context.client().get_json("/fs/stat", {{"path", args.path}}, timeouts::kStandardSeconds);
    print_fs_reply(context, reply, [&](TextOut& out) { print_stat(out, reply); });
}

}  // namespace tolv
