/*
 * Declares `evolves revise` and reads it back into the single alternative of Evolves. The same
 * verb serves both steps of a correction: a run without a plan id previews, and a repeat with one
 * applies.
 */
#include "cli/grammar/memories/evolves.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void evolves_augment_subcommands(Command& evolves) {
    Command revise{"revise"};
    revise.group("MemEvolvesReviseArgs", {"memory_ids", "decision", "authoritative", "relation", "reason", "plan_id"});
    // Two values for one positional, so `revise a b` gives memory_ids {"a", "b"}, while a single
    // id does not satisfy the declaration.
    revise.arg(Arg::positional("memory_ids").num_args(2).required().help("Exactly two Memory IDs in the relationship"));
    revise.arg(Arg::option("decision")
                   .long_name("decision")
                   .choices({"keep-memory", "keep-both-linked", "mark-unrelated"})
                   .required()
                   .help("Desired state: keep-memory, keep-both-linked, or mark-unrelated"));
    // The link to `keep-memory` is stated only in the help. The declaration leaves the option
    // optional, so a record may carry that decision with `authoritative` empty.
    revise.arg(Arg::option("authoritative")
                   .long_name("authoritative")
                   .help("Memory ID to keep current (required for --decision keep-memory)"));
    revise.arg(Arg::option("relation")
                   .long_name("relation")
                   .choices({"confirms", "challenges"})
                   .help("How two current memories relate: confirms or challenges"));
    revise.arg(
        Arg::option("reason").long_name("reason").help("Human-readable reason stored on the reviewed relationship"));
    // Typed as `--apply-plan` but read under the id "plan_id".
    revise.arg(Arg::option("plan_id")
                   .long_name("apply-plan")
                   .value_name("PLAN_ID")
                   .help("Apply a previously previewed plan. Without this flag, no data changes"));
    revise.about("Preview a correction, then repeat with --apply-plan PLAN_ID");
    evolves.subcommand(std::move(revise));
}

Evolves evolves_from_arg_matches(ArgMatches& matches) {
    auto [name, verb] = required_subcommand(matches);
    // With one verb a single test is enough. A second verb would need its own branch here and its
    // own alternative in Evolves.
    if (name != "revise") {
        throw_unrecognized_subcommand(name);
    }
    MemEvolvesReviseArgs args;
    args.memory_ids = verb.get_texts("memory_ids");
    args.decision = required_text(verb, "decision");
    args.authoritative = verb.get_text("authoritative");
    args.relation = verb.get_text("relation");
    args.reason = verb.get_text("reason");
    args.plan_id = verb.get_text("plan_id");
    // The record converts implicitly to the Evolves variant.
    return args;
}

}  // namespace tolv::cli
