// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/wiki.h"
#include "commands/graph/graph.h"
#include "commands/wiki/wiki.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view wiki_aliases[] = {"w"};

void wiki_run(cli::ArgMatches& matches, Context& context) {
    const cli::Wiki record = cli::wiki_from_arg_matches(matches);
    const auto& wiki = record;
    if (!wiki.command) {
        context.usage_exit("usage: tolv wiki <page|export|topics>");
    }
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    std::visit(Overloaded{
                   [&](const cli::WikiPageArgs& a) { wiki_page(a, c, j, io); },
                   [&](const cli::WikiExportArgs& a) { wiki_export(a, c, j, io); },
                   [&](const cli::WikiTopicsArgs& a) { wiki_topics(a, c, j, io); },
               },
               *wiki.command);
}

}  // namespace

extern const cli::Family wiki_family;
const cli::Family wiki_family{"wiki", wiki_aliases, "LLM Wiki \u2014 read pages, export, list topics", "", cli::SubcommandNeed::Optional, cli::wiki_augment, cli::Road::Client, wiki_run};

}  // namespace tolv
