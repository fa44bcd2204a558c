// Grammar of `wiki` (alias `w`): pages of the generated wiki, its archive and its topics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct WikiPageArgs {
    std::string kind;        // "entity", "crystal" or "topic"
    std::string id_or_name;  // entity UUID or name, crystal id, or a topic's integer community_id

    bool operator==(const WikiPageArgs&) const = default;
};

struct WikiExportArgs {
    std::optional<std::string> output_dir;  // absent: the current working directory

    bool operator==(const WikiExportArgs&) const = default;
};

struct WikiTopicsArgs {
    std::uint32_t limit = 20;

    bool operator==(const WikiTopicsArgs&) const = default;
};

// Each verb's arguments on its own command, and its record read back from that command's matches;
// a reader raises ReadError (cli/grammar/reading.h) when the matches lack what was declared.
void declare_wiki_page(Command& page);
WikiPageArgs read_wiki_page(const ArgMatches& matches);
void declare_wiki_export(Command& export_command);
WikiExportArgs read_wiki_export(const ArgMatches& matches);
void declare_wiki_topics(Command& topics);
WikiTopicsArgs read_wiki_topics(const ArgMatches& matches);

}  // namespace tolv::cli
