#include "core/config/cli_config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/config/config_dir.h"
#include "core/context_messages.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

struct FileText {
    bool missing = false;
    int code = 0;                     // the errno value of a failed read
    std::optional<std::string> text;  // set when the file was read
    std::string failure;              // the operating system's message when it could not be read
};

// config.json is a few hundred bytes; a file far larger than any real one is not read.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// Read without blocking and only when it is a regular file: a FIFO in its place would hang every
// command, a link to /dev/zero would read until memory runs out.
FileText read_text(const std::filesystem::path& path) {
    FileText result;
    try {
        result.text = read_regular_file(path.string(), kMaxConfigBytes);
    } catch (const FileError& error) {
        result.missing = error.code() == ENOENT;
        result.code = error.code();
        result.failure = error.root_cause();
    }
    return result;
}

constexpr std::string_view kConfigByteOrderMark = "\xEF\xBB\xBF";

// The document in `text`, or none when it is not UTF-8 or not one JSON value (nested deeper than the
// bound counts as not JSON). A byte-order mark is not white space for JSON, although the parser would
// skip it.
std::optional<Json> parse_document(const std::string& text) {
    if (!is_valid_utf8(text) || text.starts_with(kConfigByteOrderMark)) {
        return std::nullopt;
    }
    return try_parse_outside_json(text);
}

Error not_an_object(const std::filesystem::path& path) {
    return Error(path.string() + " does not hold a JSON object; not overwriting it");
}

// The object config.json holds, or none when there is no such file. A file that is there but cannot
// be read, or whose text is not a JSON object, may hold a key the user wants changed or removed: it
// is never taken for an empty document, and the caller fails naming it.
std::optional<Json> load_document(const std::filesystem::path& path) {
    FileText file = read_text(path);
    if (!file.text) {
        if (file.missing) {
            return std::nullopt;
        }
        throw Error(file.failure).context("reading " + path.string());
    }
    // Any editor shows the object such a file holds and hides the mark: the refusal names what it sees,
    // and how to be rid of it.
    if (file.text->starts_with(kConfigByteOrderMark)) {
        throw Error(path.string() +
                    " starts with a byte-order mark; not overwriting it. Save it as UTF-8 without a byte-order mark "
                    "(remove its first three bytes), then try again");
    }
    auto document = parse_document(*file.text);
    if (!document || !document->is_object()) {
        throw not_an_object(path);
    }
    return document;
}

std::filesystem::path require_path(const Env& env) {
    auto path = cli_config_path(env);
    if (!path) {
        throw Error("cannot resolve CLI config path");
    }
    return *path;
}

std::string document_text(const Json& document) {
    try {
        return document.dump(2);
    } catch (const nlohmann::json::exception& error) {
        throw Error(error.what());
    }
}

void set_pairs(Json& document, const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [key, value] : pairs) {
        document[key] = value;
    }
}

// The system's message alone ("No space left on device") names no file: the file is named as a
// failed read of it is.
std::string writing(const std::filesystem::path& path) {
    return context::writing_file(path.string());
}

// Makes the replacement of config.json ready in `into`: the folder, and the temporary file where the
// rename will happen. A config.json kept elsewhere behind a link is replaced where the link leads, in
// that folder.
void prepare_replacement(const std::filesystem::path& path, const ProcessProbe& running,
                         std::optional<PreparedReplacement>& into) {
    const DiskFileSystem disk;
    const std::string target = replacement_target(disk, path.string());
    // A link may lead elsewhere: the folder the rename writes into is judged too.
    refuse_root_in_folder_of_another_user(disk, parent_of(target), kCliConfigDirVariable);
    with_context([&] { return writing(path); },
                 [&] {
                     create_own_private_dir(path.parent_path().string(), kCliConfigDirVariable);
                     into.emplace(target, running);
                 });
}

void commit_replacement(const std::filesystem::path& path, PreparedReplacement& replacement, const std::string& text) {
    with_context([&] { return writing(path); }, [&] { replacement.commit(text); });
}

