// Grammar of `fs`: the file-system view of the store for agents and scripts. One record per verb,
// bound field by field to its declaration in args.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// `capabilities` (hidden alias `caps`): no arguments.
struct FsCapabilities {
    bool operator==(const FsCapabilities&) const = default;
};

struct FsLsArgs {
    std::string path;
    std::uint32_t limit = 0;
    std::optional<std::string> cursor;
    bool long_ = false;  // `--long`/`-l`

    bool operator==(const FsLsArgs&) const = default;
};

struct FsCatArgs {
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> lines;
    std::optional<std::string> fragment;
    bool raw = false;
    bool frontmatter = false;  // shapes the output only; never sent

    bool operator==(const FsCatArgs&) const = default;
};

struct FsStatArgs {
    std::string path;

    bool operator==(const FsStatArgs&) const = default;
};

struct FsFindArgs {
    std::string path;
    std::optional<std::string> type_;  // `--type`, sent as type
    std::optional<std::string> unit_type;
    std::optional<std::string> label;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> mentions;
    std::uint32_t limit = 0;
    std::optional<std::string> cursor;
    bool jsonl = false;
    bool paths = false;

    bool operator==(const FsFindArgs&) const = default;
};

struct FsGrepArgs {
    std::string query;
    std::string path;
    std::optional<std::string> unit_type;
    std::uint32_t limit = 0;
    std::optional<std::string> cursor;
    bool regex = false;
    // Restates the default (literal matching); only the grammar reads it, to refuse it with `regex`.
    bool fixed_strings = false;
    bool case_sensitive = false;
    // Restates the default (case-insensitive); only the grammar reads it, to refuse it with
    // `case_sensitive`.
    bool ignore_case = false;
    bool jsonl = false;
    bool paths = false;

    bool operator==(const FsGrepArgs&) const = default;
};

struct FsRecallArgs {
    std::string query;
    std::string path;  // `--in`/`-i`: the root recall is restricted to
    std::optional<std::string> unit_type;
    std::uint32_t k = 0;
    bool jsonl = false;
    bool paths = false;

    bool operator==(const FsRecallArgs&) const = default;
};

struct FsWriteArgs {
    std::string path;
    std::optional<std::string> body;
    std::optional<std::string> file;
    bool stdin = false;
    std::optional<std::string> frontmatter_json;
    std::optional<std::string> record_version;  // text, never a number

    bool operator==(const FsWriteArgs&) const = default;
};

struct FsRmArgs {
    std::string path;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    bool force = false;

    bool operator==(const FsRmArgs&) const = default;
};

void declare_fs_capabilities(Command& command);
void declare_fs_ls(Fields<FsLsArgs>& f);
void declare_fs_cat(Fields<FsCatArgs>& f);
void declare_fs_stat(Fields<FsStatArgs>& f);
void declare_fs_find(Fields<FsFindArgs>& f);
void declare_fs_grep(Fields<FsGrepArgs>& f);
void declare_fs_recall(Fields<FsRecallArgs>& f);
void declare_fs_write(Fields<FsWriteArgs>& f);
void declare_fs_rm(Fields<FsRmArgs>& f);

}  // namespace tolv::cli
