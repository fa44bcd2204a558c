/*
 * Defines overloads of the three `wiki` handlers that use none of their parameters; each passes
 * its verb's name to `handler_not_built`.
 */
#include "commands/wiki/wiki.h"

#include "commands/pending.h"

namespace tolv {

void wiki_page(const cli::WikiPageArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("wiki page");
}

void wiki_export(const cli::WikiExportArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("wiki export");
}

void wiki_topics(const cli::WikiTopicsArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("wiki topics");
}

}  // namespace tolv
