// Arguments of `threads delete` and `threads move`: the commands that remove stored threads or
// move them between Spaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

struct ThreadDeleteArgs {
    std::string id{};
    bool force = false;
    bool cascade = false;
    bool dry_run = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ThreadDeleteArgs::id, "id").required();
        f.flag(&ThreadDeleteArgs::force, "force").short_name('f');
        f.flag(&ThreadDeleteArgs::cascade, "cascade").help("Also delete extracted memories");
        f.flag(&ThreadDeleteArgs::dry_run, "dry_run");
        add_space_options(f);
    }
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
    static void declare(auto& f) {
        // No thread id at all is a valid command line: `--all-in-space` may select the threads instead.
        f.positional(&ThreadMoveArgs::id, "id").one_or_more().help("Thread ID(s) to move");
        add_bulk_move_options(f, "thread", "exclude_thread_ids", &ThreadMoveArgs::exclude_thread_ids);
    }
};

}  // namespace tolv::cli
