// Records of the `spaces` verbs, their declarations and readers. A record holds what the user typed:
// an option not given is absent, a repeatable option yields one element per occurrence (never split),
// a flag not given is false.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// list, enable and disable carry no arguments.
struct SpacesList {
    bool operator==(const SpacesList&) const = default;
};

// A Space is named either by `reference` (name, alias, id or key) or by the exact `space_id`; the
// grammar lets exactly one through.
struct SpacesShowArgs {
    std::optional<std::string> reference;
    std::optional<std::string> space_id;
    bool operator==(const SpacesShowArgs&) const = default;
};

struct SpacesCreateArgs {
    std::string name;
    std::optional<std::string> space_id;
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::optional<std::string> instructions;
    std::vector<std::string> shared_space_ids;        // --share-with: names to resolve
    std::vector<std::string> shared_exact_space_ids;  // --share-with-id: exact IDs
    std::optional<std::string> default_retrieval_mode;
    bool operator==(const SpacesCreateArgs&) const = default;
};

struct SpacesUpdateArgs {
    std::optional<std::string> reference;
    std::optional<std::string> space_id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::optional<std::string> instructions;
    std::vector<std::string> shared_space_ids;
    std::vector<std::string> shared_exact_space_ids;
    bool clear_shared = false;
    std::vector<std::string> aliases;
    std::vector<std::string> remove_aliases;
    bool clear_aliases = false;
    std::optional<std::string> default_retrieval_mode;
    bool operator==(const SpacesUpdateArgs&) const = default;
};

struct SpacesMergeArgs {
    std::optional<std::string> source;
    std::optional<std::string> source_space_id;
    std::optional<std::string> into;
    std::optional<std::string> target_space_id;
    bool dry_run = false;
    bool force = false;
    bool operator==(const SpacesMergeArgs&) const = default;
};

struct SpacesDeleteArgs {
    std::optional<std::string> reference;
    std::optional<std::string> space_id;
    bool force = false;
    bool dry_run = false;
    bool purge_working_memory = false;
    bool operator==(const SpacesDeleteArgs&) const = default;
};

struct SpacesEnable {
    bool operator==(const SpacesEnable&) const = default;
};
struct SpacesDisable {
    bool operator==(const SpacesDisable&) const = default;
};

void declare_spaces_show(Fields<SpacesShowArgs>& f);
void declare_spaces_create(Fields<SpacesCreateArgs>& f);
void declare_spaces_update(Fields<SpacesUpdateArgs>& f);
void declare_spaces_merge(Fields<SpacesMergeArgs>& f);
void declare_spaces_delete(Fields<SpacesDeleteArgs>& f);

}  // namespace tolv::cli
