/*
 * Builds the short phrases that say which step of queued capture or session checkpointing is
 * meant, and on which path or session. Phrases about a path all go through one helper, which puts
 * the path's display form after fixed words. The phrase for starting a capture is joined on its
 * own, since it names an app and a session instead. No state is kept here between calls, so they
 * need no order.
 */
#include "capture/capture_context.h"

#include "core/context_messages.h"

namespace tolv::context {
namespace {

// The words must come without a trailing space, because the single separator is added here. The
// result owns its characters and may outlive both views.
std::string with_path(std::string_view words, std::string_view path) {
    return std::string(words) + " " + display_path(path);
}

}  // namespace

std::string creating_capture_queue(std::string_view path) { return with_path("creating capture queue", path); }
std::string reading_capture_queue(std::string_view path) { return with_path("reading capture queue", path); }
std::string reading_capture_queue_item(std::string_view path) {
    return with_path("reading capture queue item", path);
}
std::string parsing_capture_queue_item(std::string_view path) {
    return with_path("parsing capture queue item", path);
}
std::string removing_capture_queue_item(std::string_view path) {
    return with_path("removing capture queue item", path);
}
std::string acquiring_capture_worker_lease(std::string_view path) {
    return with_path("acquiring capture worker lease", path);
}
std::string removing_stale_capture_worker_lease(std::string_view path) {
    return with_path("removing stale capture worker lease", path);
}
std::string writing_capture_worker_lease(std::string_view path) {
    return with_path("writing capture worker lease", path);
}
std::string opening_capture_worker_lease(std::string_view path) {
    return with_path("opening capture worker lease", path);
}
std::string writing_capture_worker_heartbeat(std::string_view path) {
    return with_path("writing capture worker heartbeat", path);
}
// App and session id go in exactly as given, without display_path or quoting: "codex" and "s1"
// give "starting queued codex capture for s1". An empty app leaves two spaces in a row.
std::string starting_queued_capture(std::string_view source_app, std::string_view session_id) {
    return "starting queued " + std::string(source_app) + " capture for " + std::string(session_id);
}

std::string creating_session_checkpoint_directory(std::string_view path) {
    return with_path("creating session checkpoint directory", path);
}
std::string acquiring_session_checkpoint_lease(std::string_view path) {
    return with_path("acquiring session checkpoint lease", path);
}
std::string removing_stale_session_checkpoint_lease(std::string_view path) {
    return with_path("removing stale session checkpoint lease", path);
}
std::string writing_session_checkpoint_lease(std::string_view path) {
    return with_path("writing session checkpoint lease", path);
}
std::string reading_session_checkpoint(std::string_view path) {
    return with_path("reading session checkpoint", path);
}
std::string parsing_session_checkpoint(std::string_view path) {
    return with_path("parsing session checkpoint", path);
}
std::string creating_checkpoint_parent(std::string_view path) {
    return with_path("creating checkpoint parent", path);
}
// Creating, writing and syncing may all be given the same path, so only the wording tells these
// steps apart; keep the phrases distinct.
std::string creating_checkpoint_temp_file(std::string_view path) {
    return with_path("creating checkpoint temp file", path);
}
std::string writing_checkpoint_temp_file(std::string_view path) {
    return with_path("writing checkpoint temp file", path);
}
std::string syncing_checkpoint_temp_file(std::string_view path) {
    return with_path("syncing checkpoint temp file", path);
}
std::string installing_checkpoint(std::string_view path) { return with_path("installing checkpoint", path); }

}  // namespace tolv::context
