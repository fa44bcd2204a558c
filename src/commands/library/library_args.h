// The grammar of the `library` verbs: a declaration per record.
#pragma once

#include "cli/parser/parser.h"
#include "commands/library/args.h"

namespace tolv::cli {

void declare_library_list(Command& list);
void declare_library_add(Command& add);
void declare_library_save_attachment(Command& save);
void declare_library_show(Command& show);
void declare_library_read(Command& read);
void declare_library_search(Command& search);
void declare_library_delete(Command& del);
void declare_library_move(Command& move);
void declare_library_extract(Command& extract);
void declare_library_search_chunks(Command& search);
void declare_library_analyze(Command& analyze);

}  // namespace tolv::cli