void write_document(const std::filesystem::path& path, const Json& document, const ProcessProbe& running) {
    const std::string text = document_text(document);
    std::optional<PreparedReplacement> replacement;
    prepare_replacement(path, running, replacement);
    commit_replacement(path, *replacement, text);
}

// The folders from `dir` up that are not there yet, the deepest first.
std::vector<std::string> missing_folders(const std::filesystem::path& dir) {
    const DiskFileSystem disk;
    std::vector<std::string> missing;
    for (std::filesystem::path at = dir; !at.empty() && !disk.info(at.string()).exists(); at = at.parent_path()) {
        missing.push_back(at.string());
        if (at == at.parent_path()) {
            break;
        }
    }
    return missing;
}

// Removes the folders a write created, the deepest first, while they are empty.
void remove_created_folders(const std::vector<std::string>& created) {
    DiskFileSystem disk;
    for (const auto& dir : created) {
        try {
            if (!disk.remove_dir(dir)) {
                return;
            }
        } catch (const FileError&) {
            return;
        }
    }
}

// Removes `key` the way an insertion-ordered map's swap-remove does: the last entry takes its place.
void swap_remove(std::vector<std::pair<std::string, Json>>& entries, const std::string& key) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == key) {
            if (i + 1 != entries.size()) {
                entries[i] = std::move(entries.back());
            }
            entries.pop_back();
            return;
        }
    }
}

