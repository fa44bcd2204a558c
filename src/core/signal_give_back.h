// What an interrupted run gives back before it ends. A run stopped by SIGINT, SIGTERM, SIGHUP (its
// terminal closed, a dropped remote login) or SIGQUIT ends by that signal, as it would without a
// handler (a shell sees 130, 143, 129 or 131), but without the core dump SIGQUIT would leave where the
// system makes one (a copy of the run's memory, the key in it). First it removes what only it could
// have removed: the lease files it holds, which every other run would otherwise take for a live
// holder's until they grow stale, and the temporary files of its writes that have not been moved into
// place; and it gives the entries it set aside holding a user's work the name of an ended run's, which
// the next run takes at once. Nothing else is touched: a lease goes only while its first word is still
// this run's token (never another holder's, who may have taken it over), a temporary file only while
// this run holds it, an aside entry is renamed only where no entry is.
//
// The handler runs in the middle of whatever the run was doing, so it only reads a fixed table and
// makes async-signal-safe calls (open, read, fstat, close, unlink, rename, then prctl and setrlimit and
// the signal again); the table is written by the run's main thread alone, each entry filled before it
// is armed, and a signal that lands on another thread (a library's helper) is passed to the main
// thread, so the handler never reads an entry half made. A step that creates a file and then records
// it holds the ending signals off meanwhile (`SignalsDeferred`), so no interrupt falls between them.
//
// A run that has used up its descriptors still gives its leases back: from the first lease it takes,
// it keeps one descriptor in reserve, which the opens of a lease file for its test, renewal or give-
// back (`LeaseFileDescriptor`, and the handler's own) let go when the process has no other left.
//
// Only what fits the table is recorded (a few dozen entries, paths up to 4095 bytes), and only in the
// process that installed the handler; anything else is left as a killed run leaves it, for the next
// run's sweep (leftover_files.h).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace tolv {

// The signals that end a run and make it give back.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Adds them to `set`.
void add_ending_signals(sigset_t& set) noexcept;

// Every other signal whose default action ends the process and that a handler can catch (SIGKILL
// cannot be): a user's or a timer's (SIGUSR1, SIGALRM), a fault's (SIGSEGV, SIGABRT), and the
// real-time ones (the C library keeps the first two for itself, and lets nobody take them over).
inline constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL,
                                              SIGPWR,  SIGSTKFLT, SIGPIPE, SIGXCPU,   SIGXFSZ, SIGSYS,
                                              SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,    SIGILL,  SIGSEGV};
inline constexpr int kRealTimeSignalCount = __SIGRTMAX - __SIGRTMIN + 1;

// The signals after which a keeper of the terminal's settings (the interface's guard, a secret's quiet
// read) gives them back before the run ends: the run's ending signals, then every other that ends it.
inline constexpr auto kTerminalEndingSignals = [] {
    std::array<int, std::size(kEndingSignals) + std::size(kOtherEndingSignals) + kRealTimeSignalCount> all{};
    std::size_t at = 0;
    for (const int signal_number : kEndingSignals) {
        all[at++] = signal_number;
    }
    for (const int signal_number : kOtherEndingSignals) {
        all[at++] = signal_number;
    }
    for (int signal_number = __SIGRTMIN; signal_number <= __SIGRTMAX; ++signal_number) {
        all[at++] = signal_number;
    }
    return all;
}();
// Adds them to `set`.
void add_terminal_ending_signals(sigset_t& set) noexcept;

// For such a keeper, which puts the settings back before the run ends or stops: makes `signal_number`
// run `handler`, no signal that ends the run breaking into the handler and a call it breaks into made
// again; what the signal did before is kept in `previous`. One ignored stays ignored; one of
// `kOtherEndingSignals` (or a real-time one) is taken over only where its default action is in force,
// as one that the run or a library handles does not end the run. True when it was taken over.
bool take_signal_over(int signal_number, void (*handler)(int), struct sigaction& previous) noexcept;

// The signals such a keeper takes over: those that end a run, then the stop asked of a job (SIGTSTP)
// and the continue after any stop.
inline constexpr auto kTerminalKeeperSignals = [] {
    std::array<int, std::size(kTerminalEndingSignals) + 2> all{};
    std::size_t at = 0;
    for (const int signal_number : kTerminalEndingSignals) {
        all[at++] = signal_number;
    }
    all[at++] = SIGTSTP;
    all[at++] = SIGCONT;
    return all;
}();
// Where `signal_number` stands among them: the last place for one that is not there, so that a handler's
// lookup never reads past its tables. Async-signal-safe.
std::size_t terminal_keeper_index(int signal_number) noexcept;

