// Lists mapped element by element through another operation.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// Copies of `values`; in each copy that is an object whose "metadata" is an object, the member
// "external_id" of that metadata is removed and the metadata's last member takes its place.
std::vector<Json> strip_metadata_external_ids(std::span<const Json> values);

// Copies of the messages with "external_id" removed from each "metadata" object
// (`strip_metadata_external_ids`).
std::vector<Json> copy_messages_without_external_id(std::span<const Json> messages);

// The match key of each text: split at white space, the pieces joined with single blanks, ASCII
// letters lower-cased.
std::vector<std::string> collect_space_match_keys(std::span<const std::string> texts);

}  // namespace tolv
