// The grammar of the `library` verbs: a declaration per record.
#pragma once

#include "cli/grammar/fields.h"
#include "commands/library/args.h"

namespace tolv::cli {

// Each function returns nothing and leaves its result in f, hence the non-const reference. Fields
// is typed on the record, so the compiler rejects a builder for one verb passed to the declaration
// of another.
void declare_library_list(Fields<LibraryListArgs>& f);
void declare_library_add(Fields<LibraryAddArgs>& f);
void declare_library_save_attachment(Fields<LibrarySaveAttachmentArgs>& f);
void declare_library_show(Fields<LibraryShowArgs>& f);
void declare_library_read(Fields<LibraryReadArgs>& f);
void declare_library_search(Fields<LibrarySearchArgs>& f);
void declare_library_delete(Fields<LibraryDeleteArgs>& f);
void declare_library_move(Fields<LibraryMoveArgs>& f);
void declare_library_extract(Fields<LibraryExtractArgs>& f);
void declare_library_search_chunks(Fields<LibrarySearchChunksArgs>& f);
void declare_library_analyze(Fields<LibraryAnalyzeArgs>& f);

}  // namespace tolv::cli
