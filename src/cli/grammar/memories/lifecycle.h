// `memories delete`, `archive`, `forget`, `deprecate` and `supersede`: the commands that end or change
// the life of memories. Confirmation and preview flags are acted on by the handlers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemDeleteArgs {
    std::vector<std::string> id;  // one or more, in command-line order
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemDeleteArgs&) const = default;
};

struct MemArchiveArgs {
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemArchiveArgs&) const = default;
};

// The Space ID stands before the flag and the Space name last, as in help.
struct MemForgetArgs {
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> space_id;
    bool force = false;  // the handler refuses to forget without it
    std::optional<std::string> space;

    bool operator==(const MemForgetArgs&) const = default;
};

struct MemDeprecateArgs {
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> replacement_memory_id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemDeprecateArgs&) const = default;
};

struct MemSupersedeArgs {
    std::string old_id;  // the memory that is replaced
    std::string new_id;  // the memory that replaces it
    std::optional<std::string> reason;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemSupersedeArgs&) const = default;
};

void mem_delete_augment(Command& del);
void mem_archive_augment(Command& archive);
void mem_forget_augment(Command& forget);
void mem_deprecate_augment(Command& deprecate);
void mem_supersede_augment(Command& supersede);

MemDeleteArgs mem_delete_args_from_arg_matches(const ArgMatches& matches);
MemArchiveArgs mem_archive_args_from_arg_matches(const ArgMatches& matches);
MemForgetArgs mem_forget_args_from_arg_matches(const ArgMatches& matches);
MemDeprecateArgs mem_deprecate_args_from_arg_matches(const ArgMatches& matches);
MemSupersedeArgs mem_supersede_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
