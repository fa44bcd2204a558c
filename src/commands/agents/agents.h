// Entry points of the `agents` handlers. enroll, set and upsert share one record.
#pragma once

#include "cli/grammar/agents.h"

namespace tolv {

class ApiClient;
struct Streams;

void agents_list(const ApiClient& client, bool json, Streams& io);
void agents_show(const cli::AgentsShowArgs& args, const ApiClient& client, bool json, Streams& io);
void agents_enroll(const cli::AgentsWriteArgs& args, const ApiClient& client, bool json, Streams& io);
void agents_set(const cli::AgentsWriteArgs& args, const ApiClient& client, bool json, Streams& io);
void agents_upsert(const cli::AgentsWriteArgs& args, const ApiClient& client, bool json, Streams& io);
void agents_delete(const cli::AgentsDeleteArgs& args, const ApiClient& client, bool json, Streams& io);
void agents_export(const cli::AgentsExportArgs& args, const ApiClient& client, bool json, Streams& io);
void agents_import(const cli::AgentsImportArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
