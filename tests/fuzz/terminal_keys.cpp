// The key decoder of `tolv tui` on what the terminal sends: the bytes fed in pieces cut where the first
// byte says, a pause (the lone-escape wait) wherever a piece ends in ESC, as reads arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tui/term/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 8;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    tolv::tui::KeyDecoder decoder;
    while (!bytes.empty()) {
        const std::string_view read = bytes.substr(0, piece);
        bytes.remove_prefix(read.size());
        for (const auto& key : decoder.feed(read)) (void)tolv::tui::describe_key(key);
        if (read.back() == '\x1b') {
            for (const auto& key : decoder.expire()) (void)tolv::tui::describe_key(key);
        }
    }
    (void)decoder.expire();
    if (decoder.has_pending()) std::abort();
    return 0;
}
