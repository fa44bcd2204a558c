// ASCII-only case folding, for names and keywords that are compared without regard to letter case
// while every other byte (UTF-8 included) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

inline std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace tolv
