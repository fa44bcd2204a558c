// The `wiki` family: read pages of the generated wiki, export it, list its topics.
#include "cli/family.h"
#include "commands/wiki/wiki.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view wiki_aliases[] = {"w"};

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"page", "Render one wiki page as markdown", cli::declare_wiki_page, read_and_run<wiki_page>},
    {"export", "Build the wiki markdown ZIP and save it locally", cli::declare_wiki_export,
     read_and_run<wiki_export>},
    {"topics", "List wiki topic clusters", cli::declare_wiki_topics, read_and_run<wiki_topics>},
};

// Optional for the parser; without a verb the family answers with its usage line.
constexpr char usage[] = "usage: tolv wiki <page|export|topics>";

}  // namespace

extern const cli::Family wiki_family;
const cli::Family wiki_family{"wiki", wiki_aliases, "LLM Wiki \u2014 read pages, export, list topics", "", cli::SubcommandNeed::Optional, cli::declare_verbs_of<verbs>, cli::Road::Client, cli::run_verb_or_usage<verbs, usage>};

}  // namespace tolv
