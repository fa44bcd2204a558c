// One JSON value held by value in a record whose header only sees the forward declaration of Json.
#pragma once

#include <memory>

#include "core/output/json_output.h"

namespace tolv {

class JsonBox {
public:
    JsonBox();  // JSON null
    JsonBox(const Json& value);
    JsonBox(Json&& value);
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other) noexcept;
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    ~JsonBox();

    const Json& get() const { return *m_value; }
    Json& get() { return *m_value; }

private:
    std::unique_ptr<Json> m_value;
};

}  // namespace tolv
