/*
 * Finds a reply header by scanning the list in order and copying out the value; later duplicates
 * stay in `headers`.
 */
#include "core/http/http_transport.h"

#include "core/output/ascii_case.h"

namespace tolv::http {

std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_ascii_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace tolv::http
