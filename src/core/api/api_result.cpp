#include "core/api/api_result.h"

#include <nlohmann/json.hpp>

namespace tolv {

ApiResult::ApiResult(Json value) : m_value(std::make_unique<Json>(std::move(value))) {}
ApiResult::ApiResult(ApiError error) : m_error(std::move(error)) {}
ApiResult::ApiResult(ApiResult&& other) noexcept = default;
ApiResult& ApiResult::operator=(ApiResult&& other) noexcept = default;
ApiResult::~ApiResult() = default;

const Json& ApiResult::value() const {
    return *m_value;
}

Json ApiResult::take() {
    if (!m_value) {
        throw *m_error;
    }
    return std::move(*m_value);
}

}  // namespace tolv
