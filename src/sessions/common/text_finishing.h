// Finishing of texts taken from transcripts: recognising prompt scaffolding, titles, the --truncate
// cut and identifier-safe slugs. Lengths count characters, not bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolv::sessions {

// Whether a text is prompt scaffolding rather than a person's prompt: blank; beginning (trimmed,
// lower-cased) with a system/instruction prefix or tag; or longer than 500 characters.
bool is_scaffold_text(std::string_view text);

// The first `limit` characters with line feeds as blanks, trimmed, then "..." when the text was
// longer than `limit` characters.
std::string truncate_title(std::string_view text, std::size_t limit);

// With `truncate` set, a text of more than 10000 characters becomes its first 10000 characters and
// "\n\n[truncated by tolv t sync --truncate]"; otherwise the text unchanged.
std::string truncate_for_sync(std::string_view text, bool truncate);
// The same cut made where the text lies.
void truncate_for_sync_in_place(std::string& text, bool truncate);
// The text trimmed of white space at both ends where it lies.
void trim_in_place(std::string& text);

// Lower-cased; a-z, 0-9, "-", "." and "_" kept, every run of other characters one "-". Not trimmed.
std::string slugify(std::string_view text);

}  // namespace tolv::sessions
