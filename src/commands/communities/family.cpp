// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/communities.h"
#include "commands/communities/communities.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view communities_aliases[] = {"c"};

void communities_run(cli::ArgMatches& matches, Context& context) {
    const cli::Communities record = cli::communities_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& communities = record;
    // The listing, with or without `list`, uses the limit given to `communities` itself.
    if (!communities.command) {
        communities_list(c, communities.limit, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::CommunitiesList&) { communities_list(c, communities.limit, j, io); },
                   [&](const cli::CommunitiesShowArgs& a) { communities_show(a, c, j, io); },
                   [&](const cli::CommunitiesDetectArgs& a) { communities_detect(a, c, j, io); },
               },
               *communities.command);
}

}  // namespace

extern const cli::Family communities_family;
const cli::Family communities_family{"communities", communities_aliases, "Kdiredava communities \u2014 topic clusters", "", cli::SubcommandNeed::Optional, cli::communities_augment, cli::Road::Client, communities_run};

}  // namespace tolv
