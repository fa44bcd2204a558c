#include "core/http/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "core/http/http_transport.h"

namespace tolv::http {
namespace {

template <class Function>
void bind(void* handle, const char* name, Function& function) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw TransportError(std::string("loading ") + kCurlLibraryName + ": missing function " + name);
    }
    function = reinterpret_cast<Function>(symbol);
}

CurlLibrary load() {
    void* handle = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw TransportError(std::string("loading ") + kCurlLibraryName + ": " +
                             (reason != nullptr ? reason : "not found"));
    }
    CurlLibrary library{};
    bind(handle, "curl_global_init", library.global_init);
    bind(handle, "curl_easy_init", library.easy_init);
    bind(handle, "curl_easy_setopt", library.easy_setopt);
    bind(handle, "curl_easy_perform", library.easy_perform);
    bind(handle, "curl_easy_cleanup", library.easy_cleanup);
    bind(handle, "curl_easy_reset", library.easy_reset);
    bind(handle, "curl_easy_getinfo", library.easy_getinfo);
    bind(handle, "curl_easy_strerror", library.easy_strerror);
    bind(handle, "curl_slist_append", library.slist_append);
    bind(handle, "curl_slist_free_all", library.slist_free_all);
    bind(handle, "curl_mime_init", library.mime_init);
    bind(handle, "curl_mime_addpart", library.mime_addpart);
    bind(handle, "curl_mime_name", library.mime_name);
    bind(handle, "curl_mime_filename", library.mime_filename);
    bind(handle, "curl_mime_type", library.mime_type);
    bind(handle, "curl_mime_data", library.mime_data);
    bind(handle, "curl_mime_data_cb", library.mime_data_cb);
    bind(handle, "curl_mime_free", library.mime_free);
    const CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT);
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
    if (!loaded) {
        loaded = load();
    }
    return *loaded;
}

}  // namespace tolv::http
