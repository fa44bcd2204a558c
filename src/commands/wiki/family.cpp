// The `wiki` family: read pages of the generated wiki, export it, list its topics.
#include "cli/family.h"

#include "commands/wiki/wiki.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view wiki_aliases[] = {"w"};

const cli::Verb wiki_verbs[] = {
    {"page", "Render one wiki page as markdown", cli::handler<wiki_page>},
    {"export", "Build the wiki markdown ZIP and save it locally", cli::handler<wiki_export>},
    {"topics", "List wiki topic clusters", cli::handler<wiki_topics>},
};

// Optional for the parser; without a verb the family answers with its usage line.
constexpr char usage[] = "usage: tolv wiki <page|export|topics>";

}  // namespace

extern const cli::Family wiki_family;
const cli::Family wiki_family{
    .name = "wiki",
    .hidden_aliases = wiki_aliases,
    .about = "LLM Wiki \u2014 read pages, export, list topics",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<wiki_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or_usage<wiki_verbs, usage>,
};

}  // namespace tolv
