// What a `try_` request hands back: the reply (its JSON built, or held as it came), or the request's
// `ApiError` for the caller to inspect (its status, its error code).
#pragma once

#include <memory>
#include <optional>

#include "core/api/api_error.h"
#include "core/output/json_output.h"

namespace tolv {

class JsonDocument;

// Held behind a pointer so that neither kind of reply need be complete where a result is only passed on.
template <class Reply>
class ReplyResult {
public:
    explicit ReplyResult(Reply value);
    explicit ReplyResult(ApiError error);
    ReplyResult(ReplyResult&& other) noexcept;
    ReplyResult& operator=(ReplyResult&& other) noexcept;
    ~ReplyResult();

    bool ok() const { return m_value != nullptr; }
    // The reply; only when `ok()`.
    const Reply& value() const { return *m_value; }
    // The error; only when not `ok()`.
    const ApiError& error() const { return *m_error; }

    // The reply, or the error thrown as the general error (no context added).
    Reply take();

private:
    std::unique_ptr<Reply> m_value;
    std::optional<ApiError> m_error;
};

extern template class ReplyResult<Json>;
extern template class ReplyResult<JsonDocument>;

using ApiResult = ReplyResult<Json>;
using DocumentResult = ReplyResult<JsonDocument>;

}  // namespace tolv
