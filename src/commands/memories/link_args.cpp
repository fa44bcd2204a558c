// `memories link add|list|update|delete` and `memories evolves revise`: the verbs about the relations
// between memories.
#include "cli/grammar/space_options.h"
#include "commands/memories/args.h"

namespace tolv::cli {

void declare_memories_link_add(Command& add) {
    Fields<MemLinkAddArgs> f{add};
    f.positional(&MemLinkAddArgs::source_id, "source_id").required();
    f.positional(&MemLinkAddArgs::target_id, "target_id").required();
    f.option(&MemLinkAddArgs::relation_type, "relation_type").long_name("type").required();
    f.option(&MemLinkAddArgs::reason, "reason").long_name("reason");
    f.option(&MemLinkAddArgs::strength, "strength").long_name("strength").f64().default_value("1");
    f.option(&MemLinkAddArgs::confidence, "confidence").long_name("confidence").f64().default_value("1");
    f.flag(&MemLinkAddArgs::bidirectional, "bidirectional").long_name("bidirectional");
    f.flag(&MemLinkAddArgs::suggested, "suggested")
        .long_name("suggested")
        .help("Create as a suggested link instead of an active link");
    add_space_options(f);
}

void declare_memories_link_list(Command& list) {
    Fields<MemLinkListArgs> f{list};
    f.positional(&MemLinkListArgs::memory_id, "memory_id").required();
    f.option(&MemLinkListArgs::direction, "direction")
        .long_name("direction")
        .choices({"out", "in", "both"})
        .default_value("both");
    f.option(&MemLinkListArgs::relation_type, "relation_type").long_name("type");
    f.option(&MemLinkListArgs::status, "status").long_name("status").default_value("active");
    f.option(&MemLinkListArgs::limit, "limit").long_name("limit").short_name('n').u32().default_value("50");
    add_space_options(f);
}

void declare_memories_link_update(Command& update) {
    Fields<MemLinkUpdateArgs> f{update};
    f.positional(&MemLinkUpdateArgs::relation_id, "relation_id").required();
    f.option(&MemLinkUpdateArgs::relation_type, "relation_type").long_name("type");
    f.option(&MemLinkUpdateArgs::reason, "reason").long_name("reason");
    f.option(&MemLinkUpdateArgs::strength, "strength").long_name("strength").f64();
    f.option(&MemLinkUpdateArgs::confidence, "confidence").long_name("confidence").f64();
    f.option(&MemLinkUpdateArgs::status, "status")
        .long_name("status")
        .choices({"active", "suggested", "dismissed", "deleted"});
}

void declare_memories_link_delete(Command& del) {
    Fields<MemLinkDeleteArgs> f{del};
    f.positional(&MemLinkDeleteArgs::relation_id, "relation_id").required();
}

void declare_memories_evolves_revise(Command& revise) {
    Fields<MemEvolvesReviseArgs> f{revise};
    f.positional(&MemEvolvesReviseArgs::memory_ids, "memory_ids")
        .num_args(2)
        .required()
        .help("Exactly two Memory IDs in the relationship");
    f.option(&MemEvolvesReviseArgs::decision, "decision")
        .long_name("decision")
        .choices({"keep-memory", "keep-both-linked", "mark-unrelated"})
        .required()
        .help("Desired state: keep-memory, keep-both-linked, or mark-unrelated");
    f.option(&MemEvolvesReviseArgs::authoritative, "authoritative")
        .long_name("authoritative")
        .help("Memory ID to keep current (required for --decision keep-memory)");
    f.option(&MemEvolvesReviseArgs::relation, "relation")
        .long_name("relation")
        .choices({"confirms", "challenges"})
        .help("How two current memories relate: confirms or challenges");
    f.option(&MemEvolvesReviseArgs::reason, "reason")
        .long_name("reason")
        .help("Human-readable reason stored on the reviewed relationship");
    f.option(&MemEvolvesReviseArgs::plan_id, "plan_id")
        .long_name("apply-plan")
        .value_name("PLAN_ID")
        .help("Apply a previously previewed plan. Without this flag, no data changes");
}

}  // namespace tolv::cli
