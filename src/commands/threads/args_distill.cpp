/*
 * Declares the options of triage and distill on the Fields objects of their records. Triage offers
 * three ways to name a conversation and requires none of them here, while distill needs a stored
 * thread. The choices listed for distill are the exact strings its record then holds.
 */
#include "commands/threads/args_distill.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void declare_thread_triage(Fields<ThreadTriageArgs>& f) {
    f.positional(&ThreadTriageArgs::thread_id, "thread_id")
        .help("Thread ID to triage (reads messages from stored thread)");
    f.option(&ThreadTriageArgs::content, "content")
        .short_name('c')
        .help("Raw conversation text to triage (alternative to thread_id)");
    f.option(&ThreadTriageArgs::file, "file").short_name('f').help("Read conversation from file (plain text or JSONL)");
}

void declare_thread_distill(Fields<ThreadDistillArgs>& f) {
    f.positional(&ThreadDistillArgs::thread_id, "thread_id").required().help("Thread ID to distill");
    // The member and parser key keep the long name, but the user types `--type` or `-t`; the same
    // split applies to `--level` below.
    f.option(&ThreadDistillArgs::distillation_type, "distillation_type")
        .long_name("type")
        .short_name('t')
        .choices({"simple_llm", "kdiredava_graph"})
        .default_value("simple_llm")
        .help("Distillation mode (default: simple_llm)");
    // Has choices but no default, so leaving it out gives an empty optional and not one of the
    // three levels.
    f.option(&ThreadDistillArgs::extraction_level, "extraction_level")
        .long_name("level")
        .short_name('l')
        .choices({"swift", "guided", "expert"})
        .help("Extraction depth: swift, guided, expert");
    f.flag(&ThreadDistillArgs::triage, "triage").help("Run triage first; skip distillation if not worth it");
}

}  // namespace tolv::cli
