// What the changing `skills` verbs share: the --yes gate, the path of one skill on the server, the
// content of a new SKILL.md or asset, and the benchmark check list of a new case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class Context;

// Goes on only with --yes. Otherwise the refusal names the action and the remedy (stderr, or the
// confirmation_required object on stdout with --json) and the run ends with exit code 1, before the
// changing request.
void require_confirmation(Context& context, std::string_view action, bool yes);

// "/skills/{id}{suffix}" with the id as one path segment; a blank id is refused before any request.
std::string skill_path(Context& context, std::string_view skill_id, std::string_view suffix = {});

// The content of `--stdin`, else of `--file`, else `--body`, else the empty text. A failed read or text
// that is not UTF-8 is the command's error, with no context added.
std::string read_skill_content(Context& context, const std::optional<std::string>& body,
                               const std::optional<std::string>& file, bool stdin);

// The `--checks-json` text as a JSON array; anything else is the command's error.
Json parse_checks_json(std::string_view text);

}  // namespace tolv
