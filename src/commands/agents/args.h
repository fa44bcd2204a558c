// Records of the `agents` verbs, each declaring its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `list`, also `agents` without a verb, carries no arguments.
struct AgentsList {
    bool operator==(const AgentsList&) const = default;
};

struct AgentsShowArgs {
    std::string id;

    bool operator==(const AgentsShowArgs&) const = default;
    static void declare(auto& f) { f.positional(&AgentsShowArgs::id, "id").required().help("Agent identity id"); }
};

// Shared by enroll, set and upsert. An optional field stays absent when its option is not given, so
// `set` can tell a field that was not passed from one passed with a value.
struct AgentsWriteArgs {
    std::string id;
    std::optional<std::string> display_name;
    std::optional<std::string> role;
    std::optional<std::string> default_space;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    std::optional<std::string> description;
    std::optional<std::string> instructions;
    std::vector<std::string> tags;        // every --tag, in command-line order
    std::optional<std::string> tags_csv;  // --tags as typed, not split here

    bool operator==(const AgentsWriteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&AgentsWriteArgs::id, "id").required().help("Stable agent identity id");
        f.option(&AgentsWriteArgs::display_name, "display_name").long_name("name");
        f.option(&AgentsWriteArgs::role, "role");
        f.option(&AgentsWriteArgs::default_space, "default_space");
        f.option(&AgentsWriteArgs::source_app, "source_app");
        f.option(&AgentsWriteArgs::host_agent_id, "host_agent_id");
        f.option(&AgentsWriteArgs::description, "description");
        f.option(&AgentsWriteArgs::instructions, "instructions")
            .long_name("rules")
            .visible_alias("instructions")
            .help("Agent-specific rules");
        f.option(&AgentsWriteArgs::tags, "tags").long_name("tag").help("Tag for this agent identity (repeatable)");
        f.option(&AgentsWriteArgs::tags_csv, "tags_csv").long_name("tags").help("Comma-separated tags");
    }
};

struct AgentsDeleteArgs {
    std::string id;
    bool yes = false;

    bool operator==(const AgentsDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&AgentsDeleteArgs::id, "id").required().help("Agent identity id");
        f.flag(&AgentsDeleteArgs::yes, "yes")
            .short_name('y')
            .visible_alias("force")
            .help("Delete without interactive confirmation");
    }
};

struct AgentsExportArgs {
    std::string id;
    std::optional<std::string> out;

    bool operator==(const AgentsExportArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&AgentsExportArgs::id, "id").required().help("Agent identity id to export");
        f.option(&AgentsExportArgs::out, "out").help("Write the identity card to this file instead of stdout");
    }
};

struct AgentsImportArgs {
    std::string file;
    bool force = false;

    bool operator==(const AgentsImportArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&AgentsImportArgs::file, "file").required().help("Path to an identity card JSON file");
        f.flag(&AgentsImportArgs::force, "force").help("Overwrite an existing identity with the same id");
    }
};

}  // namespace tolv::cli
