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
    static void declare(auto& f) {
        f.positional(&WikiPageArgs::kind, "kind")
            .choices({"entity", "crystal", "topic"})
            .required()
            .help("What kind of wiki page to render");
        f.positional(&WikiPageArgs::id_or_name, "id_or_name")
            .required()
            .help("UUID/name for entity, id for crystal, integer community_id for topic");
    }
};

struct WikiExportArgs {
    std::optional<std::string> output_dir;  // absent: the current working directory

    bool operator==(const WikiExportArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&WikiExportArgs::output_dir, "output_dir")
            .help("Output directory (default: current working directory)");
    }
};

struct WikiTopicsArgs {
    std::uint32_t limit = 20;

    bool operator==(const WikiTopicsArgs&) const = default;
    static void declare(auto& f) {
        f.option(&WikiTopicsArgs::limit, "limit").short_name('n').default_value("20").help("Max topics to show");
    }
};

}  // namespace tolv::cli
