#include "core/signal_give_back.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace tolv {
namespace {

// An entry is free, being filled or changed by the main thread (the handler passes over it), or armed.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };
enum class SlotKind : unsigned char { TempFile, Lease, AsideEntry };

constexpr std::size_t kSlotCount = 32;
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kTokenBytes = 128;
// A lease line is a few dozen bytes; its first word is all the handler reads.
constexpr std::size_t kLeaseReadBytes = 512;

struct Slot {
    std::atomic<int> state{kFree};
    SlotKind kind = SlotKind::TempFile;
    std::size_t token_size = 0;
    char path[kPathBytes];
    char token[kTokenBytes];
    char ended_path[kPathBytes];  // an aside entry's
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

Slot g_slots[kSlotCount];
// The process that installed the handler and its main thread: a child forked without exec holds a copy
// of the table that is not its own, and a signal taken on another thread is passed to the main one.
std::atomic<pid_t> g_owner{0};
std::atomic<pid_t> g_main_thread{0};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether `text`'s first word is exactly `token`.
bool first_word_is(const char* text, std::size_t size, const char* token, std::size_t token_size) {
    std::size_t at = 0;
    while (at < size && is_blank(text[at])) {
        ++at;
    }
    if (size - at < token_size) {
        return false;
    }
    for (std::size_t i = 0; i < token_size; ++i) {
        if (text[at + i] != token[i]) {
            return false;
        }
    }
    at += token_size;
    return at == size || is_blank(text[at]);
}

// The descriptor set aside for the lease files, or -1.
std::atomic<int> g_lease_reserve{-1};

bool out_of_descriptors(int code) {
    return code == EMFILE || code == ENFILE;
}

// After an open of `path` failed for want of descriptors: lets the reserve go and opens `path` in its
// place; -1 with errno set when no reserve was kept (the failed open's errno then stays) or the open
// fails all the same. Async-signal-safe.
int open_in_reserve_place(const char* path, int flags) {
    const int reserve = g_lease_reserve.exchange(-1);
    if (reserve < 0) {
        return -1;
    }
    ::close(reserve);
    return ::open(path, flags);
}

// Async-signal-safe from here to `end_by`.
void give_back_lease(const Slot& slot) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(slot.path, flags);
    if (fd < 0 && out_of_descriptors(errno)) {
        // The run ends here: the reserve is not set aside again, and the next lease opens in the
        // number this one frees.
        fd = open_in_reserve_place(slot.path, flags);
    }
    if (fd < 0) {
        return;
    }
    char text[kLeaseReadBytes];
    const ssize_t size = read_regular_file_start(fd, text, sizeof text);
    ::close(fd);
    if (size >= 0 && first_word_is(text, static_cast<std::size_t>(size), slot.token, slot.token_size)) {
        (void)::unlink(slot.path);
    }
}

// An aside entry moved to the name a run leaves it under on purpose, only where nothing is: where the
// file system takes no flags on a rename, a look just before a plain rename, which puts nothing over a
// folder that holds anything.
void give_back_aside_entry(const Slot& slot) {
    if (::renameat2(AT_FDCWD, slot.path, AT_FDCWD, slot.ended_path, RENAME_NOREPLACE) == 0 ||
        (errno != EINVAL && errno != ENOSYS)) {
        return;
    }
    struct stat found{};
    if (::lstat(slot.ended_path, &found) != 0 && errno == ENOENT) {
        (void)::rename(slot.path, slot.ended_path);
    }
}

void give_back_all() {
    for (const Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kArmed) {
            continue;
        }
        if (slot.kind == SlotKind::Lease) {
            give_back_lease(slot);
        } else if (slot.kind == SlotKind::AsideEntry) {
            give_back_aside_entry(slot);
        } else {
            (void)::unlink(slot.path);
        }
    }
}

[[noreturn]] void end_by(int signal_number) {
    // SIGQUIT's own ending writes a core dump where the system allows one: a copy of the run's memory,
    // the key in it, into the current folder or to a program the system hands dumps to. A process that
    // is not dumpable makes none, wherever it would go; the limit of 0 says the same to any reader.
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

void on_ending_signal(int signal_number) {
    if (::getpid() != g_owner.load()) {
        end_by(signal_number);
    }
    const pid_t main_thread = g_main_thread.load();
    if (::gettid() != main_thread) {
        const int saved = errno;
        (void)::tgkill(::getpid(), main_thread, signal_number);
        errno = saved;
        return;
    }
    give_back_all();
    end_by(signal_number);
}

bool copy_text(char* into, std::size_t room, std::string_view text) {
    if (text.size() >= room || text.find('\0') != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        into[i] = text[i];
    }
    into[text.size()] = '\0';
    return true;
}

// A free entry filled and armed; -1 when the table is full or the texts do not fit, and in a process
// without the handler, where nothing would ever be given back (a test calling the writers).
int record(SlotKind kind, std::string_view path, std::string_view token, std::string_view ended_path = {}) {
    if (g_owner.load() != ::getpid()) {
        return -1;
    }
    for (std::size_t index = 0; index < kSlotCount; ++index) {
        Slot& slot = g_slots[index];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) {
            continue;
        }
        slot.kind = kind;
        if (path.empty() || !copy_text(slot.path, sizeof slot.path, path) ||
            !copy_text(slot.token, sizeof slot.token, token) ||
            !copy_text(slot.ended_path, sizeof slot.ended_path, ended_path)) {
            slot.state.store(kFree, std::memory_order_release);
            return -1;
        }
        slot.token_size = token.size();
        slot.state.store(kArmed, std::memory_order_release);
        return static_cast<int>(index);
    }
    return -1;
}

void forget(int index) {
    if (index >= 0) {
        g_slots[static_cast<std::size_t>(index)].state.store(kFree, std::memory_order_release);
    }
}

