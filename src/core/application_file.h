// Editing a file that belongs to another application (Codex's config.toml, the desktop application's
// settings): that application shares no lock with us and may rewrite its file at any moment, in place
// (cut, then written piece by piece) or by moving a new file over it. Every edit of such a file goes
// through `edit_application_file`, so that none of those rewrites is lost to ours and no half-written
// text is ever taken for the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tolv {

class Error;
class FileSystem;

// What an edit makes of the file.
struct ApplicationFileChange {
    enum class Kind : std::uint8_t { Keep, Replace, Remove };
    Kind kind = Kind::Keep;
    std::string text;  // the new text, for `Replace`

    static ApplicationFileChange keep() { return {}; }
    static ApplicationFileChange replace(std::string text) { return {Kind::Replace, std::move(text)}; }
    static ApplicationFileChange remove() { return {Kind::Remove, {}}; }
};

// The steps of an edit whose failures the caller words.
enum class ApplicationFileStep : std::uint8_t { Reading, BackingUp, MakingFolder, Writing, Removing };

struct ApplicationFileEdit {
    std::size_t cap = 0;            // a larger file is not read: EFBIG
    std::string backup = {};        // where the text an edit starts from is kept first; empty: nowhere
    unsigned new_file_mode = 0600;  // the permission bits of a file made where there was none
    unsigned folder_mode = 0700;    // those of the folders made for it
    // Words the error of a failed step: gives it its context, or throws another error; none leaves it
    // as it is.
    std::function<void(ApplicationFileStep step, Error& error)> word = {};
};

// What an edit did: the text it started from (none: there was no file) and whether it changed the file.
struct ApplicationFileEdited {
    std::optional<std::string> before;
    bool changed = false;
};

// How often an edit starts again on a file that changed under it before it gives up.
inline constexpr int kApplicationFileTries = 5;

// Edits the file at `path` by `edit`, which is handed its text (none where there is no file) and may be
// handed a newer one again. In order:
// - a symbolic link at `path`, or a chain of them, stays a link: the file it leads to is edited; one that
//   leads nowhere is refused ("{path} is a dangling symbolic link; not replacing it");
// - the file is read whole between two looks at it; one that changed meanwhile (a rewrite caught half
//   done) is read again. An `Error` that `edit` throws over a text when the file has changed since it
//   was read is taken for such a read too; over a file that stands still it goes to the caller;
// - a file this user could not change where it lies is refused before anything is written: "{file}
//   is read-only for this user; not replacing it", "{file} belongs to another user; not replacing it";
// - the backup, where there is one and a file was read, gets the text the edit started from and the
//   file's permission bits; the folder of `path` is made when missing;
// - the new text replaces the file through a temporary sibling (`FileSystem::write_whole_file`), with
//   the file's permission bits (`new_file_mode` for a new one); `Remove` removes it.
// Just before the rename (or the removal) the file is looked at again: when it is no longer the one
// read (another file, size, modification time or text; a file where none was), nothing is put in place and
// the edit starts again from the read, up to `kApplicationFileTries` times in all, then fails with
// `Error` "{path} changed while it was being edited, 5 times in a row; left as it is". Throws `Error`.
ApplicationFileEdited edit_application_file(
    FileSystem& fs, const std::string& path, const ApplicationFileEdit& how,
    const std::function<ApplicationFileChange(const std::optional<std::string>& text)>& edit);

}  // namespace tolv
