// One JSON value held behind the forward declaration.
#include "core/json/json_box.h"

#include <nlohmann/json.hpp>

namespace tolv {

JsonBox::JsonBox() noexcept = default;
JsonBox::JsonBox(const Json& value) : m_value(std::make_unique<Json>(value)) {}
JsonBox::JsonBox(Json&& value) : m_value(std::make_unique<Json>(std::move(value))) {}
JsonBox::JsonBox(const JsonBox& other) : m_value(other.m_value ? std::make_unique<Json>(*other.m_value) : nullptr) {}
// A moved-from box holds null again, never nothing; and the move makes nothing, so it holds when memory
// has run out.
JsonBox::JsonBox(JsonBox&& other) noexcept : m_value(std::move(other.m_value)) {}

JsonBox& JsonBox::operator=(const JsonBox& other) {
    if (this != &other) {
        if (!other.m_value) {
            m_value.reset();
        } else if (m_value) {
            *m_value = *other.m_value;
        } else {
            m_value = std::make_unique<Json>(*other.m_value);
        }
    }
    return *this;
}

JsonBox& JsonBox::operator=(JsonBox&& other) noexcept {
    m_value.swap(other.m_value);
    return *this;
}

JsonBox::~JsonBox() = default;

const Json& JsonBox::get() const {
    static const Json null;
    return m_value ? *m_value : null;
}

Json& JsonBox::get() {
    if (!m_value) {
        m_value = std::make_unique<Json>();
    }
    return *m_value;
}

}  // namespace tolv
