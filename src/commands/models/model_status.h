// The server's model and search-index documents as `models status` reads them: the search-index
// state derived from the rebuild marker and the live index, and the labels of the model components.
#pragma once

#include <optional>
#include <string>

#include "commands/models/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

// The object {status, message, reindex_needed, projection_metadata_repair_needed, marker_message[, live]}
// from the embedding model's status (the rebuild marker) and the live index's status, when it came.
Json search_index_state(const Json& marker, const Json* live);

// The component's "state" text when not empty, else "installed" or "not installed".
std::string model_state_label(const Json& component, bool installed);

// The "Search Embedding" line's value: "remote" (with the remote model) when the live index embeds
// remotely, else the component's label.
std::string search_embedding_label(const Json& component, bool installed, const Json* live);

// The handler of `models status` (and of `models` alone).
void models_status(const cli::ModelsStatusArgs& args, Context& ctx);

}  // namespace tolv
