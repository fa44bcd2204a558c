// Records of the `spaces` verbs, each declaring its arguments. A record holds what the user typed:
// an option not given is absent, a repeatable option yields one element per occurrence (never split),
// a flag not given is false.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

inline constexpr const char* kExactIdHelp = "Exact stored Space ID, including an empty or noncanonical ID";

// The positional REFERENCE and --space-id: one of the two, never both.
template <class R>
void add_space_reference(Fields<R>& f) {
    // The member pointer ties the argument to its field, so R must have members with these exact
    // names; a record without them fails to compile once it calls this helper. The string is the
    // id that the rules refer to.
    f.positional(&R::reference, "reference")
        .required_unless_present("space_id")
        .conflicts_with("space_id")
        .help("Space name or alias");
    // No long_name is set, so --space-id follows from the id. Options below call long_name where
    // flag and id differ.
    f.option(&R::space_id, "space_id").conflicts_with("reference").help(kExactIdHelp);
}

template <class R>
void add_description_icon_rules(Fields<R>& f) {
    // R needs the members description, icon and instructions, which the create and update records
    // both have.
    f.option(&R::description, "description");
    f.option(&R::icon, "icon");
    // The field and id stay "instructions" although the main flag is --rules; the alias keeps the
    // id's own spelling usable as well.
    f.option(&R::instructions, "instructions")
        .long_name("rules")
        .visible_alias("instructions")
        .help("Optional space rules");
}

template <class R>
void add_sharing(Fields<R>& f, const char* names_help, const char* ids_help) {
    // Despite the field's name, these values are names still to be resolved, not IDs. Since
    // occurrences are never split, `--share-with a,b` is one element holding the text "a,b", not
    // two spaces.
    f.option(&R::shared_space_ids, "shared_space_ids").long_name("share-with").help(names_help);
    f.option(&R::shared_exact_space_ids, "shared_exact_space_ids").long_name("share-with-id").help(ids_help);
}

template <class R>
void add_retrieval_mode(Fields<R>& f) {
    // The field is text, not an enum, so this choices list is the place here that limits it to
    // three words.
    f.option(&R::default_retrieval_mode, "default_retrieval_mode")
        .long_name("retrieval-mode")
        .choices({"strict", "shared", "all"})
        .help("Default retrieval mode: strict, shared, or all");
}

// list, enable and disable carry no arguments.
struct SpacesList {
    // With no members to compare, the defaulted operator makes any two of these records equal.
    bool operator==(const SpacesList&) const = default;
};

// A Space is named either by `reference` (name, alias, id or key) or by the exact `space_id`; the
// grammar lets exactly one through.
struct SpacesShowArgs {
    std::optional<std::string> reference;
    std::optional<std::string> space_id;
    bool operator==(const SpacesShowArgs&) const = default;
    // The auto parameter makes declare a template. When it is called with Fields of this record,
    // the helper deduces R from f and binds to this record's own members.
    static void declare(auto& f) { add_space_reference(f); }
};

// The one plain string is name, because the grammar requires it; the other single values are
// optional so that "not given" survives parsing. Here space_id is the ID wanted for the new space,
// not a way to find an existing one.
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
    static void declare(auto& f) {
        f.positional(&SpacesCreateArgs::name, "name").required().help("Display name");
        // The visible flags are --id and --key, so --space-id keeps its meaning of pointing at an
        // existing space in the other verbs.
        f.option(&SpacesCreateArgs::space_id, "space_id")
            .long_name("id")
            .visible_alias("key")
            .help("Stable internal ID (cannot be changed later)");
        add_description_icon_rules(f);
        add_sharing(f, "Share retrieval context with another space (repeatable)",
                    "Share retrieval context with an exact stored Space ID (repeatable)");
        add_retrieval_mode(f);
    }
};