// Inside such a handler of a stop (SIGTSTP): the process stops as it would have without the handler
// (`previous`, put back meanwhile) and goes on here once continued; a stop the system refuses (to a
// process group no shell controls) does not come. Async-signal-safe.
void stop_as_before(int signal_number, const struct sigaction& previous) noexcept;

// Makes the ending signals give back what is recorded, then end the process by the same signal. A
// signal ignored when the process started (a job started in the background by a shell, a run under
// nohup) stays ignored. Call once, from the main thread, before anything is recorded.
void install_signal_give_back();

// Makes SIGQUIT end the process without a core dump from this call on, as the handler does, for the
// moments of a start before `install_signal_give_back` (nothing is recorded yet, so nothing is given
// back). Only SIGQUIT's ending changes: nothing a program this one starts inherits (a handler is reset
// by exec), no limit, no other signal's core dump (a crash's stays for its report), and the process
// stays open to the user's own tools (a debugger, its /proc files) until such a signal ends it. A
// SIGQUIT ignored when the process started stays ignored. Async-signal-safe, and safe before any
// static initialiser has run: it touches nothing but the signal's disposition.
void end_quit_without_core_dump() noexcept;

// Records that this run holds the lease file `path` under `token` (a text without white space): an
// ending signal removes the file while its first word is `token`. A lease recorded before at the same
// path is replaced. Keeps the descriptor in reserve (`keep_lease_descriptor_in_reserve`).
void note_lease_held(std::string_view path, std::string_view token) noexcept;
// The lease at `path` is no longer this run's to give back: released, lost, or handed to another
// process.
void note_lease_released(std::string_view path) noexcept;

// Holds the ending signals off on the calling thread while it lives: one that arrives meanwhile is
// handled when the guard goes.
class SignalsDeferred {
public:
    SignalsDeferred() noexcept;
    SignalsDeferred(const SignalsDeferred&) = delete;
    SignalsDeferred& operator=(const SignalsDeferred&) = delete;
    ~SignalsDeferred();

private:
    sigset_t m_previous{};
};

// Sets a descriptor aside, unless one is already (or the process has none left), for the lease files
// of this run: called before a lease file is made, so that the run can always test and give back
// what it took. It stays aside until the process ends, but for the moments it is lent out.
void keep_lease_descriptor_in_reserve() noexcept;

// A lease file opened (close-on-exec added to `flags`) to test, renew or give back a lease, which must
// not fail for want of a descriptor: when the process has run out of them (EMFILE, ENFILE), the one
// kept in reserve is let go for this open and set aside again when this closes; the ending signals
// wait meanwhile, so that the handler finds the reserve in place.
class LeaseFileDescriptor {
public:
    LeaseFileDescriptor(const char* path, int flags) noexcept;
    LeaseFileDescriptor(const LeaseFileDescriptor&) = delete;
    LeaseFileDescriptor& operator=(const LeaseFileDescriptor&) = delete;
    ~LeaseFileDescriptor();

    // The descriptor, or -1 with errno set by the failed open.
    int get() const { return m_fd; }

private:
    int m_fd = -1;
    // While the reserve is lent out.
    std::optional<SignalsDeferred> m_lent;
};

// The first `room` bytes (or fewer, to its end) of the regular file open at `fd` into `into`: how
// many; -1 when it is no regular file or a read fails. Async-signal-safe: the handler reads a lease's
// token with it as the run does.
ssize_t read_regular_file_start(int fd, char* into, std::size_t room) noexcept;

// An entry of the table, recorded while this lives.
class HeldRecord {
public:
    HeldRecord() noexcept = default;
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    HeldRecord(HeldRecord&& other) noexcept;
    HeldRecord& operator=(HeldRecord&& other) noexcept;
    ~HeldRecord();

protected:
    explicit HeldRecord(int slot) noexcept : m_slot(slot) {}

private:
    int m_slot = -1;
};

// A temporary file of this run's, given back (removed) by an ending signal while this lives: from its
// exclusive creation until it is moved into place or removed.
class HeldTempFile : public HeldRecord {
public:
    HeldTempFile() noexcept = default;
    explicit HeldTempFile(std::string_view path) noexcept;
};

// An entry this run set aside under a name that names its process, which the next run would take for
// a run under way until it grows old (leftover_files.h): while this lives, an ending signal renames it
// to `ended_path` in the same folder, the name a run leaves such an entry under on purpose, unless
// something is there already.
class HeldAsideEntry : public HeldRecord {
public:
    HeldAsideEntry() noexcept = default;
    HeldAsideEntry(std::string_view path, std::string_view ended_path) noexcept;
};

}  // namespace tolv
