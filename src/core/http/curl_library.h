// libcurl, loaded on the first request with dlopen: linking it would cost every run (even
// `tolv --version`) a few milliseconds of start-up for its thirty-odd shared objects. The headers are
// used for types and constants only.
#pragma once

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace tolv::http {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    void (*easy_cleanup)(CURL* handle);
    void (*easy_reset)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
    curl_mime* (*mime_init)(CURL* handle);
    curl_mimepart* (*mime_addpart)(curl_mime* mime);
    CURLcode (*mime_name)(curl_mimepart* part, const char* name);
    CURLcode (*mime_filename)(curl_mimepart* part, const char* file_name);
    CURLcode (*mime_type)(curl_mimepart* part, const char* mime_type);
    CURLcode (*mime_data)(curl_mimepart* part, const char* data, size_t size);
    CURLcode (*mime_data_cb)(curl_mimepart* part, curl_off_t size, curl_read_callback read, curl_seek_callback seek,
                             curl_free_callback free, void* user);
    void (*mime_free)(curl_mime* mime);
};

inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// The loaded library, initialised once per process; throws `TransportError` naming the library when it
// cannot be loaded or lacks a function.
const CurlLibrary& curl_library();

}  // namespace tolv::http
