#include "core/api/api_result.h"

#include <nlohmann/json.hpp>

#include "core/json/json_document.h"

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

DocumentResult::DocumentResult(JsonDocument document) : m_document(std::make_unique<JsonDocument>(std::move(document))) {}
DocumentResult::DocumentResult(ApiError error) : m_error(std::move(error)) {}
DocumentResult::DocumentResult(DocumentResult&& other) noexcept = default;
DocumentResult& DocumentResult::operator=(DocumentResult&& other) noexcept = default;
DocumentResult::~DocumentResult() = default;

JsonDocument DocumentResult::take() {
    if (!m_document) {
        throw *m_error;
    }
    return std::move(*m_document);
}

}  // namespace tolv
