#include "core/application_file.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <ostream>
#include <string_view>

#include "core/clock.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"

namespace tolv {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// How often a file another process holds open for writing, or one watched for a second where that
// cannot be asked, is looked at again.
constexpr std::chrono::milliseconds kQuietPoll{25};

// Whether two looks at a path found the same file, unchanged as far as its size and time tell: a
// rewrite in place changes them, a new file moved over it is another file. Two looks that found
// nothing match too.
bool same_file(const FileInfo& a, const FileInfo& b) {
    return a.type == b.type && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
}

// Thrown just before the rename when the file is no longer the one read.
struct ChangedMeanwhile {};
// Thrown just before the rename when the backup could not be put in place: `cause` is its error, which
// the caller words as the backup's, not as the file's.
struct BackupNotPlaced {
    std::exception_ptr cause;
};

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

// Whether two looks at a path found it as it was: the same file with the same size and times, its
// change time (which no program sets back) included.
bool unchanged(const FileInfo& a, const FileInfo& b) {
    return same_file(a, b) && a.changed_ns == b.changed_ns;
}

// The one wait of a read or an edit for its file to be quiet, however often it starts again, and what
// its error adds after the time it waited.
struct QuietWait {
    SteadyTime started;
    SteadyTime deadline;
    std::string_view left;

    QuietWait(const Clock& clock, std::string_view left)
        : started(clock.steady_now()), deadline(started + kApplicationFileQuietWait), left(left) {}
};

// The whole seconds from `since` to now on the run's monotonic clock, as a wait says how long it took.
std::string seconds_waited(const Clock& clock, SteadyTime since) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clock.steady_now() - since).count());
}

// A read of the file: its text (none: no file), the file as the look that found it quiet found it, and
// whether a lease told it was.
struct ReadText {
    std::optional<std::string> text;
    FileInfo info;
    bool leased = false;
};

// The text of the file at `target` (an empty one inside: no file) when it is the file the look `look`
// found: read through one descriptor, the file that descriptor reads, and then the path, found as the
// look found them, and the text as long as the file was. None where anything differs: it changed after
// the look.
std::optional<std::optional<std::string>> read_as_looked(const FileSystem& fs, const std::string& target,
                                                         const ApplicationFileEdit& how, const FileInfo& look) {
    std::optional<std::string> text;
    std::optional<FileInfo> read_from;
    if (look.exists()) {
        try {
            text = fs.read_all(target, how.cap, read_from);
        } catch (FileError& error) {
            // Gone between the look and the read.
            if (error.code() == ENOENT) {
                return std::nullopt;
            }
            word_failure(how, ApplicationFileStep::Reading, error);
            throw;
        }
    }
    if ((read_from && !unchanged(look, *read_from)) || (text && text->size() != look.size) ||
        !unchanged(look, fs.info_following(target))) {
        return std::nullopt;
    }
    return text;
}

// Reads the file at `path` (`target`, its links resolved) once it is quiet (application_file.h): where
// a lease can be had, under it; where none tells, once looks have found it unchanged for a second on
// this machine's monotonic clock (its times are another machine's, or set by hand, as often as this
// one's), or as the run found it quiet before. What is read must be the file that last look found, else
// it changed after it, and the watch goes on.
ReadText read_when_quiet(const FileSystem& fs, Clock& clock, const std::string& path, const std::string& target,
                         const ApplicationFileEdit& how, const QuietWait& wait) {
    // The file as looks have found it since `watched_since`; `watching` false: to be watched anew.
    FileInfo watched;
    SteadyTime watched_since{};
    bool watching = false;
    for (;;) {
        const FileInfo look = fs.info_following(target);
        // No regular file there: nothing to wait for; what there is (nothing, a folder) is read as it is.
        bool quiet = look.type != FileType::Regular;
        std::unique_ptr<ReadLease> lease;
        std::chrono::nanoseconds pause = kQuietPoll;
        if (!quiet) {
            ReadLeaseAsked asked = fs.take_read_lease(target);
            if (asked.outcome == ReadLeaseAsked::Outcome::Taken) {
                lease = std::move(asked.lease);
                quiet = true;
            } else if (asked.outcome == ReadLeaseAsked::Outcome::Unknown) {
                const SteadyTime now = clock.steady_now();
                if (!watching || !unchanged(watched, look)) {
                    watched = look;
                    watched_since = now;
                    watching = true;
                }
                const std::chrono::nanoseconds still = now - watched_since;
                quiet = still >= kApplicationFileQuietAge || (how.quiet != nullptr && how.quiet->found_quiet(look));
                // Looked at again and again: a change is seen soon after it is made, and the second
                // counts from there.
                pause = std::min<std::chrono::nanoseconds>(kQuietPoll, kApplicationFileQuietAge - still);
            }
        }
        if (quiet) {
            std::optional<std::optional<std::string>> text = read_as_looked(fs, target, how, look);
            if (text && !(lease && lease->broken())) {
                if (how.quiet != nullptr && look.type == FileType::Regular) {
                    how.quiet->remember(look);
                }
                return {std::move(*text), look, lease != nullptr};
            }
            // Written after the look: watched again from what it is now, for a second anew.
            watching = false;
            pause = kQuietPoll;
        }
        const SteadyTime now = clock.steady_now();
        if (now >= wait.deadline) {
            throw Error(path + " was still being written by another program after " +
                        seconds_waited(clock, wait.started) + " seconds" + std::string(wait.left));
        }
        clock.sleep_for(std::chrono::ceil<std::chrono::milliseconds>(std::min(pause, wait.deadline - now)));
    }
}