// The first two members choose the space and the rest describe changes. An absent optional means
// the user asked for no change to that value. An empty vector can only mean that the option was
// not given, which is why removing all links or all aliases needs a flag of its own.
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
    static void declare(auto& f) {
        add_space_reference(f);
        f.option(&SpacesUpdateArgs::name, "name").help("New display name; the stable internal ID/key is unchanged");
        add_description_icon_rules(f);
        add_sharing(f, "Replace shared-space links with these spaces (repeatable)",
                    "Replace shared-space links with these exact stored IDs (repeatable)");
        f.flag(&SpacesUpdateArgs::clear_shared, "clear_shared").help("Remove all shared-space links");
        // Field and id are plural because they collect values, while the flag is singular because
        // one occurrence adds one alias: `--alias x --alias y` gives two elements.
        f.option(&SpacesUpdateArgs::aliases, "aliases")
            .long_name("alias")
            .help("Add an alias that can resolve to this space (repeatable)");
        f.option(&SpacesUpdateArgs::remove_aliases, "remove_aliases")
            .long_name("remove-alias")
            .help("Remove one alias from this space (repeatable)");
        f.flag(&SpacesUpdateArgs::clear_aliases, "clear_aliases").help("Remove all aliases from this space");
        add_retrieval_mode(f);
    }
};

// Holds two pairs, source with source_space_id and into with target_space_id. In a parsed record
// one member of each pair is set, and require_space_id turns each pair into a single ID.
struct SpacesMergeArgs {
    std::optional<std::string> source;
    std::optional<std::string> source_space_id;
    std::optional<std::string> into;
    std::optional<std::string> target_space_id;
    bool dry_run = false;
    bool force = false;
    bool operator==(const SpacesMergeArgs&) const = default;
    static void declare(auto& f) {
        // The rules are written out instead of calling add_space_reference, which binds to members
        // called reference and space_id that this record does not have.
        f.positional(&SpacesMergeArgs::source, "source")
            .required_unless_present("source_space_id")
            .conflicts_with("source_space_id")
            .help("Source Space name or alias");
        // The refusal text in spaces_merge prints a command using --space-id and --into-space-id,
        // so changing either spelling here means changing that text too.
        f.option(&SpacesMergeArgs::source_space_id, "source_space_id")
            .long_name("space-id")
            .conflicts_with("source")
            .help("Exact source Space ID");
        f.option(&SpacesMergeArgs::into, "into")
            .required_unless_present("target_space_id")
            .conflicts_with("target_space_id")
            .help("Target Space name or alias");
        f.option(&SpacesMergeArgs::target_space_id, "target_space_id")
            .long_name("into-space-id")
            .conflicts_with("into")
            .help("Exact target Space ID");
        f.flag(&SpacesMergeArgs::dry_run, "dry_run").help("Preview moved records and conflicts without changing data");
        // The short form is set explicitly for --force alone; --dry-run has only its long
        // spelling.
        f.flag(&SpacesMergeArgs::force, "force").short_name('f').help("Apply the merge without an interactive prompt");
    }
};

// All flags start as false, so a record built by default asks for no purge and gives no consent.
// purge_working_memory matters in both modes: it changes the verdict of a dry run and adds a query
// parameter to the real request.
struct SpacesDeleteArgs {
    std::optional<std::string> reference;
    std::optional<std::string> space_id;
    bool force = false;
    bool dry_run = false;
    bool purge_working_memory = false;
    bool operator==(const SpacesDeleteArgs&) const = default;
    static void declare(auto& f) {
        add_space_reference(f);
        f.flag(&SpacesDeleteArgs::force, "force").short_name('f').help("Skip confirmation prompt");
        f.flag(&SpacesDeleteArgs::dry_run, "dry_run").help("Show what would block deletion without deleting anything");
        // print_space_delete_plan suggests commands that contain this flag, --force and --space-id
        // as literal text, so the spellings have to stay in step.
        f.flag(&SpacesDeleteArgs::purge_working_memory, "purge_working_memory")
            .help("Also remove this space's Working Memory and archive when they are the only thing left");
    }
};

// This record and SpacesDisable are both empty and differ only by type.
struct SpacesEnable {
    bool operator==(const SpacesEnable&) const = default;
};
struct SpacesDisable {
    bool operator==(const SpacesDisable&) const = default;
};

}  // namespace tolv::cli
