// Entry points of `export` and `import` of the whole store.
#pragma once

#include "cli/grammar/export.h"
#include "cli/grammar/import.h"

namespace tolv {

class ApiClient;
struct Streams;

void export_data(const cli::ExportArgs& args, const ApiClient& client, bool json, Streams& io);
void import_data(const cli::ImportArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
