/*
 * Builds the line from left to right: ids, decision, the options that were given, then the plan
 * id, so the pasted command repeats the previewed arguments.
 */
#include "commands/memories/evolves_apply_command.h"

#include "core/output/shell_quote.h"

namespace tolv {

std::string evolves_apply_command(const cli::MemEvolvesReviseArgs& args, std::string_view plan_id) {
    std::string line = "tolv memories evolves revise";
    for (const auto& id : args.memory_ids) {
        line += ' ' + shell_word(id);
    }
    line += " --decision " + shell_word(args.decision);
    // An absent option adds nothing, so the pasted command leaves it absent too.
    if (args.authoritative) {
        line += " --authoritative " + shell_word(*args.authoritative);
    }
    if (args.relation) {
        line += " --relation " + shell_word(*args.relation);
    }
    if (args.reason) {
        line += " --reason " + quote_command_argument(*args.reason);
    }
    line += " --apply-plan " + shell_word(plan_id);
    return line;
}

}  // namespace tolv
