// The `fs` family: the store seen as files, for agents and scripts.
#include "cli/family.h"
#include "commands/fs/fs.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"capabilities", "Show supported roots, verbs, limits", cli::declare_fs_capabilities,
     read_and_run<fs_capabilities>},
    {"ls", "List a Vantorel FS directory", cli::declare_fs_ls, read_and_run<fs_ls>},
    {"cat", "Read a Vantorel FS file", cli::declare_fs_cat, read_and_run<fs_cat>},
    {"stat", "Show metadata for a path", cli::declare_fs_stat, read_and_run<fs_stat>},
    {"find", "Structural search over paths", cli::declare_fs_find, read_and_run<fs_find>},
    {"grep", "Exact or regex content search", cli::declare_fs_grep, read_and_run<fs_grep>},
    {"recall", "Semantic memory search returning FS paths", cli::declare_fs_recall, read_and_run<fs_recall>},
    {"write", "Write a canonical Vantorel FS path", cli::declare_fs_write, read_and_run<fs_write>},
    {"rm", "Delete a canonical Vantorel FS path", cli::declare_fs_rm, read_and_run<fs_rm>},
};

}  // namespace

extern const cli::Family fs_family;
const cli::Family fs_family{"fs", {}, "Vantorel FS for agents and scripts (ls/cat/find/grep/recall/stat/capabilities)", "", cli::SubcommandNeed::Required, cli::declare_verbs_of<verbs>, cli::Road::Client, cli::run_verb_of<verbs>};

}  // namespace tolv
