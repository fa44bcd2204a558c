// `fs find`, `fs grep` and `fs recall`: one GET each, then the reply in one of four modes (--json, one
// compact item per line, distinct paths, plain text). Only the plain text and --json show the
// continuation cursor on stdout, so that the machine-readable modes stay one kind of line.
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

#include "commands/fs/fs.h"
#include "core/api/api_client.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/json_output.h"

namespace tolv {
namespace {

// An option that was not given adds no parameter at all, while one given as an empty string is
// still sent, with an empty value.
void add_if_given(QueryPairs& query, const char* name, const std::optional<std::string>& value) {
    if (value) {
        query.emplace_back(name, *value);
    }
}

void print_json_lines(TextOut& out, std::span<const Json> items) {
    std::ostringstream line;
    for (const Json& item : items) {
        // Empties the buffer that is reused for each item; without this the second item would be
        // printed with the first one in front of it again.
        line.str({});
        write_compact_json(line, item);
        line << '\n';
        out << line.view();
    }
}

// The paths array when the reply has one (even empty), else the hits array.
std::span<const Json> hit_items(const Json& reply) {
    // A `paths` member that is not an array, null for instance, counts as absent and the hits are
    // used instead.
    if (const Json* paths = json_member(reply, "paths"); paths != nullptr && paths->is_array()) {
        return json_array_elements(*paths);
    }
    return json_optional_array(reply, "hits");
}

void print_hit_lines(TextOut& out, std::span<const Json> items) {
    for (const Json& item : items) {
        out << json_member_text(item, "path").value_or("");
        // A missing or null score drops the whole suffix, whereas a score of 0 is still printed
        // because only null is tested.
        if (const Json* score = json_member(item, "score"); score != nullptr && !score->is_null()) {
            out << "  score=" << json_value_to_text(*score);
        }
        out << '\n';
        auto excerpt = json_member_text(item, "excerpt");
        // `snippet` is looked at only when `excerpt` yields no text, so a hit carrying both shows
        // just the excerpt.
        if (!excerpt) {
            excerpt = json_member_text(item, "snippet");
        }
        if (excerpt) {
            out << "  " << *excerpt << '\n';
        }
    }
}

void print_match_lines(TextOut& out, std::span<const Json> matches) {
    for (const Json& match : matches) {
        out << json_member_text(match, "path").value_or("") << ':' << json_member_i64(match, "line").value_or(1)
            << ':' << json_member_text(match, "match").value_or("") << '\n';
    }
}

}  // namespace

void print_unique_paths(TextOut& out, std::span<const Json> items) {
    // The set holds views, not copies, so the path text inside `items` must stay unchanged until
    // the loop ends.
    std::unordered_set<std::string_view> seen;
    for (const Json& item : items) {
        const auto path = json_member_text(item, "path");
        // `insert` reports true only for a path not seen before, which keeps the order of first
        // appearance: a, b, a prints a, then b. Items with no path or an empty one print nothing.
        if (path && !path->empty() && seen.insert(*path).second) {
            out << *path << '\n';
        }
    }
}

// The flags are tested in a fixed order: `json` beats `jsonl`, which beats `paths`, and the plain
// text is what remains when none is set.
void print_fs_hits(Context& context, const Json& reply, bool json, bool jsonl, bool paths) {
    if (json) {
        context.print_json(reply);
        return;
    }
    // The span points into `reply` and owns nothing, so the reply must outlive the printing below.
    const std::span<const Json> items = hit_items(reply);
    TextOut& out = context.out();
    if (jsonl) {
        print_json_lines(out, items);
    } else if (paths) {
        print_unique_paths(out, items);
    } else {
        print_hit_lines(out, items);
        print_next_cursor_line(out, reply);
    }
}

void fs_find(const cli::FsFindArgs& args, Context& context) {
    // The path and the limit go out with every request; the filters below join only when the user
    // gave them.
    QueryPairs query{{"path", args.path}, {"limit", std::to_string(args.limit)}};
    add_if_given(query, "type", args.type_);
    add_if_given(query, "unit_type", args.unit_type);
    add_if_given(query, "label", args.label);
    add_if_given(query, "since", args.since);
    add_if_given(query, "until", args.until);
    add_if_given(query, "mentions", args.mentions);
    add_if_given(query, "cursor", args.cursor);
    const Json reply = context.client().get_json("/fs/find", query, timeouts::kStandardSeconds);
    print_fs_hits(context, reply, context.json(), args.jsonl, args.paths);
}

void fs_recall(const cli::FsRecallArgs& args, Context& context) {
    QueryPairs query{{"query", args.query}, {"path", args.path}, {"k", std::to_string(args.k)}};
    add_if_given(query, "unit_type", args.unit_type);
    // Recall runs under `kWorkSeconds`, unlike find and grep, which use `kStandardSeconds`.
    const Json reply = context.client().get_json("/fs/recall", query, timeouts::kWorkSeconds);
    print_fs_hits(context, reply, context.json(), args.jsonl, args.paths);
}

void fs_grep(const cli::FsGrepArgs& args, Context& context) {
    // `ignore_case` is sent either way, as the opposite of the flag. Without the flag the query
    // has ignore_case=true alone; with it, ignore_case=false here and case_sensitive=true further
    // down.
    QueryPairs query{{"path", args.path},
                     {"q", args.query},
                     {"limit", std::to_string(args.limit)},
                     {"ignore_case", args.case_sensitive ? "false" : "true"}};
    add_if_given(query, "unit_type", args.unit_type);
    add_if_given(query, "cursor", args.cursor);
    // Sent only when set; a plain search carries no `regex` parameter rather than regex=false.
    if (args.regex) {
        query.emplace_back("regex", "true");
    }
    if (args.case_sensitive) {
        query.emplace_back("case_sensitive", "true");
    }
    const Json reply = context.client().get_json("/fs/grep", query, timeouts::kStandardSeconds);
    if (context.json()) {
        context.print_json(reply);
        return;
    }
    const std::span<const Json> matches = json_optional_array(reply, "matches");
    // Plain text prints the cursor on stdout and returns at once, so the stderr notice at the end
    // is not given as well.
    if (!args.jsonl && !args.paths) {
        print_match_lines(context.out(), matches);
        print_next_cursor_line(context.out(), reply);
        return;
    }
    if (args.jsonl) {
        print_json_lines(context.out(), matches);
    } else {
        // Several matches in one file collapse to a single line here, since only the path is
        // compared.
        print_unique_paths(context.out(), matches);
    }
    // The machine-readable lines carry no cursor; people reading stderr learn there is more.
    if (const auto cursor = fs_next_cursor(reply)) {
        context.err() << "Partial grep scan; continue with --cursor " << *cursor
                      << ", or use --json to read next_cursor.\n";
    }
}

}  // namespace tolv
