// Arguments of `threads delete` and `threads move`: the commands that remove stored threads or
// move them between Spaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct ThreadDeleteArgs {
    std::string id{};
    bool force = false;
    bool cascade = false;
    bool dry_run = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadDeleteArgs&) const = default;
};

struct ThreadMoveArgs {
    std::vector<std::string> id{};
    std::optional<std::string> target_space{};
    std::optional<std::string> target_space_id{};
    std::optional<std::string> all_in_space{};
    std::optional<std::string> all_in_space_id{};
    std::vector<std::string> exclude_thread_ids{};
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadMoveArgs&) const = default;
};

void declare_thread_delete(Fields<ThreadDeleteArgs>& f);
void declare_thread_move(Fields<ThreadMoveArgs>& f);

}  // namespace tolv::cli