// The folder config.json is in, as the write will find it.
std::filesystem::path folder_of(const std::filesystem::path& config_file) {
    const std::filesystem::path folder = config_file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Whether the file or folder open as `fd` is still the one at `path`: a holder that let go removed
// the lock file, or a run that gave up the folders it had made for nothing, and the one made there
// since is another.
bool still_at(int fd, const std::filesystem::path& path) {
    struct stat held{};
    struct stat there{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

Error still_held(const std::filesystem::path& config_file, std::chrono::milliseconds wait,
                 const std::optional<LockHolder>& holder) {
    return Error(config_file.string() + " is being changed by " + lock_holder_named(holder) +
                 ", which still held it after " + lock_wait_shown(wait) + "; nothing was changed. Try again once " +
                 lock_holder_ending(holder) + " has ended");
}

// What keeps config.json from being this user's alone, refused before a writer reads or makes
// anything: a link of another user's on the way, for a run as root a folder of another user's, and
// a file or folder another user could change.
void refuse_what_others_steer(const std::filesystem::path& path) {
    const DiskFileSystem disk;
    refuse_links_of_other_users(disk, path.string());
    refuse_root_in_folder_of_another_user(disk, folder_of(path).string(), kCliConfigDirVariable);
    refuse_settings_others_can_change(disk, path.string(), kCliConfigPurpose, kCliConfigDirVariable);
}

}  // namespace

// Taking the two locks of a writer, within one deadline.
struct CliConfigWriteLock::Taking {
    const std::filesystem::path& config_file;
    std::chrono::milliseconds wait;
    const CliConfigWarning& warn;
    FileLockCall lock;
    LockPauses pauses;
    // Where the locks lie, made again where it went meanwhile when the writer may make it.
    const std::filesystem::path& folder;
    bool create;
    bool warned = false;

    // Says once that the file system keeps no locks.
    void no_locks(int code) {
        if (!warned && warn) {
            warn(config_file.string() + " could not be locked against other tolv runs (" + std::strerror(code) +
                 "); changing it all the same");
        }
        warned = true;
    }

    StillHeld still_held_message() const {
        return [this](const std::optional<LockHolder>& holder) { return still_held(config_file, wait, holder).chain(); };
    }

    // Opens what `open_it` opens, making the folder again where a writer that gave up took it away
    // (the lock is taken where the write will be) and this writer may make it.
    template <class Open>
    auto opened_again(Open&& open_it) -> decltype(open_it()) {
        auto opened = open_it();
        if (gone(opened) && create) {
            try {
                create_own_private_dir(folder.string(), kCliConfigDirVariable);
            } catch (const Error&) {
                return opened;
            }
            opened = open_it();
        }
        return opened;
    }

    static bool gone(const OwnLockFile& taken) { return taken.unopened == ENOENT; }
    static bool gone(int fd) { return fd < 0 && errno == ENOENT; }

    // The lock file open and held; -1 where none can be made or opened, or the file system keeps no
    // locks (said once). Throws `Error`.
    int take_file(const std::filesystem::path& path) {
        const OwnLockFile taken =
            opened_again([&] {
                return take_own_lock_file(path.string(), pauses, lock, still_held_message(), kCliConfigDirVariable);
            });
        if (taken.no_locks != 0) {
            no_locks(taken.no_locks);
        }
        return taken.fd;
    }

    // The folder, as earlier builds lock it, open and held; -1 where it cannot be opened, its holder is
    // not shown to be a run of this user's (anyone who could list it once may hold it), or the file
    // system keeps no locks (said once where `say_no_locks`). Throws `Error`.
    int take_folder(const std::filesystem::path& path, bool say_no_locks) {
        const int fd = opened_again([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0) {
            return -1;
        }
        int code = 0;
        FolderLockTaken taken = FolderLockTaken::NoLocks;
        try {
            taken = take_folder_lock(fd, pauses, lock, still_held_message(), &code);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (taken == FolderLockTaken::Held) {
            return fd;
        }
        ::close(fd);
        if (taken == FolderLockTaken::NoLocks && say_no_locks) {
            no_locks(code);
        }
        return -1;
    }
};

CliConfigWriteLock::CliConfigWriteLock(const std::filesystem::path& config_file, bool create,
                                       std::chrono::milliseconds wait, const CliConfigWarning& warn,
                                       FileLockCall lock) {
    const std::filesystem::path folder = folder_of(config_file);
    m_lock_path = folder / kCliConfigLockName;
    // Every writer leaves the folder this user's alone; one that cannot be made or tightened is met by
    // the write, which names the file.
    if (create || DiskFileSystem().info(folder.string()).exists()) {
        try {
            create_own_private_dir(folder.string(), kCliConfigDirVariable);
        } catch (const FileError&) {
        }
    }
    Taking taking{config_file, wait, warn, lock != nullptr ? lock : ::flock, LockPauses(wait), folder, create};
    try {
        // A writer that gave up may take its folder away, the lock file with it, while this one waits
        // for the folder: the lock is then taken again where the write will be.
        do {
            let_go();
            m_fd = taking.take_file(m_lock_path);
            m_folder_fd = taking.take_folder(folder, m_fd < 0);
        } while (m_fd >= 0 && !still_at(m_fd, m_lock_path));
    } catch (...) {
        let_go();
        throw;
    }
}

CliConfigWriteLock::~CliConfigWriteLock() {
    let_go();
}

void CliConfigWriteLock::remove_lock_file() {
    // Only while it is still this holder's: nobody else removes a lock file they do not hold.
    if (m_fd >= 0 && still_at(m_fd, m_lock_path)) {
        (void)::unlink(m_lock_path.c_str());
    }
}

void CliConfigWriteLock::let_go() {
    remove_lock_file();
    for (int* fd : {&m_fd, &m_folder_fd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

Json load_cli_config(const Env& env, CliConfigFile& file) {
    file.path = cli_config_path(env);
    if (!file.path) {
        return nullptr;
    }
    refuse_settings_others_can_change(DiskFileSystem(), file.path->string(), kCliConfigPurpose,
                                      kCliConfigDirVariable);
    FileText read = read_text(*file.path);
    if (!read.text) {
        // A file of a folder that is no folder is no file either.
        if (!read.missing && read.code != ENOTDIR) {
            file.unreadable = read.failure;
        }
        return nullptr;
    }
    auto document = parse_document(*read.text);
    return document ? std::move(*document) : Json(nullptr);
}

Json read_cli_config(const Env& env) {
    CliConfigFile file;
    return load_cli_config(env, file);
}

std::filesystem::path update_cli_config(const Env& env, const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const ProcessProbe& running, const CliConfigWarning& warn) {
    const std::filesystem::path path = require_path(env);
    refuse_what_others_steer(path);
    const CliConfigWriteLock lock(path, true, kCliConfigWriterWait, warn);
    Json document = load_document(path).value_or(Json::object());
    set_pairs(document, pairs);
    write_document(path, document, running);
    return path;
}

std::filesystem::path remove_cli_config_keys(const Env& env, const std::vector<std::string>& keys,
                                             const ProcessProbe& running, const CliConfigWarning& warn) {
    const std::filesystem::path path = require_path(env);
    refuse_what_others_steer(path);
    const CliConfigWriteLock lock(path, false, kCliConfigWriterWait, warn);
    auto existing = load_document(path);
    if (!existing) {
        return path;
    }
    std::vector<std::pair<std::string, Json>> entries;
    for (auto& [key, value] : existing->items()) {
        entries.emplace_back(key, value);
    }
    for (const auto& key : keys) {
        swap_remove(entries, key);
    }
    Json document = Json::object();
    for (auto& [key, value] : entries) {
        document[key] = std::move(value);
    }
    write_document(path, document, running);
    return path;
}

struct PreparedCliConfigUpdate::State {
    // Let go last, once the temporary file and the folders made for it are gone.
    std::optional<CliConfigWriteLock> lock;
    std::filesystem::path path;
    Json document;
    std::vector<std::string> created_folders;
    std::optional<PreparedReplacement> replacement;
    bool committed = false;

    // Takes the temporary file away, then the folders made for it: all as it was. The lock file goes
    // first, while still held, so that they are empty.
    void abandon() {
        replacement.reset();
        if (lock) {
            lock->remove_lock_file();
        }
        remove_created_folders(created_folders);
    }
};

PreparedCliConfigUpdate::PreparedCliConfigUpdate(const Env& env,
                                                 const std::vector<std::pair<std::string, std::string>>& known,
                                                 const std::vector<std::string>& later_keys,
                                                 const ProcessProbe& running, const CliConfigWarning& warn)
    : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.path = require_path(env);
    refuse_what_others_steer(state.path);
    state.created_folders = missing_folders(state.path.parent_path());
    try {
        state.lock.emplace(state.path, true, kCliConfigWriterWait, warn);
        state.document = load_document(state.path).value_or(Json::object());
        set_pairs(state.document, known);
        // Far longer than any key: the text written at the commit takes no more room than this one.
        constexpr std::size_t kStandInBytes = 4096;
        Json rehearsal = state.document;
        for (const auto& key : later_keys) {
            rehearsal[key] = std::string(kStandInBytes, 'x');
        }
        const std::string rehearsal_text = document_text(rehearsal);
        prepare_replacement(state.path, running, state.replacement);
        with_context([&] { return writing(state.path); }, [&] { state.replacement->rehearse(rehearsal_text); });
    } catch (...) {
        state.abandon();
        throw;
    }
}

PreparedCliConfigUpdate::~PreparedCliConfigUpdate() {
    if (!m_state->committed) {
        m_state->abandon();
    }
}

std::filesystem::path PreparedCliConfigUpdate::commit(const std::vector<std::pair<std::string, std::string>>& rest) {
    State& state = *m_state;
    set_pairs(state.document, rest);
    commit_replacement(state.path, *state.replacement, document_text(state.document));
    state.committed = true;
    return state.path;
}

std::optional<PreparedCliConfigUpdate::LeftBehind> PreparedCliConfigUpdate::left_behind() const {
    const std::optional<PreparedReplacement>& replacement = m_state->replacement;
    if (!replacement || replacement->left_behind().empty()) {
        return std::nullopt;
    }
    return LeftBehind{replacement->left_behind(), replacement->path()};
}

}  // namespace tolv
