// `memories add`: content, importance, labels, provenance, event dates, Space and contribution.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/label_args.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// One parsed `memories add` command line. An empty optional means the option was not given, which
// differs from an option given with empty text.
struct MemAddArgs {
    std::optional<std::string> content;
    bool stdin = false;
    std::optional<std::string> memory_id;  // `--id`: upsert under this ID
    std::optional<std::string> title;
    // The reader overwrites this with the typed value or the option's declared default, so 0.0
    // remains only in a record built without the reader.
    double importance = 0.0;
    MemoryLabelArgs labels;
    // Not optional, because the option declares the default "cli".
    std::string source;
    std::optional<std::string> agent_id;
    // Empty when not typed, even though `source` has a value.
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    std::optional<std::string> unit_type;
    std::optional<std::string> event_start;
    std::optional<std::string> event_end;
    std::optional<std::string> source_thread_id;
    std::optional<std::string> source_message_id;
    std::optional<std::string> source_message_range;  // START:END, expanded by the handler
    std::optional<std::string> temporal_context;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    bool contribute = false;

    bool operator==(const MemAddArgs&) const = default;
};

void mem_add_augment(Command& add);
MemAddArgs mem_add_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
