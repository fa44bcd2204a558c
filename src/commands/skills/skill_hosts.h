// `skills hosts`, `skills connect`, `skills sync` and `skills disconnect`: against a local server they
// drive its host registration; against a remote one the client keeps the hosts' skills folders itself
// (src/skill_projection/).
#pragma once

#include <string>

#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

namespace cli {
struct SkillsJsonOnlyArgs;
struct SkillsConnectArgs;
struct SkillsHostArgs;
}  // namespace cli

void skills_hosts(const cli::SkillsJsonOnlyArgs& args, Context& ctx);
void skills_connect(const cli::SkillsConnectArgs& args, Context& ctx);
void skills_sync(const cli::SkillsJsonOnlyArgs& args, Context& ctx);
void skills_disconnect(const cli::SkillsHostArgs& args, Context& ctx);

// The text renderings of the documents, local or remote alike.
void print_host_status(TextOut& out, const Json& document);
void print_disconnect(TextOut& out, const std::string& host, const Json& document);

}  // namespace tolv
