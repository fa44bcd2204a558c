// The reader of streamed replies (server-sent events, for `ask` and `ontology draft`): the body fed in
// pieces cut where the first byte says must give the events it gives fed whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/event_stream.h"
#include "core/error.h"

namespace {

std::vector<std::string> read_events(std::string_view body, std::size_t piece) {
    tolv::http::SseReader reader;
    std::vector<std::string> events;
    try {
        while (!body.empty()) {
            const std::size_t take = piece == 0 ? body.size() : std::min(piece, body.size());
            for (auto& event : reader.feed(body.substr(0, take))) events.push_back(std::move(event));
            body.remove_prefix(take);
        }
        reader.finish();
    } catch (const tolv::Error&) {
        events.emplace_back("\x01refused");
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (read_events(body, 0) != read_events(body, 1 + data[0] % 16)) std::abort();
    return 0;
}
