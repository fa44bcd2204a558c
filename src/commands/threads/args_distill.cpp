#include "commands/threads/args_distill.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void declare_thread_triage(Command& command) {
    command.group("ThreadTriageArgs", {"thread_id", "content", "file"});
    command.arg(Arg::positional("thread_id").help("Thread ID to triage (reads messages from stored thread)"));
    command.arg(Arg::option("content").long_name("content").short_name('c').help(
        "Raw conversation text to triage (alternative to thread_id)"));
    command.arg(Arg::option("file").long_name("file").short_name('f').help(
        "Read conversation from file (plain text or JSONL)"));
}

void declare_thread_distill(Command& command) {
    command.group("ThreadDistillArgs", {"thread_id", "distillation_type", "extraction_level", "triage"});
    command.arg(Arg::positional("thread_id").required().help("Thread ID to distill"));
    command.arg(Arg::option("distillation_type")
                    .long_name("type")
                    .short_name('t')
                    .choices({"simple_llm", "kdiredava_graph"})
                    .default_value("simple_llm")
                    .help("Distillation mode (default: simple_llm)"));
    command.arg(Arg::option("extraction_level")
                    .long_name("level")
                    .short_name('l')
                    .choices({"swift", "guided", "expert"})
                    .help("Extraction depth: swift, guided, expert"));
    command.arg(Arg::flag("triage").long_name("triage").help("Run triage first; skip distillation if not worth it"));
}

ThreadTriageArgs read_thread_triage(const ArgMatches& matches) {
    ThreadTriageArgs args;
    args.thread_id = matches.get_text("thread_id");
    args.content = matches.get_text("content");
    args.file = matches.get_text("file");
    return args;
}

ThreadDistillArgs read_thread_distill(const ArgMatches& matches) {
    ThreadDistillArgs args;
    args.thread_id = required_text(matches, "thread_id");
    args.distillation_type = required_text(matches, "distillation_type");
    args.extraction_level = matches.get_text("extraction_level");
    args.triage = required_flag(matches, "triage");
    return args;
}

}  // namespace tolv::cli
