// Editing a file that belongs to another application (Codex's config.toml, the desktop application's
// settings): that application shares no lock with us and may rewrite its file at any moment, in place
// (cut, then written piece by piece) or by moving a new file over it. Every edit of such a file goes
// through `edit_application_file`, so that none of those rewrites is lost to ours and no half-written
// text is ever taken for the file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_system.h"

namespace tolv {

class Clock;
class Error;

// The files a run has found quiet (below), each as it was then: the file itself, its size and its
// times. One found just so again has not been written since (a write, a cut, a rename changes its
// change time), so a run that reads a file again and again, or edits it after reading it, watches it
// once; one that changed is watched again. The file an edit of the run put in place counts as found
// quiet while it holds the text the edit wrote. What is read is still checked against the look that
// found it so, as after any watch.
class QuietFiles {
public:
    // Whether the file a look found was found quiet before, as it is now.
    bool found_quiet(const FileInfo& look) const;
    // The file a look found is quiet, as it is now.
    void remember(const FileInfo& look);

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, FileInfo> m_files;  // by device and inode
};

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
    // The variable that puts the file elsewhere, which a run as root is told of where the folder it
    // would write into is another user's (`refuse_root_in_folder_of_another_user`); none: no variable.
    std::string_view moved_by = {};
    // Words the error of a failed step: gives it its context, or throws another error; none leaves it
    // as it is.
    std::function<void(ApplicationFileStep step, Error& error)> word = {};
    // The files the run found quiet, which this edit's read goes by and adds to; none: it watches anew.
    QuietFiles* quiet = nullptr;
};

// What an edit did: the text it started from (none: there was no file) and whether it changed the file.
struct ApplicationFileEdited {
    std::optional<std::string> before;
    bool changed = false;
};

// How often an edit starts again on a file that changed under it before it gives up.
inline constexpr int kApplicationFileTries = 5;
// A file that no other process holds open for writing is quiet; where that cannot be asked, one found
// unchanged (size, times, the file itself) for this long on this machine's monotonic clock, whatever
// dates its times hold: they may be another machine's, or a clock's that stepped.
inline constexpr std::chrono::seconds kApplicationFileQuietAge{1};
// How long an edit waits, in all, for its file to be quiet.
inline constexpr std::chrono::seconds kApplicationFileQuietWait{5};

// The text of the file at `path` (none: no file), read as `edit_application_file` (below) reads it:
// once it is quiet, and only where what was read is the file found quiet; `quiet`, the files the run
// found quiet (none: watched anew). A file larger than `cap` is not read (EFBIG). Throws `Error`
// "{path} was still being written by another program after {n} seconds", and the `FileError` of a
// failed read, for the caller to give its context.
std::optional<std::string> read_application_file(const FileSystem& fs, Clock& clock, const std::string& path,
                                                 std::size_t cap, QuietFiles* quiet = nullptr);

// Edits the file at `path` by `edit`, which is handed its text (none where there is no file) and may be
// handed a newer one again. In order:
// - a symbolic link at `path`, or a chain of them, stays a link: the file it leads to is edited; one that
//   leads nowhere is refused ("{path} is a dangling symbolic link; not replacing it", "{path} is a loop
//   of symbolic links; not replacing it"), and so is a link of another user's on the way
//   (`refuse_links_of_other_users` of core/file_owners.h);
// - the file is read only once it is quiet: never while another process holds it open for writing (an
//   application that rewrites its file in place cuts it, then writes), and, where the system cannot
//   tell that (`FileSystem::take_read_lease`), only once looks at it have found it unchanged for
//   `kApplicationFileQuietAge`, or found it as it was when the run last found it quiet (`how.quiet`).
//   The waits run on `clock`'s monotonic time, `kApplicationFileQuietWait` in all, then the edit fails:
//   `Error` "{path} was still being written by another program after {n} seconds; left as it is", {n}
//   the whole seconds it waited;
// - what is read is the file the last look found quiet: it is read through one descriptor, under a read
//   lease where one can be had (a writer that opens it meanwhile waits for the read to end), and the
//   file that descriptor reads, then the path, must still be that file, unchanged, its text as long as
//   it was, and the lease unbroken. Otherwise the file changed after the look, and the wait goes on
//   within its bound. An `Error` that `edit` throws over a text when the file has changed since it was
//   read is taken for such a read, and the edit starts again; over a file that stands still it goes to
//   the caller;
// - a file this user could not change where it lies is refused before anything is written: "{file}
//   is read-only for this user; not replacing it", "{file} belongs to another user; not replacing it";
//   and so, for a run as root, is a folder of another user's that the write would make something in
//   (`refuse_root_in_folder_of_another_user`): root leaves that user no file they could not replace;
// - the new text is written to a temporary sibling of the file (`FileSystem::write_whole_file`), with
//   the file's permission bits (`new_file_mode` for a new one; its folder is made when missing), and
//   the text the edit started from to one of the backup, where there is one and a file was read;
// - just before the rename (or the removal, for `Remove`) the file is looked at again: when it is no
//   longer the one read (another file, size, modification time or text; a file where none was), or
//   another process holds it open for writing, nothing is put in place, the backup included, and the
//   edit starts again from the wait, up to `kApplicationFileTries` times in all, then fails with
//   `Error` "{path} changed while it was being edited, 5 times in a row; left as it is". Otherwise the
//   backup goes in place, then the new text.
// So the backup is written only by the edit that replaces the file, and holds what it started from; an
// edit that fails leaves an earlier backup as it was. Throws `Error`.
ApplicationFileEdited edit_application_file(
    FileSystem& fs, Clock& clock, const std::string& path, const ApplicationFileEdit& how,
    const std::function<ApplicationFileChange(const std::optional<std::string>& text)>& edit);

}  // namespace tolv
