/*
 * Declares a command level with one option and three subcommands, then reads the matches into a
 * Communities record. The limit belongs to the level itself, so the reader takes it first and then
 * gives the subcommand's own matches to read_subcommand. Names and ids are plain strings repeated
 * on the declaring and the reading side, and both sides have to agree.
 */
#include "cli/grammar/communities.h"

#include <array>

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Each name here needs a branch in read_subcommand; without one it ends in that function's throw.
constexpr std::array<std::string_view, 3> subcommand_names{"list", "show", "detect"};

Command show_declaration() {
    Command show{"show"};
    show.group("CommunitiesShowArgs", {"id"});
    show.arg(Arg::positional("id").value_name("ID").required().help("Community UUID"));
    show.about("Show community details");
    return show;
}

Command detect_declaration() {
    Command detect{"detect"};
    detect.group("CommunitiesDetectArgs", {"resolution"});
    // The default lets `detect` run without the option and still gives required_float a value.
    detect.arg(Arg::option("resolution")
                   .long_name("resolution")
                   .value_name("RESOLUTION")
                   .f64()
                   .default_value(default_text(DefaultSlot::CommunitiesDetectResolution))
                   .help("Louvain resolution (higher = more communities)"));
    detect.about("Trigger community detection");
    return detect;
}

CommunitiesCommand read_subcommand(const std::string& name, const ArgMatches& matches) {
    if (name == "list") {
        return CommunitiesList{};
    }
    if (name == "show") {
        return CommunitiesShowArgs{required_text(matches, "id")};
    }
    if (name == "detect") {
        return CommunitiesDetectArgs{required_float(matches, "resolution")};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace

void communities_augment(Command& command) {
    command.group("Communities", {"limit"});
    command.arg(Arg::option("limit")
                    .short_name('n')
                    .long_name("limit")
                    .value_name("LIMIT")
                    .u32()
                    .default_value(default_text(DefaultSlot::CommunitiesLimit))
                    .help("Max communities to show (used by the default `list`)"));
    command.subcommand(Command{"list"}.about("List communities (default)"));
    command.subcommand(show_declaration());
    command.subcommand(detect_declaration());
}

bool communities_has_subcommand(std::string_view name) {
    for (auto known : subcommand_names) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

Communities communities_from_arg_matches(ArgMatches& matches) {
    Communities record;
    // Replaces the record's initial 20 with the typed value or the declared default. `communities
    // -n 5` gives limit 5 and no command; `communities -n 5 show X` gives limit 5 beside
    // CommunitiesShowArgs{X}.
    record.limit = required_u32(matches, "limit");
    if (auto sub = take_known_subcommand(matches, communities_has_subcommand)) {
        record.command = read_subcommand(sub->first, sub->second);
    }
    return record;
}

}  // namespace tolv::cli
