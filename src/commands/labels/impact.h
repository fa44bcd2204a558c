// The impact block printed under label previews (and under their applied results).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class TextOut;

// A count of an impact reply: the member when it is a JSON integer of 0 or more that fits 64 bits
// unsigned; 0 otherwise (missing, null, negative, 2.5, 3.0, text, `object` not an object).
std::uint64_t impact_count(const Json& object, std::string_view key);

// "  memories preserved: yes" and "  assignments: {memories} memories, {sources} sources, {entities}
// entities, {threads} threads", the counts from the reply's "affected".
void print_label_impact(TextOut& out, const Json& reply);

}  // namespace tolv
