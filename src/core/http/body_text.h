// Reply bodies as text: decoded by the charset their Content-Type names (UTF-8 when none), malformed
// sequences replaced by U+FFFD, never refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolv::http {

// UTF-8 with every maximal ill-formed subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The same in the buffer of `text`, grown to the decoded size: the bytes and their decoded text are
// never held side by side (each ill-formed byte grows to three).
void decode_utf8_lossy_in_place(std::string& text);

// The charset parameter of a Content-Type value, lower-cased, if any.
std::optional<std::string> content_type_charset(std::string_view content_type);

// `body` as UTF-8 text, decoded by the charset of `content_type` (an unknown charset is read as UTF-8).
std::string body_text(std::string_view body, const std::optional<std::string>& content_type);

// `body` made that text where it lies: well-formed UTF-8 under a UTF-8 (or no) charset is left as it
// is, ill-formed sequences are replaced in its own buffer, another charset is converted.
void decode_body_text(std::string& body, const std::optional<std::string>& content_type);

// The same text without a copy where none is needed: `body` itself when it is already well-formed
// UTF-8 under a UTF-8 (or no) charset, else the decoded text, kept in `storage`. A reply body can be
// hundreds of megabytes, so the usual case must not hold it twice.
std::string_view body_text_view(std::string_view body, const std::optional<std::string>& content_type,
                                std::string& storage);

// The first `count` characters (code points) of a UTF-8 text; a shorter text stays whole.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace tolv::http