// Whether the file at `target` holds exactly `text`, compared piece by piece as it is read: a file of
// megabytes is not held twice. Given `look`, only where the file read is the one that look found.
bool holds_text(const FileSystem& fs, const std::string& target, std::string_view text,
                const FileInfo* look = nullptr) {
    try {
        const std::unique_ptr<ReadStream> stream = fs.open(target);
        char buffer[16384];
        std::size_t at = 0;
        for (;;) {
            const std::size_t got = stream->read(buffer, sizeof buffer);
            if (got == 0) {
                const std::optional<FileInfo> read_from = look != nullptr ? stream->file_now() : std::nullopt;
                return at == text.size() && !(read_from && !unchanged(*look, *read_from));
            }
            if (got > text.size() - at || text.substr(at, got) != std::string_view(buffer, got)) {
                return false;
            }
            at += got;
        }
    } catch (const Error&) {
        return false;
    }
}

// Where no lease tells, the file an edit just put in place is as quiet as one watched for a second
// while it holds the text written: read through one descriptor from the file a look found, and found so
// again after, it is that text, whole, and a later read of the run need not watch it.
void remember_written(const FileSystem& fs, const std::string& target, std::string_view text, QuietFiles& quiet) {
    const FileInfo look = fs.info_following(target);
    if (look.type == FileType::Regular && holds_text(fs, target, text, &look) &&
        unchanged(look, fs.info_following(target))) {
        quiet.remember(look);
    }
}

}  // namespace

bool QuietFiles::found_quiet(const FileInfo& look) const {
    const auto found = m_files.find({look.device, look.inode});
    return found != m_files.end() && unchanged(found->second, look);
}

void QuietFiles::remember(const FileInfo& look) {
    m_files[{look.device, look.inode}] = look;
}

std::optional<std::string> read_application_file(const FileSystem& fs, Clock& clock, const std::string& path,
                                                 std::size_t cap, QuietFiles* quiet) {
    const QuietWait wait(clock, "");
    ApplicationFileEdit how{cap};
    how.quiet = quiet;
    return read_when_quiet(fs, clock, path, path, how, wait).text;
}

ApplicationFileEdited edit_application_file(
    FileSystem& fs, Clock& clock, const std::string& path, const ApplicationFileEdit& how,
    const std::function<ApplicationFileChange(const std::optional<std::string>& text)>& edit) {
    const QuietWait wait(clock, "; left as it is");
    for (int attempt = 0; attempt < kApplicationFileTries; ++attempt) {
        // A link must not take the write to a file of someone else's: a neighbour's link to their own
        // file, or a user's link that a run as root (sudo keeping HOME) would follow to root's.
        refuse_links_of_other_users(fs, path);
        const std::string target = replacement_target(fs, path);
        ReadText read = read_when_quiet(fs, clock, path, target, how, wait);
        // Its time is the clock's coarse tick: a rewrite in place of as many bytes within one tick is
        // told by the text alone. A writer that holds it open now is about to change it. The look at
        // the path comes last, the lease given up before it, so that only renames follow it: a file
        // moved over this one after that look is lost to the rename.
        const auto still_as_read = [&] {
            if (read.text) {
                const ReadLeaseAsked asked = fs.take_read_lease(target);
                if (asked.outcome == ReadLeaseAsked::Outcome::WrittenElsewhere ||
                    !holds_text(fs, target, *read.text) || (asked.lease && asked.lease->broken())) {
                    return false;
                }
            }
            return same_file(read.info, fs.info_following(target));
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
        refuse_root_in_folder_of_another_user(fs, parent_of(target), how.moved_by);
        // Written ahead, so that the last look is followed by renames alone.
        std::optional<StagedReplacement> backup;
        if (read.text && !how.backup.empty()) {
            worded(how, ApplicationFileStep::BackingUp,
                   [&] { backup.emplace(fs, how.backup, *read.text, read.info.mode & 0777); });
        }
        const auto check = [&] {
            if (!still_as_read()) {
                throw ChangedMeanwhile{};
            }
            if (backup) {
                try {
                    backup->place();
                } catch (const Error&) {
                    throw BackupNotPlaced{std::current_exception()};
                }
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
        } catch (const BackupNotPlaced& failed) {
            worded(how, ApplicationFileStep::BackingUp, [&] { std::rethrow_exception(failed.cause); });
        }
        if (backup) {
            worded(how, ApplicationFileStep::BackingUp, [&] { backup->sync(); });
        }
        if (how.quiet != nullptr && !read.leased && change.kind == ApplicationFileChange::Kind::Replace) {
            remember_written(fs, target, change.text, *how.quiet);
        }
        return {std::move(read.text), true};
    }
    throw Error(path + " changed while it was being edited, " + std::to_string(kApplicationFileTries) +
                " times in a row; left as it is");
}

}  // namespace tolv
