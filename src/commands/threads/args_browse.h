// Arguments of `threads list`, `threads search` and `threads show`: the commands that read stored
// threads back from the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// Shared by the three records below so that their limits look the same on the command line. It
// must stay inline, since a plain function defined in a header would be defined again by each file
// that includes it.
inline Arg limit_option(const char* default_text) {
    return named_option("limit").short_name('n').default_value(default_text);
}

// One page of stored threads, chosen by limit and offset and optionally narrowed by source and
// space.
struct ThreadListArgs {
    // The 0 belongs to a record built in code; a command line without --limit gets 10 from the
    // default in declare.
    std::uint32_t limit = 0;
    std::uint32_t offset = 0;
    // Empty when the option was not typed, which keeps "no filter" apart from a filter on some
    // text.
    std::optional<std::string> source{};
    // This member and `space_id` have no line of their own in declare: add_space_options covers
    // the pair.
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadListArgs&) const = default;
    // Each call ties an option to a member of the record through a member pointer, so a new member
    // also needs a line here to be filled from the command line. Being a template on `f`, it
    // accepts any object that offers the same calls.
    static void declare(auto& f) {
        f.arg(&ThreadListArgs::limit, limit_option("10"));
        f.option(&ThreadListArgs::offset, "offset").default_value("0");
        f.arg(&ThreadListArgs::source, named_option("source").help("Filter by source integration"));
        add_space_options(f, space_resolved_help);
    }
};

// Has no offset, unlike list and show: a search is bounded by its limit alone.
struct ThreadSearchArgs {
    // The words as typed, one element each; the handler joins them into one query.
    std::vector<std::string> query{};
    std::uint32_t limit = 0;
    std::optional<std::string> source{};
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadSearchArgs&) const = default;
    static void declare(auto& f) {
        // With one_or_more and required together the query cannot be left out, so the handler has
        // at least one word to join.
        f.positional(&ThreadSearchArgs::query, "query")
            .one_or_more()
            .required()
            .help("Search query (multiple tokens are joined, matching Python nargs=\"+\")");
        f.arg(&ThreadSearchArgs::limit, limit_option("10"));
        f.arg(&ThreadSearchArgs::source, named_option("source"));
        add_space_options(f, space_resolved_help);
    }
};

// One stored thread and the part of it to show: `limit` and `offset` work on its messages,
// `content_limit` on the text of each message.
struct ThreadShowArgs {
    std::string id{};
    std::uint32_t limit = 0;
    // Optional where `limit` is not, because no default stands behind it; empty means that no cut
    // was asked for.
    std::optional<std::uint32_t> content_limit{};
    std::uint32_t offset = 0;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadShowArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ThreadShowArgs::id, "id").required();
        // Starts from the shared option and replaces only its help and aliases. The old `-m` and
        // `--messages` spellings fill this same member, so the handler has no second value to
        // reconcile.
        f.arg(&ThreadShowArgs::limit,
              limit_option("10")
                  .visible_alias("messages")
                  .hidden_short_alias('m')
                  .help("Max messages to show (default: 10). `-m/--messages` is a deprecated alias"));
        f.option(&ThreadShowArgs::content_limit, "content_limit")
            .help("Truncate message content to N chars (Python --content-limit)");
        f.option(&ThreadShowArgs::offset, "offset").default_value("0");
        add_space_options(f, space_resolved_help);
    }
};

}  // namespace tolv::cli