// The armed leases at `path`, except the entry `keep`.
void forget_leases_at(std::string_view path, int keep) {
    for (std::size_t index = 0; index < kSlotCount; ++index) {
        Slot& slot = g_slots[index];
        if (static_cast<int>(index) == keep || slot.state.load(std::memory_order_acquire) != kArmed ||
            slot.kind != SlotKind::Lease || std::string_view(slot.path) != path) {
            continue;
        }
        forget(static_cast<int>(index));
    }
}

}  // namespace

void add_ending_signals(sigset_t& set) noexcept {
    for (const int signal_number : kEndingSignals) {
        sigaddset(&set, signal_number);
    }
}

std::size_t terminal_keeper_index(int signal_number) noexcept {
    std::size_t index = 0;
    while (index + 1 < std::size(kTerminalKeeperSignals) && kTerminalKeeperSignals[index] != signal_number) {
        ++index;
    }
    return index;
}

void add_terminal_ending_signals(sigset_t& set) noexcept {
    // The C library's own real-time signals are refused here as they are by `sigaction`.
    for (const int signal_number : kTerminalEndingSignals) {
        (void)sigaddset(&set, signal_number);
    }
}

bool take_signal_over(int signal_number, void (*handler)(int), struct sigaction& previous) noexcept {
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return false;
    }
    // The run's ending signals (its give-back ends it), the stop and the continue are taken over
    // whatever handles them; any other ends the run only by its default action.
    bool whatever_handles_it = signal_number == SIGTSTP || signal_number == SIGCONT;
    for (const int ending : kEndingSignals) {
        whatever_handles_it = whatever_handles_it || ending == signal_number;
    }
    if (!whatever_handles_it && ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)) {
        return false;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    add_terminal_ending_signals(action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = handler;
    return ::sigaction(signal_number, &action, nullptr) == 0;
}

void stop_as_before(int signal_number, const struct sigaction& previous) noexcept {
    struct sigaction own {};
    ::sigaction(signal_number, &previous, &own);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(signal_number, &own, nullptr);
}

namespace {

// Makes `signal_number` run the handler, unless it was ignored when the process started.
void handle_unless_ignored(int signal_number) noexcept {
    struct sigaction current{};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action{};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    add_ending_signals(action.sa_mask);
    // Only a thread that passes the signal on returns from the handler; its call goes on.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void end_quit_without_core_dump() noexcept {
    // Until the handler is installed for good no process owns the table, so it ends the run at once.
    handle_unless_ignored(SIGQUIT);
}

void install_signal_give_back() {
    g_owner.store(::getpid());
    g_main_thread.store(::gettid());
    for (const int signal_number : kEndingSignals) {
        handle_unless_ignored(signal_number);
    }
}

void note_lease_held(std::string_view path, std::string_view token) noexcept {
    keep_lease_descriptor_in_reserve();
    // The new entry is armed before the old one goes, so the lease is recorded at every moment after
    // this returns; a signal meanwhile waits for it.
    const SignalsDeferred deferred;
    forget_leases_at(path, record(SlotKind::Lease, path, token));
}

void note_lease_released(std::string_view path) noexcept {
    forget_leases_at(path, -1);
}

void keep_lease_descriptor_in_reserve() noexcept {
    if (g_lease_reserve.load() >= 0) {
        return;
    }
    const int saved = errno;
    // Any descriptor will do; the root folder is there on every system and opens without a cost.
    const int reserve = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int none = -1;
    if (reserve >= 0 && !g_lease_reserve.compare_exchange_strong(none, reserve)) {
        ::close(reserve);
    }
    errno = saved;
}

LeaseFileDescriptor::LeaseFileDescriptor(const char* path, int flags) noexcept
    : m_fd(::open(path, flags | O_CLOEXEC)) {
    if (m_fd >= 0 || !out_of_descriptors(errno)) {
        return;
    }
    const int failed = errno;
    m_lent.emplace();
    errno = failed;
    m_fd = open_in_reserve_place(path, flags | O_CLOEXEC);
}

// The reserve is set aside again before the signals the loan held off are let through.
LeaseFileDescriptor::~LeaseFileDescriptor() {
    const int saved = errno;
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (m_lent) {
        keep_lease_descriptor_in_reserve();
    }
    errno = saved;
}

ssize_t read_regular_file_start(int fd, char* into, std::size_t room) noexcept {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    std::size_t size = 0;
    while (size < room) {
        const ssize_t got = ::read(fd, into + size, room - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(size);
}

HeldRecord::HeldRecord(HeldRecord&& other) noexcept : m_slot(other.m_slot) {
    other.m_slot = -1;
}

HeldRecord& HeldRecord::operator=(HeldRecord&& other) noexcept {
    if (this != &other) {
        forget(m_slot);
        m_slot = other.m_slot;
        other.m_slot = -1;
    }
    return *this;
}

HeldRecord::~HeldRecord() {
    forget(m_slot);
}

HeldTempFile::HeldTempFile(std::string_view path) noexcept : HeldRecord(record(SlotKind::TempFile, path, {})) {}

HeldAsideEntry::HeldAsideEntry(std::string_view path, std::string_view ended_path) noexcept
    : HeldRecord(ended_path.empty() ? -1 : record(SlotKind::AsideEntry, path, {}, ended_path)) {}

SignalsDeferred::SignalsDeferred() noexcept {
    sigset_t ending;
    sigemptyset(&ending);
    add_ending_signals(ending);
    ::pthread_sigmask(SIG_BLOCK, &ending, &m_previous);
}

SignalsDeferred::~SignalsDeferred() {
    // What a guarded call left in errno is still there for its caller.
    const int saved = errno;
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    errno = saved;
}

}  // namespace tolv
