// Records of the `rules` verbs (the always-on guidance rules of the context bundle), their
// declarations and readers. Texts reach the records as typed: trimming and tag splitting belong to
// the handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `rules` without a verb lists with these defaults: no scope, not all.
struct RulesListArgs {
    std::optional<std::string> scope;  // "global", "agent" or "space"
    bool all = false;

    bool operator==(const RulesListArgs&) const = default;
};
struct RulesShowArgs {
    std::string id;

    bool operator==(const RulesShowArgs&) const = default;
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
};
struct RulesDeleteArgs {
    std::string id;
    bool yes = false;

    bool operator==(const RulesDeleteArgs&) const = default;
};

void rules_list_augment(Command& command);
void rules_show_augment(Command& command);
void rules_upsert_augment(Command& command);
void rules_delete_augment(Command& command);

}  // namespace tolv::cli
