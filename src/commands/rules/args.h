// Records of the `rules` verbs: the always-on guidance rules of the context bundle. The verbs are
// declared by name so far; each record gains its fields with the verb's arguments.
#pragma once

#include <optional>
#include <string>

namespace tolv::cli {

// `rules` without a verb lists with these defaults: no scope, not all.
struct RulesListArgs {
    std::optional<std::string> scope;  // "global", "agent" or "space"
    bool all = false;

    bool operator==(const RulesListArgs&) const = default;
};
struct RulesShowArgs {
    bool operator==(const RulesShowArgs&) const = default;
};
// `review`: no arguments.
struct RulesReview {
    bool operator==(const RulesReview&) const = default;
};
struct RulesUpsertArgs {
    bool operator==(const RulesUpsertArgs&) const = default;
};
struct RulesDeleteArgs {
    bool operator==(const RulesDeleteArgs&) const = default;
};

}  // namespace tolv::cli
