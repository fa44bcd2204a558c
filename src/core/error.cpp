/*
 * Keeps an error's messages outermost first and joins them on demand, so each caller can add
 * context while the error travels up.
 */
#include "core/error.h"

#include "core/context_messages.h"
#include "core/output/unicode_text.h"

namespace tolv {

Error::Error(std::string message) { m_messages.push_back(std::move(message)); }

// Goes in front: "refused" given the context "connecting" reads "connecting: refused". The cached
// text is dropped so that what() rebuilds it, which ends pointers it returned earlier.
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

// Joining can allocate and throw, which noexcept would turn into termination, hence the fixed
// fallback.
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

namespace context {

std::string display_path(std::string_view path) { return lossy_utf8(path); }

std::string connecting_to(std::string_view base_url) { return "connecting to " + std::string(base_url); }

std::string reading_file(std::string_view path) { return "reading " + display_path(path); }

std::string moving_into_place(std::string_view temp) {
    return "moving " + display_path(temp) + " into place";
}

}  // namespace context
}  // namespace tolv
