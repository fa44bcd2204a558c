/*
 * Builds the web-app login links and draws a link as a terminal QR code. Both link builders go
 * through one helper, which reduces the API base to the web app's address and encodes the secret
 * into the query. Drawing loads the QR library on first use, encodes the link into a square of
 * modules and folds two module rows into each text line. The loaded function pointers are the only
 * state kept between calls, and a mutex guards them.
 */
#include "commands/key/login_link.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "core/error.h"
#include "core/output/quoted_literal.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"
#include "core/shared_library.h"

namespace tolv {
namespace {

// libqrencode is loaded only when a code is drawn: linking it would cost every run its start-up.
constexpr const char* kQrLibraryName = "libqrencode.so.4";

// The symbols are looked up by name at run time, so these signatures must match libqrencode's own;
// the lookup cannot check them.
struct QrLibrary {
    QRcode* (*encode_string)(const char* text, int version, QRecLevel level, QRencodeMode hint, int case_sensitive);
    void (*free_code)(QRcode* code);
};

// A non-empty failure() after the binds becomes the thrown Error, so the caller never receives a
// half-filled table.
QrLibrary load_qr_library() {
    QrLibrary library{};
    SharedLibrary shared(kQrLibraryName);
    shared.bind("QRcode_encodeString", library.encode_string).bind("QRcode_free", library.free_code);
    if (!shared.failure().empty()) {
        throw Error(shared.failure());
    }
    return library;
}

const QrLibrary& qr_library() {
    static std::mutex mutex;
    static std::optional<QrLibrary> loaded;
    std::lock_guard lock(mutex);
    // When loading throws, `loaded` stays empty and the next call tries again. Once set it is
    // never reset, so the returned reference stays valid after the lock is released.
    if (!loaded) {
        loaded = load_qr_library();
    }
    return *loaded;
}

std::string login_url(std::string_view api_base_url, std::string_view query_key, std::string_view secret) {
    return web_app_base_url(api_base_url) + "/app?" + std::string(query_key) + "=" + encode_path_segment(secret);
}

constexpr int kQuietZone = 4;

}  // namespace

std::string web_app_base_url(std::string_view api_base_url) {
    std::string_view base = trim_white_space(api_base_url);
    // Slashes go first, because "host/remote-api/" would not match the suffix test below; it ends
    // up as "host".
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    if (base.ends_with("/remote-api")) {
        base.remove_suffix(std::string_view("/remote-api").size());
    }
    return std::string(base);
}

std::string api_key_login_url(std::string_view api_base_url, std::string_view api_key) {
    return login_url(api_base_url, "tolv_api_key", api_key);
}

std::string connect_token_login_url(std::string_view api_base_url, std::string_view token) {
    return login_url(api_base_url, "tolv_connect", token);
}

std::string render_login_qr(std::string_view link) {
    const std::string text(link);
    using CodePointer = std::unique_ptr<QRcode, void (*)(QRcode*)>;
    CodePointer code(nullptr, [](QRcode*) {});
    try {
        const QrLibrary& library = qr_library();
        // The encoder reads a C string: a NUL would cut the link short rather than fail.
        if (text.find('\0') != std::string::npos) {
            throw Error("the link holds a NUL character");
        }
        // Cleared so that a value read after a null result comes from this call and not from an
        // earlier one.
        errno = 0;
        // Version 0: the smallest that holds the text; the 8-bit hint lets the encoder split the text into
        // numeric, alphanumeric and byte segments as is shortest.
        code = CodePointer(library.encode_string(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), library.free_code);
        if (!code) {
            const int reason = errno;
            throw Error(reason == ERANGE ? std::string("data too long")
                                         : std::string(reason != 0 ? std::strerror(reason) : "encoding failed"));
        }
    } catch (Error& error) {
        // A library that will not load, a NUL in the link and a refused encoding all get this same
        // prefix.
        error.context("could not render QR payload");
        throw;
    }
    const int width = code->width;
    const int size = width + 2 * kQuietZone;
    // Shifts picture coordinates into code coordinates; whatever falls outside the code is light,
    // which yields the quiet zone without storing it. The low bit of a module's byte is its
    // colour.
    const auto dark = [&](int x, int y) {
        x -= kQuietZone;
        y -= kQuietZone;
        return x >= 0 && y >= 0 && x < width && y < width && (code->data[y * width + x] & 1) != 0;
    };
    std::string rendered;
    // Code widths are odd, so the last line has no lower row: width 21 gives size 29 and 15 lines,
    // and the final line asks for row 29, which `dark` answers as light.
    for (int y = 0; y < size; y += 2) {
        if (y > 0) {
            rendered += '\n';
        }
        for (int x = 0; x < size; ++x) {
            const bool upper = dark(x, y);
            const bool lower = dark(x, y + 1);
            rendered += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
        }
    }
    return rendered;
}

void print_login_qr(TextOut& out, std::string_view link) {
    out << render_login_qr(link) << '\n';
}

}  // namespace tolv
