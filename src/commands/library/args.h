// Records of `library` (aliases `s`, `lib`, `l`, `sources`): the documents and sources of the
// Library. The verbs are declared by name only so far; their arguments come with their handlers.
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
    bool operator==(const LibraryAddArgs&) const = default;
};
struct LibrarySaveAttachmentArgs {
    bool operator==(const LibrarySaveAttachmentArgs&) const = default;
};
struct LibraryShowArgs {
    bool operator==(const LibraryShowArgs&) const = default;
};
struct LibraryReadArgs {
    bool operator==(const LibraryReadArgs&) const = default;
};
struct LibrarySearchArgs {
    bool operator==(const LibrarySearchArgs&) const = default;
};
struct LibraryDeleteArgs {
    bool operator==(const LibraryDeleteArgs&) const = default;
};
struct LibraryMoveArgs {
    bool operator==(const LibraryMoveArgs&) const = default;
};
struct LibraryExtractArgs {
    bool operator==(const LibraryExtractArgs&) const = default;
};
struct LibrarySearchChunksArgs {
    bool operator==(const LibrarySearchChunksArgs&) const = default;
};
struct LibraryAnalyzeArgs {
    bool operator==(const LibraryAnalyzeArgs&) const = default;
};

}  // namespace tolv::cli
