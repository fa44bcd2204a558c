// `tasks`: what the server has in flight, one table per non-empty lane.
#pragma once

#include <cstdint>
#include <string>

#include "core/json/json_document.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void tasks_overview(Context& context);

// The number of entries over the four lanes; a lane that is missing or not an array counts 0.
std::size_t count_in_flight(const Json& reply);
std::size_t count_in_flight(const JsonView& reply);

// The cells of one entry, times relative to `now` (seconds since 1970).
// WHEN: a status other than "active", else when it started, else when it will run.
std::string task_when_cell(const Json& entry, std::int64_t now);
// TASK: "{title} — {detail}" (or the title alone), cut to 64 characters.
std::string task_title_cell(const Json& entry);
// LAST: "-" without "last_result", else "{status} · {when}".
std::string task_last_cell(const Json& entry, std::int64_t now);

}  // namespace tolv
