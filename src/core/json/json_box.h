// One JSON value held by value in a record whose header only sees the forward declaration of Json.
#pragma once

#include <memory>

#include "core/output/json_output.h"

namespace tolv {

class JsonBox {
public:
    JsonBox() noexcept;  // JSON null
    JsonBox(const Json& value);
    JsonBox(Json&& value);
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other) noexcept;
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    ~JsonBox();

    const Json& get() const;
    Json& get();

private:
    // None while the box holds null and nothing was written into it: a box moved from or made empty
    // holds no allocation, so that a move (noexcept) never needs one.
    std::unique_ptr<Json> m_value;
};

}  // namespace tolv
