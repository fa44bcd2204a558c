#include "commands/threads/args_browse.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

Arg limit_option(const char* default_text) {
    return Arg::option("limit").long_name("limit").short_name('n').u32().default_value(default_text);
}

Arg offset_option(const char* default_text) {
    return Arg::option("offset").long_name("offset").u32().default_value(default_text);
}

Arg text_option(const char* id, const char* long_name) {
    return Arg::option(id).long_name(long_name);
}

}  // namespace

void declare_thread_list(Command& command) {
    command.group("ThreadListArgs", {"limit", "offset", "source", "space", "space_id"});
    command.arg(limit_option("10"));
    command.arg(offset_option("0"));
    command.arg(text_option("source", "source").help("Filter by source integration"));
    add_space_options(command, space_resolved_help);
}

void declare_thread_search(Command& command) {
    command.group("ThreadSearchArgs", {"query", "limit", "source", "space", "space_id"});
    command.arg(Arg::positional("query").one_or_more().required().help(
        "Search query (multiple tokens are joined, matching Python nargs=\"+\")"));
    command.arg(limit_option("10"));
    command.arg(text_option("source", "source"));
    add_space_options(command, space_resolved_help);
}

void declare_thread_show(Command& command) {
    command.group("ThreadShowArgs", {"id", "limit", "content_limit", "offset", "space", "space_id"});
    command.arg(Arg::positional("id").required());
    command.arg(limit_option("10")
                    .visible_alias("messages")
                    .hidden_short_alias('m')
                    .help("Max messages to show (default: 10). `-m/--messages` is a deprecated alias"));
    command.arg(Arg::option("content_limit")
                    .long_name("content-limit")
                    .u32()
                    .help("Truncate message content to N chars (Python --content-limit)"));
    command.arg(offset_option("0"));
    add_space_options(command, space_resolved_help);
}

ThreadListArgs read_thread_list(const ArgMatches& matches) {
    ThreadListArgs args;
    args.limit = required_u32(matches, "limit");
    args.offset = required_u32(matches, "offset");
    args.source = matches.get_text("source");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

ThreadSearchArgs read_thread_search(const ArgMatches& matches) {
    ThreadSearchArgs args;
    args.query = matches.get_texts("query");
    args.limit = required_u32(matches, "limit");
    args.source = matches.get_text("source");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

ThreadShowArgs read_thread_show(const ArgMatches& matches) {
    ThreadShowArgs args;
    args.id = required_text(matches, "id");
    args.limit = required_u32(matches, "limit");
    args.content_limit = optional_u32(matches, "content_limit");
    args.offset = required_u32(matches, "offset");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
