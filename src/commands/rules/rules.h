// The `rules` handlers, and the field readers and tag merging that the agent identities share.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/rules/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void rules_list(const cli::RulesListArgs& args, Context& context);
void rules_show(const cli::RulesShowArgs& args, Context& context);
void rules_review(const cli::RulesReview& args, Context& context);
void rules_upsert(const cli::RulesUpsertArgs& args, Context& context);
void rules_delete(const cli::RulesDeleteArgs& args, Context& context);

// The object's text at `key` when it is a non-empty string, else `fallback`.
std::string text_or_default(const Json& object, std::string_view key, std::string_view fallback);

// The tags of one command: every --tag value, then the --tags value, split at commas; each piece
// trimmed, blank and repeated pieces skipped, kept pieces cut to 80 characters, at most 20 in all.
std::vector<std::string> collect_tags(std::span<const std::string> tags, const std::optional<std::string>& tags_csv);

// The object's "tags" for display: the string elements that are not blank, untrimmed, joined by ", ".
std::string joined_tags(const Json& object);

// "{action}: {id}" for a write, the id from the reply when it carries one as a string; with --json
// the reply itself.
void print_written(Context& context, std::string_view action, const Json& reply, const std::string& fallback_id);
// The reply's "id" when it is a string, else `fallback_id`.
std::string written_id(const Json& reply, const std::string& fallback_id);

}  // namespace tolv
