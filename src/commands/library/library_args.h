// The grammar of the `library` verbs: a declaration and a reader per record.
#pragma once

#include "cli/parser/parser.h"
#include "commands/library/args.h"

namespace tolv::cli {

void declare_library_list(Command& list);
LibraryListArgs read_library_list(const ArgMatches& matches);
void declare_library_add(Command& add);
LibraryAddArgs read_library_add(const ArgMatches& matches);
void declare_library_save_attachment(Command& save);
LibrarySaveAttachmentArgs read_library_save_attachment(const ArgMatches& matches);
void declare_library_show(Command& show);
LibraryShowArgs read_library_show(const ArgMatches& matches);
void declare_library_read(Command& read);
LibraryReadArgs read_library_read(const ArgMatches& matches);
void declare_library_search(Command& search);
LibrarySearchArgs read_library_search(const ArgMatches& matches);
void declare_library_delete(Command& del);
LibraryDeleteArgs read_library_delete(const ArgMatches& matches);
void declare_library_move(Command& move);
LibraryMoveArgs read_library_move(const ArgMatches& matches);
void declare_library_extract(Command& extract);
LibraryExtractArgs read_library_extract(const ArgMatches& matches);
void declare_library_search_chunks(Command& search);
LibrarySearchChunksArgs read_library_search_chunks(const ArgMatches& matches);
void declare_library_analyze(Command& analyze);
LibraryAnalyzeArgs read_library_analyze(const ArgMatches& matches);

}  // namespace tolv::cli
