// Entry points of the `memories` handlers. Each gets its parsed record, the run's client, the --json
// flag and the run's streams.
#pragma once

#include "cli/grammar/memories.h"

namespace tolv {

class ApiClient;
struct Streams;

void memories_search(const cli::MemSearchArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_add(const cli::MemAddArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_show(const cli::MemShowArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_list(const cli::MemListArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_update(const cli::MemUpdateArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_delete(const cli::MemDeleteArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_archive(const cli::MemArchiveArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_forget(const cli::MemForgetArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_deprecate(const cli::MemDeprecateArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_supersede(const cli::MemSupersedeArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_move(const cli::MemMoveArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_reclassify_types(const cli::MemReclassifyArgs& args, const ApiClient& client, bool json, Streams& io);
void memories_evolves_revise(const cli::MemEvolvesReviseArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
