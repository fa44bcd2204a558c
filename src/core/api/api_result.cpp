/*
 * Holds the outcome of a request as a reply or an error, and lets `take` turn it back into a plain
 * value or an exception. The special members are defined and instantiated here, where both reply
 * types are complete.
 */
#include "core/api/api_result.h"

#include <nlohmann/json.hpp>

#include "core/json/json_document.h"

namespace tolv {

template <class Reply>
ReplyResult<Reply>::ReplyResult(Reply value) : m_value(std::make_unique<Reply>(std::move(value))) {}
template <class Reply>
ReplyResult<Reply>::ReplyResult(ApiError error) : m_error(std::move(error)) {}
template <class Reply>
ReplyResult<Reply>::ReplyResult(ReplyResult&& other) noexcept = default;
template <class Reply>
ReplyResult<Reply>& ReplyResult<Reply>::operator=(ReplyResult&& other) noexcept = default;
template <class Reply>
ReplyResult<Reply>::~ReplyResult() = default;

template <class Reply>
Reply ReplyResult<Reply>::take() {
    if (!m_value) {
        throw *m_error;
    }
    // Moves the reply out but keeps the pointer, so `ok()` stays true afterwards and `value()`
    // then refers to a moved-from reply.
    return std::move(*m_value);
}

template class ReplyResult<Json>;
template class ReplyResult<JsonDocument>;

}  // namespace tolv
