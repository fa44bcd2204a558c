// The `wiki` handlers, and the two readers `wiki export` decides its file with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/wiki/args.h"

namespace tolv {

class Context;
class Env;

void wiki_page(const cli::WikiPageArgs& args, Context& context);
void wiki_export(const cli::WikiExportArgs& args, Context& context);
void wiki_topics(const cli::WikiTopicsArgs& args, Context& context);

// The text between the quotes of the first `filename="` (case as written; `filename*` does not
// count) and the next quote; none when either is missing. Not unquoted, decoded or trimmed.
std::optional<std::string> file_name_from_content_disposition(std::string_view header);

// A text beginning with "~" has it replaced by the home folder (HOME, else USERPROFILE; an empty
// value counts as unset): "~/wiki" and "~wiki" alike keep what follows the tilde. Any other text,
// or a tilde with no home known, is returned unchanged.
std::string expand_home_prefix(const Env& env, std::string_view dir);

// The name the export is saved under: the offered one when it names one plain file (one component,
// not beginning with "."), else "vantorel-orvane-wiki.zip".
std::string wiki_export_file_name(const std::optional<std::string>& content_disposition);

}  // namespace tolv
