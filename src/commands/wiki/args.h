// Grammar of `wiki` (alias `w`): pages of the generated wiki, its archive and its topics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"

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

void declare_wiki_page(Fields<WikiPageArgs>& f);
void declare_wiki_export(Fields<WikiExportArgs>& f);
void declare_wiki_topics(Fields<WikiTopicsArgs>& f);

}  // namespace tolv::cli
