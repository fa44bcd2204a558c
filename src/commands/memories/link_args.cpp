// `memories link add|list|update|delete` and `memories evolves revise`: the verbs about the relations
// between memories.
#include "cli/grammar/space_options.h"
#include "commands/memories/args.h"

namespace tolv::cli {

// The order of the positionals sets the link's direction: `link add A B` posts to the relations
// path of A with B as target_memory_id.
void declare_memories_link_add(Fields<MemLinkAddArgs>& f) {
    f.positional(&MemLinkAddArgs::source_id, "source_id").required();
    f.positional(&MemLinkAddArgs::target_id, "target_id").required();
    f.option(&MemLinkAddArgs::relation_type, "relation_type").long_name("type").required();
    f.option(&MemLinkAddArgs::reason, "reason");
    // With these defaults, create_body has a strength and a confidence of 1 to send when the user
    // gives neither.
    f.option(&MemLinkAddArgs::strength, "strength").default_value("1");
    f.option(&MemLinkAddArgs::confidence, "confidence").default_value("1");
    f.flag(&MemLinkAddArgs::bidirectional, "bidirectional");
    f.flag(&MemLinkAddArgs::suggested, "suggested").help("Create as a suggested link instead of an active link");
    add_space_options(f);
}

void declare_memories_link_list(Fields<MemLinkListArgs>& f) {
    f.positional(&MemLinkListArgs::memory_id, "memory_id").required();
    // The typed word goes into the query unchanged. The rows of the reply use other words:
    // read_link_row compares with "incoming".
    f.option(&MemLinkListArgs::direction, "direction").choices({"out", "in", "both"}).default_value("both");
    f.option(&MemLinkListArgs::relation_type, "relation_type").long_name("type");
    f.option(&MemLinkListArgs::status, "status").default_value("active");
    f.option(&MemLinkListArgs::limit, "limit").short_name('n').default_value("50");
    add_space_options(f);
}

// The options have no defaults because update_body sends each one that is present: a default
// strength of 1, for example, would be sent even when the user changes only the reason.
void declare_memories_link_update(Fields<MemLinkUpdateArgs>& f) {
    f.positional(&MemLinkUpdateArgs::relation_id, "relation_id").required();
    f.option(&MemLinkUpdateArgs::relation_type, "relation_type").long_name("type");
    f.option(&MemLinkUpdateArgs::reason, "reason");
    f.option(&MemLinkUpdateArgs::strength, "strength");
    f.option(&MemLinkUpdateArgs::confidence, "confidence");
    // Limited to these four words, while the status of `link list` accepts other text.
    f.option(&MemLinkUpdateArgs::status, "status").choices({"active", "suggested", "dismissed", "deleted"});
}

void declare_memories_link_delete(Fields<MemLinkDeleteArgs>& f) {
    f.positional(&MemLinkDeleteArgs::relation_id, "relation_id").required();
}

void declare_memories_evolves_revise(Fields<MemEvolvesReviseArgs>& f) {
    f.positional(&MemEvolvesReviseArgs::memory_ids, "memory_ids")
        .num_args(2)
        .required()
        .help("Exactly two Memory IDs in the relationship");
    // These are the typed forms; wire_decision turns each hyphen into an underscore for the body,
    // so a new choice must match the server's word after that change.
    f.option(&MemEvolvesReviseArgs::decision, "decision")
        .choices({"keep-memory", "keep-both-linked", "mark-unrelated"})
        .required()
        .help("Desired state: keep-memory, keep-both-linked, or mark-unrelated");
    // Parsed as optional whatever the decision is; when absent, evolves_revision_body sends
    // authoritative_memory_id as null.
    f.option(&MemEvolvesReviseArgs::authoritative, "authoritative")
        .help("Memory ID to keep current (required for --decision keep-memory)");
    f.option(&MemEvolvesReviseArgs::relation, "relation")
        .choices({"confirms", "challenges"})
        .help("How two current memories relate: confirms or challenges");
    f.option(&MemEvolvesReviseArgs::reason, "reason").help("Human-readable reason stored on the reviewed relationship");
    // evolves_apply_command prints this option as --apply-plan, so the long name must stay the
    // same in both places for the pasted command to parse.
    f.option(&MemEvolvesReviseArgs::plan_id, "plan_id")
        .long_name("apply-plan")
        .help("Apply a previously previewed plan. Without this flag, no data changes");
}

}  // namespace tolv::cli
