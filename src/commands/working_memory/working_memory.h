// Entry points of the `working-memory` handlers. Each is handed the exact Space ID the dispatcher
// resolved for the command (or none), after the client and its record.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/working_memory.h"

namespace tolv {

class ApiClient;
struct Streams;

void wm_read(const ApiClient& client, const std::optional<std::string>& date,
             const std::optional<std::string>& space_id, bool json, Streams& io);
void wm_edit(const ApiClient& client, const cli::WmEditArgs& args, const std::optional<std::string>& space_id,
             bool json, Streams& io);
void wm_patch(const ApiClient& client, const cli::WmPatchArgs& args, const std::optional<std::string>& space_id,
              bool json, Streams& io);
void wm_history(const ApiClient& client, const cli::WmHistoryArgs& args, const std::optional<std::string>& space_id,
                bool json, Streams& io);

}  // namespace tolv
