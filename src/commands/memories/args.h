// Grammar of `memories`: one record per verb, the verb's declaration and its reader. The verbs that
// read (search, add, show, list, update) are declared in args.cpp, the ones that end or move memories
// in lifecycle_args.cpp, `link` and `evolves` in link_args.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// The label options that search, add, list and update share: `--label`/`-l` takes one name as
// typed, `--labels` a comma-separated list of names.
struct MemoryLabelArgs {
    std::vector<std::string> literal;  // one name per `--label` value; commas are part of the name
    std::vector<std::string> lists;    // one unsplit comma-separated list per `--labels` value

    bool operator==(const MemoryLabelArgs&) const = default;
};

// The label names the record stands for: every `literal` value unchanged and in order, then the
// comma pieces of each `lists` value trimmed of Unicode white space, empty pieces dropped. Repeats
// stay. The views point into `args`.
std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args);

struct MemSearchArgs {
    std::vector<std::string> query;  // one element per command-line word; the handler joins them
    std::uint32_t limit = 0;
    std::optional<std::string> time_range;
    MemoryLabelArgs labels;
    std::vector<std::string> metadata;
    std::optional<std::string> event_from;
    std::optional<std::string> event_to;
    std::optional<std::string> recorded_from;
    std::optional<std::string> recorded_to;
    bool include_history = false;
    std::optional<std::string> unit_type;
    std::string mode;
    bool explain = false;
    std::optional<double> importance_min;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemSearchArgs&) const = default;
};

struct MemAddArgs {
    std::optional<std::string> content;
    bool stdin = false;
    std::optional<std::string> memory_id;  // `--id`: upsert under this ID
    std::optional<std::string> title;
    double importance = 0.0;
    MemoryLabelArgs labels;
    std::string source;
    std::optional<std::string> agent_id;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    std::optional<std::string> unit_type;
    std::optional<std::string> event_start;
    std::optional<std::string> event_end;
    std::optional<std::string> source_thread_id;
    std::optional<std::string> source_message_id;
    std::optional<std::string> source_message_range;  // START:END, expanded by the handler
    std::optional<std::string> temporal_context;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    bool contribute = false;

    bool operator==(const MemAddArgs&) const = default;
};

struct MemShowArgs {
    std::string id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemShowArgs&) const = default;
};

struct MemListArgs {
    std::uint32_t limit = 0;  // 1 or more after a match
    std::optional<double> importance_min;
    std::optional<std::string> unit_type;
    MemoryLabelArgs labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemListArgs&) const = default;
};

// An absent field leaves that property of the memory unchanged.
struct MemUpdateArgs {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<double> importance;
    std::optional<std::string> unit_type;
    MemoryLabelArgs labels;  // replaces the memory's labels when any is given
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemUpdateArgs&) const = default;
};

// Confirmation and preview flags of the verbs below are acted on by the handlers.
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

// To another Space, by IDs or a whole source Space.
struct MemMoveArgs {
    std::vector<std::string> id;
    std::optional<std::string> target_space;  // exactly one of the two targets after a match
    std::optional<std::string> target_space_id;
    std::optional<std::string> all_in_space;
    std::optional<std::string> all_in_space_id;
    std::vector<std::string> exclude_memory_ids;
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;  // the source Space
    std::optional<std::string> space_id;

    bool operator==(const MemMoveArgs&) const = default;
};

// `reclassify-types`: review weak unit types.
struct MemReclassifyArgs {
    bool apply = false;
    std::uint32_t limit = 0;
    std::uint32_t scan_limit = 0;
    bool full_scan = false;
    double min_confidence = 0.0;
    std::vector<std::string> unit_types;  // empty: the handler's own choice of types
    std::vector<std::string> target_unit_types;
    bool wait = false;
    double wait_timeout = 0.0;  // seconds
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemReclassifyArgs&) const = default;
};

// `link add|list|update|delete`: explicit semantic links between two memories.
struct MemLinkAddArgs {
    std::string source_id;
    std::string target_id;
    std::string relation_type;
    std::optional<std::string> reason;
    double strength = 0.0;
    double confidence = 0.0;
    bool bidirectional = false;
    bool suggested = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemLinkAddArgs&) const = default;
};

struct MemLinkListArgs {
    std::string memory_id;
    std::string direction;  // "out", "in" or "both"
    std::optional<std::string> relation_type;
    std::string status;  // any text
    std::uint32_t limit = 0;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemLinkListArgs&) const = default;
};

// An absent field leaves that property of the link unchanged.
struct MemLinkUpdateArgs {
    std::string relation_id;
    std::optional<std::string> relation_type;
    std::optional<std::string> reason;
    std::optional<double> strength;
    std::optional<double> confidence;
    std::optional<std::string> status;  // "active", "suggested", "dismissed" or "deleted"

    bool operator==(const MemLinkUpdateArgs&) const = default;
};

struct MemLinkDeleteArgs {
    std::string relation_id;

    bool operator==(const MemLinkDeleteArgs&) const = default;
};

// `evolves revise`: preview a correction of one EVOLVES history relationship, then apply the previewed
// plan.
struct MemEvolvesReviseArgs {
    std::vector<std::string> memory_ids;  // exactly two after a match, in the order given
    std::string decision;                 // "keep-memory", "keep-both-linked" or "mark-unrelated"
    std::optional<std::string> authoritative;
    std::optional<std::string> relation;  // "confirms" or "challenges"
    std::optional<std::string> reason;
    std::optional<std::string> plan_id;  // `--apply-plan`

    bool operator==(const MemEvolvesReviseArgs&) const = default;
};

void declare_memories_search(Fields<MemSearchArgs>& f);
void declare_memories_add(Fields<MemAddArgs>& f);
void declare_memories_show(Fields<MemShowArgs>& f);
void declare_memories_list(Fields<MemListArgs>& f);
void declare_memories_update(Fields<MemUpdateArgs>& f);
void declare_memories_delete(Fields<MemDeleteArgs>& f);
void declare_memories_archive(Fields<MemArchiveArgs>& f);
void declare_memories_forget(Fields<MemForgetArgs>& f);
void declare_memories_deprecate(Fields<MemDeprecateArgs>& f);
void declare_memories_supersede(Fields<MemSupersedeArgs>& f);
void declare_memories_move(Fields<MemMoveArgs>& f);
void declare_memories_reclassify(Fields<MemReclassifyArgs>& f);
void declare_memories_link_add(Fields<MemLinkAddArgs>& f);
void declare_memories_link_list(Fields<MemLinkListArgs>& f);
void declare_memories_link_update(Fields<MemLinkUpdateArgs>& f);
void declare_memories_link_delete(Fields<MemLinkDeleteArgs>& f);
void declare_memories_evolves_revise(Fields<MemEvolvesReviseArgs>& f);

}  // namespace tolv::cli
