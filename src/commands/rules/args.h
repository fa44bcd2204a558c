// Records of the `rules` verbs (the always-on guidance rules of the context bundle), each
// declaring its arguments. Texts reach the records as typed: trimming and tag splitting belong to
// the handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// Compared exactly: "Global" is not a scope.
inline std::vector<std::string> rule_scopes() {
    return {"global", "agent", "space"};
}

// `rules` without a verb lists with these defaults: no scope, not all.
struct RulesListArgs {
    std::optional<std::string> scope;  // "global", "agent" or "space"
    bool all = false;

    bool operator==(const RulesListArgs&) const = default;
    static void declare(auto& f) {
        f.option(&RulesListArgs::scope, "scope").choices(rule_scopes());
        f.flag(&RulesListArgs::all, "all").help("Include archived rules");
    }
};
struct RulesShowArgs {
    std::string id;

    bool operator==(const RulesShowArgs&) const = default;
    static void declare(auto& f) { f.positional(&RulesShowArgs::id, "id").required().help("Rule id"); }
};
// `review`: no arguments.
struct RulesReview {
    bool operator==(const RulesReview&) const = default;
};
struct RulesUpsertArgs {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> body_file;  // a path as typed, read by the handler
    std::string scope = "global";
    std::string status = "active";
    std::optional<std::string> agent_profile_id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    std::int64_t priority = 50;
    std::vector<std::string> tags;        // every --tag, in command-line order
    std::optional<std::string> tags_csv;  // --tags as typed, not split here

    bool operator==(const RulesUpsertArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&RulesUpsertArgs::id, "id").required().help("Stable rule id");
        f.option(&RulesUpsertArgs::title, "title");
        f.option(&RulesUpsertArgs::body, "body");
        f.option(&RulesUpsertArgs::body_file, "body_file").help("Read rule body from a file");
        f.option(&RulesUpsertArgs::scope, "scope").choices(rule_scopes()).default_value("global");
        f.option(&RulesUpsertArgs::status, "status").choices({"draft", "active", "archived"}).default_value("active");
        f.option(&RulesUpsertArgs::agent_profile_id, "agent_profile_id").long_name("agent").help("Agent identity id");
        f.option(&RulesUpsertArgs::space, "space").conflicts_with("space_id").help("Space name or alias");
        f.option(&RulesUpsertArgs::space_id, "space_id").conflicts_with("space").help("Exact stored Space ID");
        // The range is advice: the handler sends any 64-bit value as given.
        f.option(&RulesUpsertArgs::priority, "priority").default_value("50").help("0-100, higher first");
        f.option(&RulesUpsertArgs::tags, "tags").long_name("tag").help("Repeatable tag");
        f.option(&RulesUpsertArgs::tags_csv, "tags_csv").long_name("tags").help("Comma-separated tags");
    }
};
struct RulesDeleteArgs {
    std::string id;
    bool yes = false;

    bool operator==(const RulesDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&RulesDeleteArgs::id, "id").required().help("Rule id");
        f.flag(&RulesDeleteArgs::yes, "yes")
            .short_name('y')
            .visible_alias("force")
            .help("Delete without interactive confirmation");
    }
};

}  // namespace tolv::cli
