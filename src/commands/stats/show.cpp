// `stats`: how much the server's store holds, five counts in one request.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "commands/stats/stats.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/output/style.h"

namespace tolv {
namespace {

struct Count {
    const char* first_key;
    const char* second_key;  // none: nullptr
    const char* json_key;
    const char* prefix;
};

const Count counts[] = {
    {"memory_count", "memories", "memories", "  memories    "},
    {"thread_count", "threads", "threads", "  threads     "},
    {"entity_count", "entities", "entities", "  entities    "},
    {"label_count", "labels", "labels", "  labels      "},
    {"community_count", nullptr, "communities", "  communities "},
};

// The key's value when it is a JSON integer within 64 signed bits; a float (12.0 too), a text or an
// integer above the signed range counts as absent.
std::optional<std::int64_t> integer_at(const Json& document, const char* key) {
    const auto it = document.find(key);
    if (it == document.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    return it->get<std::int64_t>();
}

std::int64_t count_of(const Json& document, const Count& count) {
    if (!document.is_object()) {
        return 0;
    }
    if (auto value = integer_at(document, count.first_key)) {
        return *value;
    }
    if (count.second_key != nullptr) {
        if (auto value = integer_at(document, count.second_key)) {
            return *value;
        }
    }
    return 0;
}

}  // namespace

void stats_show(Context& ctx) {
    const Json document = ctx.client().get_json("/stats", {}, timeouts::kQuickSeconds);
    ctx.emit(
        [&] {
            Json object = Json::object();
            for (const auto& count : counts) {
                object[count.json_key] = count_of(document, count);
            }
            return object;
        },
        [&](TextOut& out) {
            out << '\n' << styled("Database Statistics", TextStyle{{}, {}, {}, Bold}) << '\n';
            for (const auto& count : counts) {
                out << count.prefix << count_of(document, count) << '\n';
            }
            out << '\n';
        });
}

}  // namespace tolv
