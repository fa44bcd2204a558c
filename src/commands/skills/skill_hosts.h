// `skills hosts`, `skills connect`, `skills sync` and `skills disconnect`: against a local server they
// drive its host registration; against a remote one the client keeps the hosts' skills folders itself
// (src/skill_projection/).
#pragma once

#include <optional>
#include <string>

#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

void skills_hosts(Context& ctx);
void skills_connect(Context& ctx, const std::string& host, const std::optional<std::string>& path);
void skills_sync(Context& ctx);
void skills_disconnect(Context& ctx, const std::string& host);

// The text renderings of the documents, local or remote alike.
void print_host_status(TextOut& out, const Json& document);
void print_disconnect(TextOut& out, const std::string& host, const Json& document);

}  // namespace tolv
