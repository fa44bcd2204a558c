// Records of `library` (aliases `s`, `lib`, `l`, `sources`): the documents and sources of the
// Library. Every record ends with the Space pair (`add` keeps its render scale after it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolv::cli {

// `library` without a verb lists with these defaults: limit 20 and no filter.
struct LibraryListArgs {
    std::uint32_t limit = 20;
    std::optional<std::string> source_type;
    std::optional<std::string> lifecycle_state;
    std::vector<std::string> labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryListArgs&) const = default;
};

struct LibraryAddArgs {
    std::vector<std::string> target;  // web addresses and local paths, one or more
    std::optional<std::string> comment;
    std::vector<std::string> labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    std::optional<float> pdf_render_scale;  // the handler checks its range

    bool operator==(const LibraryAddArgs&) const = default;
};

struct LibrarySaveAttachmentArgs {
    std::string path;
    std::string provider;
    std::string thread_id;
    std::string message_id;
    std::string attachment_id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibrarySaveAttachmentArgs&) const = default;
};

struct LibraryShowArgs {
    std::string id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryShowArgs&) const = default;
};

struct LibraryReadArgs {
    std::string id;
    std::uint32_t offset = 0;
    std::uint32_t limit = 8000;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryReadArgs&) const = default;
};

struct LibrarySearchArgs {
    std::string query;
    std::uint32_t limit = 20;
    std::vector<std::string> labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibrarySearchArgs&) const = default;
};

struct LibraryDeleteArgs {
    std::vector<std::string> id;
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryDeleteArgs&) const = default;
};

// Exactly one of the two targets is given (the grammar demands it); the choice between ids and a whole
// source Space is the handler's.
struct LibraryMoveArgs {
    std::vector<std::string> id;
    std::optional<std::string> target_space;
    std::optional<std::string> target_space_id;
    std::optional<std::string> all_in_space;
    std::optional<std::string> all_in_space_id;
    std::vector<std::string> exclude_source_ids;
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryMoveArgs&) const = default;
};

struct LibraryExtractArgs {
    std::string id;
    bool wait = false;
    double wait_timeout = 300.0;  // seconds, fractions kept
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryExtractArgs&) const = default;
};

struct LibrarySearchChunksArgs {
    std::string id;
    std::string query;
    std::uint32_t limit = 5;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibrarySearchChunksArgs&) const = default;
};

struct LibraryAnalyzeArgs {
    std::string id;
    std::vector<std::string> columns;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const LibraryAnalyzeArgs&) const = default;
};

}  // namespace tolv::cli
