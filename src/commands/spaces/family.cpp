// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/spaces.h"
#include "commands/spaces/spaces.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void spaces_run(cli::ArgMatches& matches, Context& context) {
    const cli::Spaces record = cli::spaces_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& spaces = record;
    if (!spaces.command) {
        spaces_list(c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::SpacesList&) { spaces_list(c, j, io); },
                   [&](const cli::SpacesShowArgs& a) { spaces_show(a, c, j, io); },
                   [&](const cli::SpacesCreateArgs& a) { spaces_create(a, c, j, io); },
                   [&](const cli::SpacesUpdateArgs& a) { spaces_update(a, c, j, io); },
                   [&](const cli::SpacesMergeArgs& a) { spaces_merge(a, c, j, io); },
                   [&](const cli::SpacesDeleteArgs& a) { spaces_delete(a, c, j, io); },
                   [&](const cli::SpacesEnable&) { spaces_set_enabled(c, true, j, io); },
                   [&](const cli::SpacesDisable&) { spaces_set_enabled(c, false, j, io); },
               },
               *spaces.command);
}

}  // namespace

extern const cli::Family spaces_family;
const cli::Family spaces_family{"spaces", {}, "Manage shared memory-space profiles", "", cli::SubcommandNeed::Optional, cli::spaces_augment, cli::Road::Client, spaces_run};

}  // namespace tolv
