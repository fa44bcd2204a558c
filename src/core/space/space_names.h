// The two normal forms of a Space name or alias typed by a person, and the quoting of a name in
// messages.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// Split at Unicode white space and joined with single blanks (ends trimmed, inner runs collapsed;
// letter case kept). A blank result is refused with "--space requires a nonblank name or alias; use
// --space-id '' for the exact empty Space ID".
std::string normalize_space_selector(std::string_view text, std::string_view name_option = "--space",
                                     std::string_view id_option = "--space-id");

// The selector form, lower-cased with the full Unicode lower-case mapping (İ becomes "i̇", a final
// capital sigma "ς"), so that names differing only in letter case compare equal in any script.
// Unlike `normalize_space_selector` a blank text is not refused.
std::string space_lookup_key(std::string_view text);

// Full Unicode lower-casing of a UTF-8 text; bytes that are not valid UTF-8 are copied unchanged.
std::string unicode_to_lower(std::string_view text);

// `text` between double quotation marks with quotation marks and backslashes escaped and control
// characters written as escapes (\t, \r, \n, \0, else \u{hex}).
std::string quote_for_message(std::string_view text);

}  // namespace tolv
