// `stats`: how much the server's store holds, five counts in one request.
#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "commands/stats/stats.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/json/json_document.h"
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
std::optional<std::int64_t> integer_at(const JsonView& document, const char* key) {
    const auto value = document.find(key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    const JsonNumber number = value->number();
    if (number.kind == JsonNumber::Kind::Unsigned) {
        if (number.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number.unsigned_integer);
    }
    if (number.kind == JsonNumber::Kind::Integer) {
        return number.integer;
    }
    return std::nullopt;
}

std::int64_t count_of(const JsonView& document, const Count& count) {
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
    std::int64_t values[std::size(counts)] = {};
    {
        // Only the counts are read of the reply, where they lie.
        const JsonDocument document = ctx.client().get_document("/stats", {}, 15);
        for (std::size_t i = 0; i < std::size(counts); ++i) {
            values[i] = count_of(document.root(), counts[i]);
        }
    }
    ctx.emit(
        [&] {
            Json object = Json::object();
            for (std::size_t i = 0; i < std::size(counts); ++i) {
                object[counts[i].json_key] = values[i];
            }
            return object;
        },
        [&](TextOut& out) {
            out << '\n' << styled("Database Statistics", TextStyle{{}, {}, {}, Bold}) << '\n';
            for (std::size_t i = 0; i < std::size(counts); ++i) {
                out << counts[i].prefix << values[i] << '\n';
            }
            out << '\n';
        });
}

}  // namespace tolv
