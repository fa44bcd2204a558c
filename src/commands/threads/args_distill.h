// Arguments of `threads triage` and `threads distill`: judging a conversation and distilling a
// stored thread into memories.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// Three alternative sources of the conversation. None is required and none excludes another at
// this level, so code that uses the record must handle zero, one or several of them being set.
struct ThreadTriageArgs {
    std::optional<std::string> thread_id{};
    std::optional<std::string> content{};
    std::optional<std::string> file{};
    bool operator==(const ThreadTriageArgs&) const = default;
    static void declare(auto& f) {
        // Positional but not required, since the text may come from `--content` or `--file`
        // instead.
        f.positional(&ThreadTriageArgs::thread_id, "thread_id")
            .help("Thread ID to triage (reads messages from stored thread)");
        f.option(&ThreadTriageArgs::content, "content")
            .short_name('c')
            .help("Raw conversation text to triage (alternative to thread_id)");
        f.option(&ThreadTriageArgs::file, "file")
            .short_name('f')
            .help("Read conversation from file (plain text or JSONL)");
    }
};

// One distillation run over a stored thread, which must be named.
struct ThreadDistillArgs {
    std::string thread_id{};
    // Starts empty, which is not one of the choices; "simple_llm" comes from the default in
    // declare. Code that builds the record itself has to set it.
    std::string distillation_type{};                // "simple_llm" or "kdiredava_graph"
    // Empty when `--level` is not given, as declare sets no default for it.
    std::optional<std::string> extraction_level{};  // "swift", "guided" or "expert"
    // A flag, false unless typed, that puts a triage before the distillation.
    bool triage = false;
    bool operator==(const ThreadDistillArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ThreadDistillArgs::thread_id, "thread_id").required().help("Thread ID to distill");
        // The key is the member's name and long_name is what is typed, so `--type kdiredava_graph`
        // fills `distillation_type`. A mode added to the choices should also be named at the
        // member above.
        f.option(&ThreadDistillArgs::distillation_type, "distillation_type")
            .long_name("type")
            .short_name('t')
            .choices({"simple_llm", "kdiredava_graph"})
            .default_value("simple_llm")
            .help("Distillation mode (default: simple_llm)");
        f.option(&ThreadDistillArgs::extraction_level, "extraction_level")
            .long_name("level")
            .short_name('l')
            .choices({"swift", "guided", "expert"})
            .help("Extraction depth: swift, guided, expert");
        f.flag(&ThreadDistillArgs::triage, "triage").help("Run triage first; skip distillation if not worth it");
    }
};

}  // namespace tolv::cli
