/*
 * Gives each `library` verb a placeholder body that does no work of its own: it passes the full
 * command name to handler_not_built and nothing else. The records, client, flag and streams go
 * unread, which is why the parameters have no names.
 */
#include "commands/library/library.h"

#include "commands/pending.h"

namespace tolv {

void library_list(const cli::LibraryListArgs&, const ApiClient&, bool, Streams&) {
    // The text is the family name and the verb as spelled in the table of family.cpp, hyphens
    // included, so renaming a verb there means changing it here too.
    handler_not_built("library list");
}

void library_add(const cli::LibraryAddArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library add");
}

void library_save_attachment(const cli::LibrarySaveAttachmentArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library save-attachment");
}

void library_show(const cli::LibraryShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library show");
}

void library_read(const cli::LibraryReadArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library read");
}

void library_search(const cli::LibrarySearchArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library search");
}

void library_delete(const cli::LibraryDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library delete");
}

void library_move(const cli::LibraryMoveArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library move");
}

void library_extract(const cli::LibraryExtractArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library extract");
}

void library_search_chunks(const cli::LibrarySearchChunksArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library search-chunks");
}

void library_analyze(const cli::LibraryAnalyzeArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("library analyze");
}

}  // namespace tolv
