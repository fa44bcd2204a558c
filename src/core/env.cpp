#include "core/env.h"

#include "core/output/unicode_text.h"

#include <cstdlib>
#include <string>

namespace tolv {

std::optional<std::string> ProcessEnv::get(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

bool ProcessEnv::is_set(std::string_view name) const {
    return std::getenv(std::string(name).c_str()) != nullptr;
}

std::optional<std::string> MapEnv::get(std::string_view name) const {
    auto it = m_values.find(name);
    if (it == m_values.end() || !is_valid_utf8(it->second)) {
        return std::nullopt;
    }
    return it->second;
}

bool MapEnv::is_set(std::string_view name) const { return m_values.find(name) != m_values.end(); }

}  // namespace tolv
