/*
 * Fills a table of libcurl function pointers at run time and shares that one table with the whole
 * process. The first caller binds the functions and runs libcurl's global set-up under a lock;
 * later callers get a reference to the same table.
 */
#include "core/http/curl_library.h"

#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "core/http/http_transport.h"
#include "core/shared_library.h"

namespace tolv::http {
namespace {

CurlLibrary load() {
    CurlLibrary library{};
    SharedLibrary shared(kCurlLibraryName);
    shared
        .bind("curl_global_init", library.global_init)
        .bind("curl_easy_init", library.easy_init)
        .bind("curl_easy_setopt", library.easy_setopt)
        .bind("curl_easy_perform", library.easy_perform)
        .bind("curl_easy_cleanup", library.easy_cleanup)
        .bind("curl_easy_reset", library.easy_reset)
        .bind("curl_easy_getinfo", library.easy_getinfo)
        .bind("curl_easy_strerror", library.easy_strerror)
        .bind("curl_slist_append", library.slist_append)
        .bind("curl_slist_free_all", library.slist_free_all)
        .bind("curl_mime_init", library.mime_init)
        .bind("curl_mime_addpart", library.mime_addpart)
        .bind("curl_mime_name", library.mime_name)
        .bind("curl_mime_filename", library.mime_filename)
        .bind("curl_mime_type", library.mime_type)
        .bind("curl_mime_data", library.mime_data)
        .bind("curl_mime_data_cb", library.mime_data_cb)
        .bind("curl_mime_free", library.mime_free);
    // Checked once for the whole chain of binds, and before the first call through a pointer,
    // which could otherwise be unset.
    if (!shared.failure().empty()) {
        throw TransportError(shared.failure());
    }
    const CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT);
    // Kept apart from other failures so that callers see memory exhaustion as `std::bad_alloc`,
    // not as a transport error.
    if (code == CURLE_OUT_OF_MEMORY) {
        throw std::bad_alloc();
    }
    if (code != CURLE_OK) {
        throw TransportError(std::string("initialising ") + kCurlLibraryName + ": " + library.easy_strerror(code));
    }
    // The library stays loaded for the rest of the process: handles and callbacks may outlive any scope.
    return library;
}

}  // namespace

const CurlLibrary& curl_library() {
    static std::mutex mutex;
    static std::optional<CurlLibrary> loaded;
    std::lock_guard lock(mutex);
    // A `load` that throws leaves this empty, so the next call tries again.
    if (!loaded) {
        loaded = load();
    }
    // Usable after the lock is released: once filled, the table is never replaced or reset.
    return *loaded;
}

}  // namespace tolv::http
