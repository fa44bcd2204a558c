// Grammar of `library` (aliases `s`, `lib`, `l`, `sources`): the documents and sources of the
// Library. The subcommands are declared by name; their arguments come with the Library commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `library` without a subcommand lists with these defaults: limit 20 and no filter.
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

// One alternative per subcommand, in declaration (and help) order.
using LibraryCommand = std::variant<LibraryListArgs, LibraryAddArgs, LibrarySaveAttachmentArgs, LibraryShowArgs,
                                    LibraryReadArgs, LibrarySearchArgs, LibraryDeleteArgs, LibraryMoveArgs,
                                    LibraryExtractArgs, LibrarySearchChunksArgs, LibraryAnalyzeArgs>;

struct Library {
    std::optional<LibraryCommand> command;  // absent: the listing with its defaults

    bool operator==(const Library&) const = default;
};

// Adds the "Library" group and the subcommands list, add, save-attachment, show, read, search,
// delete, move, extract, search-chunks and analyze.
void library_augment(Command& command);
// Whether `name` is one of the subcommands of `library`.
bool library_has_subcommand(std::string_view name);
// Reads the record with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Library library_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
