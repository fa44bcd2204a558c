// Entry points of the `library` handlers. Each gets its parsed record, the run's client, the --json
// flag and the run's streams.
#pragma once

#include "cli/grammar/library.h"

namespace tolv {

class ApiClient;
struct Streams;

void library_list(const cli::LibraryListArgs& args, const ApiClient& client, bool json, Streams& io);
void library_add(const cli::LibraryAddArgs& args, const ApiClient& client, bool json, Streams& io);
void library_save_attachment(const cli::LibrarySaveAttachmentArgs& args, const ApiClient& client, bool json,
                             Streams& io);
void library_show(const cli::LibraryShowArgs& args, const ApiClient& client, bool json, Streams& io);
void library_read(const cli::LibraryReadArgs& args, const ApiClient& client, bool json, Streams& io);
void library_search(const cli::LibrarySearchArgs& args, const ApiClient& client, bool json, Streams& io);
void library_delete(const cli::LibraryDeleteArgs& args, const ApiClient& client, bool json, Streams& io);
void library_move(const cli::LibraryMoveArgs& args, const ApiClient& client, bool json, Streams& io);
void library_extract(const cli::LibraryExtractArgs& args, const ApiClient& client, bool json, Streams& io);
void library_search_chunks(const cli::LibrarySearchChunksArgs& args, const ApiClient& client, bool json, Streams& io);
void library_analyze(const cli::LibraryAnalyzeArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
