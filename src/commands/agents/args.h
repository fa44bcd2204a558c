// Records of the `agents` verbs, their declarations and readers.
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
};

struct AgentsDeleteArgs {
    std::string id;
    bool yes = false;

    bool operator==(const AgentsDeleteArgs&) const = default;
};

struct AgentsExportArgs {
    std::string id;
    std::optional<std::string> out;

    bool operator==(const AgentsExportArgs&) const = default;
};

struct AgentsImportArgs {
    std::string file;
    bool force = false;

    bool operator==(const AgentsImportArgs&) const = default;
};

// Declarations of the verbs that take arguments.
void agents_show_augment(Command& command);
// enroll, set and upsert: their ten arguments.
void agents_write_args_augment_args(Command& command);
void agents_delete_augment(Command& command);
void agents_export_augment(Command& command);
void agents_import_augment(Command& command);

}  // namespace tolv::cli
