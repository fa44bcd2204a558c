// What a `try_` request hands back: the reply's JSON (built, or held as it came), or the request's
// `ApiError` for the caller to inspect (its status, its error code).
#pragma once

#include <memory>
#include <optional>

#include "core/api/api_error.h"
#include "core/output/json_output.h"

namespace tolv {

class ApiResult {
public:
    explicit ApiResult(Json value);
    explicit ApiResult(ApiError error);
    ApiResult(ApiResult&& other) noexcept;
    ApiResult& operator=(ApiResult&& other) noexcept;
    ~ApiResult();

    bool ok() const { return m_value != nullptr; }
    // The reply; only when `ok()`.
    const Json& value() const;
    // The error; only when not `ok()`.
    const ApiError& error() const { return *m_error; }

    // The reply, or the error thrown as the general error (no context added).
    Json take();

private:
    std::unique_ptr<Json> m_value;
    std::optional<ApiError> m_error;
};

class JsonDocument;

// The same for a reply held as it came (json_document.h).
class DocumentResult {
public:
    explicit DocumentResult(JsonDocument document);
    explicit DocumentResult(ApiError error);
    DocumentResult(DocumentResult&& other) noexcept;
    DocumentResult& operator=(DocumentResult&& other) noexcept;
    ~DocumentResult();

    bool ok() const { return m_document != nullptr; }
    // The reply; only when `ok()`.
    const JsonDocument& document() const { return *m_document; }
    // The error; only when not `ok()`.
    const ApiError& error() const { return *m_error; }
    // The reply, or the error thrown.
    JsonDocument take();

private:
    std::unique_ptr<JsonDocument> m_document;
    std::optional<ApiError> m_error;
};

}  // namespace tolv
