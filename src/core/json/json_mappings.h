// Lists mapped element by element through another operation.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// Copies of the messages with "external_id" removed from each "metadata" object
// (`strip_metadata_external_ids`).
std::vector<Json> copy_messages_without_external_id(std::span<const Json> messages);

// The match key of each text: split at white space, the pieces joined with single blanks, ASCII
// letters lower-cased.
std::vector<std::string> collect_space_match_keys(std::span<const std::string> texts);

}  // namespace tolv
