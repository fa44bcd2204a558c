#include "core/application_file.h"

#include <cerrno>
#include <ostream>

#include "core/error.h"
#include "core/file_system.h"

namespace tolv {
namespace {

// Whether two looks at a path found the same file, unchanged as far as its size and time tell: a
// rewrite in place changes them, a new file moved over it is another file. Two looks that found
// nothing match too.
bool same_file(const FileInfo& a, const FileInfo& b) {
    return a.type == b.type && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
}

// Thrown just before the rename when the file is no longer the one read.
struct ChangedMeanwhile {};

void word_failure(const ApplicationFileEdit& how, ApplicationFileStep step, Error& error) {
    if (how.word) {
        how.word(step, error);
    }
}

template <class Body>
void worded(const ApplicationFileEdit& how, ApplicationFileStep step, Body&& body) {
    try {
        body();
    } catch (Error& error) {
        word_failure(how, step, error);
        throw;
    }
}

// A read of the file between two looks at it.
struct ReadText {
    std::optional<std::string> text;  // none: no file
    FileInfo info;                    // the file as it was while it was read
    bool whole = false;               // false: it changed while it was read
};

ReadText read_between_looks(const FileSystem& fs, const std::string& target, const ApplicationFileEdit& how) {
    ReadText reading;
    const FileInfo first = fs.info_following(target);
    if (first.exists()) {
        try {
            reading.text = fs.read_all(target, how.cap);
        } catch (FileError& error) {
            // Gone between the look and the read: the second look tells.
            if (error.code() != ENOENT) {
                word_failure(how, ApplicationFileStep::Reading, error);
                throw;
            }
        }
    }
    reading.info = fs.info_following(target);
    reading.whole = same_file(first, reading.info) && (!reading.text || reading.text->size() == reading.info.size);
    return reading;
}

}  // namespace

ApplicationFileEdited edit_application_file(
    FileSystem& fs, const std::string& path, const ApplicationFileEdit& how,
    const std::function<ApplicationFileChange(const std::optional<std::string>& text)>& edit) {
    for (int attempt = 0; attempt < kApplicationFileTries; ++attempt) {
        const std::string target = replacement_target(fs, path);
        ReadText read = read_between_looks(fs, target, how);
        if (!read.whole) {
            continue;
        }
        // Its time is the clock's coarse tick: a rewrite in place of as many bytes within one tick is
        // told by the text alone.
        const auto still_as_read = [&] {
            if (!same_file(read.info, fs.info_following(target))) {
                return false;
            }
            try {
                return !read.text || fs.read_all(target, how.cap) == *read.text;
            } catch (const Error&) {
                return false;
            }
        };
        ApplicationFileChange change;
        try {
            change = edit(read.text);
        } catch (const Error&) {
            // What failed to make sense may be a rewrite caught half done.
            if (!still_as_read()) {
                continue;
            }
            throw;
        }
        if (change.kind == ApplicationFileChange::Kind::Keep) {
            return {std::move(read.text), false};
        }
        if (read.info.exists()) {
            if (const auto why = fs.unwritable_reason(target)) {
                throw Error(target + " " + *why + "; not replacing it");
            }
        }
        if (read.text && !how.backup.empty()) {
            worded(how, ApplicationFileStep::BackingUp,
                   [&] { fs.write_atomic_with_mode(how.backup, *read.text, read.info.mode); });
        }
        const auto check = [&] {
            if (!still_as_read()) {
                throw ChangedMeanwhile{};
            }
        };
        try {
            if (change.kind == ApplicationFileChange::Kind::Remove) {
                check();
                worded(how, ApplicationFileStep::Removing, [&] { fs.remove(target); });
            } else {
                worded(how, ApplicationFileStep::MakingFolder, [&] { fs.make_dirs(parent_of(path), how.folder_mode); });
                const unsigned mode = read.info.exists() ? read.info.mode : how.new_file_mode;
                const std::string& text = change.text;
                worded(how, ApplicationFileStep::Writing, [&] {
                    fs.write_whole_file(
                        target,
                        [&text](std::ostream& out) {
                            out.write(text.data(), static_cast<std::streamsize>(text.size()));
                        },
                        WholeFileWrite{mode, RenameMode::Replace, check});
                });
            }
        } catch (const ChangedMeanwhile&) {
            continue;
        }
        return {std::move(read.text), true};
    }
    throw Error(path + " changed while it was being edited, " + std::to_string(kApplicationFileTries) +
                " times in a row; left as it is");
}

}  // namespace tolv
