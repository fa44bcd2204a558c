// The `fs` family: the store seen as files, for agents and scripts.
#include "cli/family.h"

#include "commands/fs/fs.h"

namespace tolv {
namespace {

// Each row joins a verb's name and help to its handler. `capabilities` names its declare function
// separately, since its record declares nothing; the other rows name just the handler.
const cli::Verb fs_verbs[] = {
    {"capabilities", "Show supported roots, verbs, limits", cli::declare_fs_capabilities,
     cli::read_and_run<fs_capabilities>},
    {"ls", "List a Vantorel FS directory", cli::handler<fs_ls>},
    {"cat", "Read a Vantorel FS file", cli::handler<fs_cat>},
    {"stat", "Show metadata for a path", cli::handler<fs_stat>},
    {"find", "Structural search over paths", cli::handler<fs_find>},
    {"grep", "Exact or regex content search", cli::handler<fs_grep>},
    {"recall", "Semantic memory search returning FS paths", cli::handler<fs_recall>},
    {"write", "Write a canonical Vantorel FS path", cli::handler<fs_write>},
    {"rm", "Delete a canonical Vantorel FS path", cli::handler<fs_rm>},
};

}  // namespace

// A const object at namespace scope has internal linkage by default. This declaration gives the
// definition below external linkage, so that other source files can refer to it.
extern const cli::Family fs_family;
// Declaring and running both take the same table as a template argument, so a new row reaches
// both.
const cli::Family fs_family{
    .name = "fs",
    .about = "Vantorel FS for agents and scripts (ls/cat/find/grep/recall/stat/capabilities)",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<fs_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<fs_verbs>,
};

}  // namespace tolv
