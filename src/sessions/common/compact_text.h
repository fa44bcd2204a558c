// A text, or none, held behind one pointer in one allocation of its own size. A session keeps a
// million short messages: beside each, a std::string (32 bytes) or a std::optional<std::string> (40)
// costs more than the short texts they hold.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolv::sessions {

class CompactText {
public:
    CompactText() = default;
    CompactText(std::nullopt_t) {}
    CompactText(std::string_view text) : m_block(make(text)) {}
    CompactText(const std::string& text) : CompactText(std::string_view(text)) {}
    CompactText(const char* text) : CompactText(std::string_view(text)) {}
    CompactText(const std::optional<std::string>& text) : m_block(text ? make(*text) : nullptr) {}
    CompactText(const CompactText& other) : m_block(other ? make(*other) : nullptr) {}
    CompactText(CompactText&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    CompactText& operator=(CompactText other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~CompactText() { delete[] m_block; }

    bool has_value() const { return m_block != nullptr; }
    explicit operator bool() const { return has_value(); }
    // The text; empty for none.
    std::string_view operator*() const {
        if (m_block == nullptr) {
            return {};
        }
        std::size_t size = 0;
        std::memcpy(&size, m_block, sizeof size);
        return {m_block + sizeof size, size};
    }
    operator std::string_view() const { return **this; }
    bool empty() const { return (**this).empty(); }

    // Both none, or both the same text.
    friend bool operator==(const CompactText& a, const CompactText& b) {
        return a.has_value() == b.has_value() && *a == *b;
    }
    friend bool operator==(const CompactText& a, std::string_view b) { return a.has_value() && *a == b; }
    friend bool operator==(const CompactText& a, const std::string& b) { return a == std::string_view(b); }
    friend bool operator==(const CompactText& a, const char* b) { return a == std::string_view(b); }

private:
    static char* make(std::string_view text) {
        const std::size_t size = text.size();
        char* block = new char[sizeof size + size];
        std::memcpy(block, &size, sizeof size);
        std::memcpy(block + sizeof size, text.data(), size);
        return block;
    }

    // The size, then the bytes; null for none.
    char* m_block = nullptr;
};

}  // namespace tolv::sessions
