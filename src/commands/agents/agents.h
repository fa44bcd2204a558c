// The `agents` handlers, one per verb, and the id rule of agent identities.
#pragma once

#include <string>
#include <string_view>

#include "commands/agents/args.h"

namespace tolv {

class Context;

void agents_list(const cli::AgentsList& args, Context& context);
void agents_show(const cli::AgentsShowArgs& args, Context& context);
void agents_enroll(const cli::AgentsWriteArgs& args, Context& context);
void agents_set(const cli::AgentsWriteArgs& args, Context& context);
void agents_upsert(const cli::AgentsWriteArgs& args, Context& context);
void agents_delete(const cli::AgentsDeleteArgs& args, Context& context);
void agents_export(const cli::AgentsExportArgs& args, Context& context);
void agents_import(const cli::AgentsImportArgs& args, Context& context);

// The normalised id: trimmed, lower-cased, inner runs of white space made one "-"; then 1 to 120
// characters of a-z, 0-9, "_", ".", ":" and "-", beginning with a letter or digit. Anything else
// throws `Error` with the one message of the rule.
std::string validate_agent_profile_id(std::string_view text);

}  // namespace tolv
