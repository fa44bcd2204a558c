/*
 * Defines the three handlers as bare calls to handler_not_built with their command's name; the
 * arguments stay unread and no request is made here.
 */
#include "commands/models/models.h"

#include "commands/pending.h"

namespace tolv {

void models_status(const cli::ModelsStatusArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("models status");
}

void models_download(const cli::ModelsDownloadArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("models download");
}

void models_reindex(const ApiClient&, bool, Streams&) {
    handler_not_built("models reindex");
}

}  // namespace tolv
