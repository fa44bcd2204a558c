#include "core/error.h"

namespace tolv {

Error::Error(std::string message) { m_messages.push_back(std::move(message)); }

Error& Error::context(std::string outer) {
    m_messages.insert(m_messages.begin(), std::move(outer));
    m_what.clear();
    return *this;
}

std::string Error::chain() const {
    std::string text;
    for (const auto& message : m_messages) {
        if (!text.empty()) {
            text += ": ";
        }
        text += message;
    }
    return text;
}

const char* Error::what() const noexcept {
    try {
        if (m_what.empty()) {
            m_what = chain();
        }
        return m_what.c_str();
    } catch (...) {
        return "error";
    }
}

}  // namespace tolv
