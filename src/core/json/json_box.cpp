// One JSON value held behind the forward declaration.
#include "core/json/json_box.h"

#include <nlohmann/json.hpp>

namespace tolv {

JsonBox::JsonBox() : m_value(std::make_unique<Json>()) {}
JsonBox::JsonBox(const Json& value) : m_value(std::make_unique<Json>(value)) {}
JsonBox::JsonBox(Json&& value) : m_value(std::make_unique<Json>(std::move(value))) {}
JsonBox::JsonBox(const JsonBox& other) : m_value(std::make_unique<Json>(*other.m_value)) {}
// A moved-from box holds null again, never nothing.
JsonBox::JsonBox(JsonBox&& other) noexcept : m_value(std::make_unique<Json>()) {
    m_value.swap(other.m_value);
}

JsonBox& JsonBox::operator=(const JsonBox& other) {
    if (this != &other) {
        *m_value = *other.m_value;
    }
    return *this;
}

JsonBox& JsonBox::operator=(JsonBox&& other) noexcept {
    m_value.swap(other.m_value);
    return *this;
}

JsonBox::~JsonBox() = default;

}  // namespace tolv
