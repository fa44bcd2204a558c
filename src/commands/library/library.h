// The `library` handlers, one per verb: each gets its record and the run's context, and prints
// through the context only.
#pragma once

#include "commands/library/args.h"

namespace tolv {

class Context;

void library_list(const cli::LibraryListArgs& args, Context& context);
void library_add(const cli::LibraryAddArgs& args, Context& context);
void library_save_attachment(const cli::LibrarySaveAttachmentArgs& args, Context& context);
void library_show(const cli::LibraryShowArgs& args, Context& context);
void library_read(const cli::LibraryReadArgs& args, Context& context);
void library_search(const cli::LibrarySearchArgs& args, Context& context);
void library_delete(const cli::LibraryDeleteArgs& args, Context& context);
void library_move(const cli::LibraryMoveArgs& args, Context& context);
void library_extract(const cli::LibraryExtractArgs& args, Context& context);
void library_search_chunks(const cli::LibrarySearchChunksArgs& args, Context& context);
void library_analyze(const cli::LibraryAnalyzeArgs& args, Context& context);

}  // namespace tolv
