// What a `try_` request hands back: the reply's JSON, or the request's `ApiError` for the caller to
// inspect (its status, its error code).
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

}  // namespace tolv
