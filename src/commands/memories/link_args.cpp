// `memories link add|list|update|delete` and `memories evolves revise`: the verbs about the relations
// between memories.
#include "commands/memories/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_memories_link_add(Command& add) {
    add.group("MemLinkAddArgs", {"source_id", "target_id", "relation_type", "reason", "strength", "confidence",
                                 "bidirectional", "suggested", "space", "space_id"});
    add.arg(Arg::positional("source_id").required());
    add.arg(Arg::positional("target_id").required());
    add.arg(Arg::option("relation_type").long_name("type").required());
    add.arg(Arg::option("reason").long_name("reason"));
    add.arg(Arg::option("strength").long_name("strength").f64().default_value("1"));
    add.arg(Arg::option("confidence").long_name("confidence").f64().default_value("1"));
    add.arg(Arg::flag("bidirectional").long_name("bidirectional"));
    add.arg(Arg::flag("suggested").long_name("suggested").help("Create as a suggested link instead of an active link"));
    add_space_options(add);
}

MemLinkAddArgs read_memories_link_add(const ArgMatches& matches) {
    MemLinkAddArgs args;
    args.source_id = required_text(matches, "source_id");
    args.target_id = required_text(matches, "target_id");
    args.relation_type = required_text(matches, "relation_type");
    args.reason = matches.get_text("reason");
    args.strength = required_float(matches, "strength");
    args.confidence = required_float(matches, "confidence");
    args.bidirectional = required_flag(matches, "bidirectional");
    args.suggested = required_flag(matches, "suggested");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_link_list(Command& list) {
    list.group("MemLinkListArgs", {"memory_id", "direction", "relation_type", "status", "limit", "space", "space_id"});
    list.arg(Arg::positional("memory_id").required());
    list.arg(Arg::option("direction").long_name("direction").choices({"out", "in", "both"}).default_value("both"));
    list.arg(Arg::option("relation_type").long_name("type"));
    list.arg(Arg::option("status").long_name("status").default_value("active"));
    list.arg(Arg::option("limit").long_name("limit").short_name('n').u32().default_value("50"));
    add_space_options(list);
}

MemLinkListArgs read_memories_link_list(const ArgMatches& matches) {
    MemLinkListArgs args;
    args.memory_id = required_text(matches, "memory_id");
    args.direction = required_text(matches, "direction");
    args.relation_type = matches.get_text("relation_type");
    args.status = required_text(matches, "status");
    args.limit = required_u32(matches, "limit");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_link_update(Command& update) {
    update.group("MemLinkUpdateArgs", {"relation_id", "relation_type", "reason", "strength", "confidence", "status"});
    update.arg(Arg::positional("relation_id").required());
    update.arg(Arg::option("relation_type").long_name("type"));
    update.arg(Arg::option("reason").long_name("reason"));
    update.arg(Arg::option("strength").long_name("strength").f64());
    update.arg(Arg::option("confidence").long_name("confidence").f64());
    update.arg(Arg::option("status").long_name("status").choices({"active", "suggested", "dismissed", "deleted"}));
}

MemLinkUpdateArgs read_memories_link_update(const ArgMatches& matches) {
    MemLinkUpdateArgs args;
    args.relation_id = required_text(matches, "relation_id");
    args.relation_type = matches.get_text("relation_type");
    args.reason = matches.get_text("reason");
    args.strength = matches.get_float("strength");
    args.confidence = matches.get_float("confidence");
    args.status = matches.get_text("status");
    return args;
}

void declare_memories_link_delete(Command& del) {
    del.group("MemLinkDeleteArgs", {"relation_id"});
    del.arg(Arg::positional("relation_id").required());
}

MemLinkDeleteArgs read_memories_link_delete(const ArgMatches& matches) {
    return MemLinkDeleteArgs{required_text(matches, "relation_id")};
}

void declare_memories_evolves_revise(Command& revise) {
    revise.group("MemEvolvesReviseArgs", {"memory_ids", "decision", "authoritative", "relation", "reason", "plan_id"});
    revise.arg(Arg::positional("memory_ids").num_args(2).required().help("Exactly two Memory IDs in the relationship"));
    revise.arg(Arg::option("decision")
                   .long_name("decision")
                   .choices({"keep-memory", "keep-both-linked", "mark-unrelated"})
                   .required()
                   .help("Desired state: keep-memory, keep-both-linked, or mark-unrelated"));
    revise.arg(Arg::option("authoritative")
                   .long_name("authoritative")
                   .help("Memory ID to keep current (required for --decision keep-memory)"));
    revise.arg(Arg::option("relation")
                   .long_name("relation")
                   .choices({"confirms", "challenges"})
                   .help("How two current memories relate: confirms or challenges"));
    revise.arg(
        Arg::option("reason").long_name("reason").help("Human-readable reason stored on the reviewed relationship"));
    revise.arg(Arg::option("plan_id")
                   .long_name("apply-plan")
                   .value_name("PLAN_ID")
                   .help("Apply a previously previewed plan. Without this flag, no data changes"));
}

MemEvolvesReviseArgs read_memories_evolves_revise(const ArgMatches& matches) {
    MemEvolvesReviseArgs args;
    args.memory_ids = matches.get_texts("memory_ids");
    args.decision = required_text(matches, "decision");
    args.authoritative = matches.get_text("authoritative");
    args.relation = matches.get_text("relation");
    args.reason = matches.get_text("reason");
    args.plan_id = matches.get_text("plan_id");
    return args;
}

}  // namespace tolv::cli
