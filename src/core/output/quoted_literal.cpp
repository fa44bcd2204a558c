#include "core/output/quoted_literal.h"

#include <utf8proc.h>

#include <cstdio>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool prints(char32_t code) {
    if (code == U' ') {
        return true;
    }
    const auto as_int = static_cast<utf8proc_int32_t>(code);
    switch (utf8proc_category(as_int)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_ZS:
            return false;
        default:
            break;
    }
    return utf8proc_get_property(as_int)->boundclass != UTF8PROC_BOUNDCLASS_EXTEND;
}

}  // namespace

std::string quote_text_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        switch (step.code) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            default:
                if (step.valid && prints(step.code)) {
                    out.append(text.substr(pos, step.length));
                } else {
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(step.code));
                    out += buffer;
                }
        }
        pos += step.length;
    }
    out += '"';
    return out;
}

}  // namespace tolv
