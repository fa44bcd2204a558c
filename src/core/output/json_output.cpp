#include "core/output/json_output.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/streams.h"

namespace tolv {

void print_json(const Streams& io, const Json& value) {
    std::string text;
    try {
        text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    io.out << text << '\n';
}

}  // namespace tolv
