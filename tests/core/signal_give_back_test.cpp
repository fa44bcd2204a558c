// The give-back of an interrupted run, in a child process of the test that records what it holds and
// is then stopped by the signal: what it removes, what it leaves, and how the child ends.
#include "core/signal_give_back.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "fake_server/temp_dir.h"
#include "support/flagless_renames.h"
#include "support/run_tolv.h"
#include "support/without_room.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// How the child ended: "signal N" or "exit N".
std::string ending_of(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit " + std::to_string(WEXITSTATUS(status));
}

struct GiveBackCase {
    const char* name;
    int signal_number;
    // The signal is taken on a second thread of the child, as a library's helper thread may take it.
    bool on_other_thread;
};

class SignalGiveBackTest : public ::testing::TestWithParam<GiveBackCase> {};

TEST_P(SignalGiveBackTest, RemovesOnlyWhatTheRunStillHoldsThenEndsByTheSignal) {
    const GiveBackCase& c = GetParam();
    const test::NoCoreDumps no_core_dumps;
    test::TempDir temp;
    const std::string own_lease = temp.file("own.lock");
    const std::string taken_over = temp.file("taken.lock");
    const std::string released = temp.file("released.lock");
    const std::string near_token = temp.file("near.lock");
    const std::string held_temp = temp.file(".config.json.tmp-1-abcdef");
    const std::string placed_temp = temp.file(".marker.tmp");
    const std::string user_file = temp.file("notes.txt");
    test::write_file(own_lease, "\n 41-7 pid=41 started_at=1\n");
    test::write_file(taken_over, "99-9 pid=99 started_at=2\n");
    test::write_file(released, "41-8 pid=41 started_at=3\n");
    test::write_file(near_token, "41-70 pid=41 started_at=4\n");
    test::write_file(held_temp, "{}");
    test::write_file(placed_temp, "{}");
    test::write_file(user_file, "mine");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_signal_give_back();
        note_lease_held(own_lease, "41-1");
        note_lease_held(own_lease, "41-7");  // renewed under a new token: the later one counts
        note_lease_held(taken_over, "41-2");
        note_lease_held(released, "41-8");
        note_lease_released(released);
        note_lease_held(near_token, "41-7");
        const HeldTempFile held(held_temp);
        { const HeldTempFile placed(placed_temp); }
        if (c.on_other_thread) {
            std::thread([&] { ::raise(c.signal_number); }).join();
            // The main thread gives back and ends the run as the signal reaches it, during the join.
            ::pause();
        } else {
            ::raise(c.signal_number);
        }
        ::_exit(0);
    }
    EXPECT_EQ(ending_of(child), "signal " + std::to_string(c.signal_number));
    EXPECT_FALSE(fs::exists(own_lease));
    EXPECT_FALSE(fs::exists(held_temp));
    EXPECT_EQ(test::read_file(taken_over), "99-9 pid=99 started_at=2\n");
    EXPECT_EQ(test::read_file(released), "41-8 pid=41 started_at=3\n");
    EXPECT_EQ(test::read_file(near_token), "41-70 pid=41 started_at=4\n");
    EXPECT_EQ(test::read_file(placed_temp), "{}");
    EXPECT_EQ(test::read_file(user_file), "mine");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalGiveBackTest,
                         ::testing::Values(GiveBackCase{"Interrupt", SIGINT, false},
                                           GiveBackCase{"Terminate", SIGTERM, false},
                                           GiveBackCase{"TerminateOnAnotherThread", SIGTERM, true},
                                           GiveBackCase{"HangUp", SIGHUP, false},
                                           GiveBackCase{"Quit", SIGQUIT, false},
                                           GiveBackCase{"HangUpOnAnotherThread", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kHeldLeaseLine = "41-1 pid=41 started_at=1\n";

// A run forked from the test that, after `before` (its own set-up), installs the handler and records
// that it holds the lease `lease` (the file written first, under "41-1"), then does `then`, and exits
// with 7 should that return. How the run ended.
std::string ending_of_run_holding(const std::string& lease, const std::function<void()>& before,
                                  const std::function<void()>& then) {
    test::write_file(lease, kHeldLeaseLine);
    const pid_t child = ::fork();
    if (child < 0) {
        return "no fork";
    }
    if (child == 0) {
        before();
        install_signal_give_back();
        note_lease_held(lease, "41-1");
        then();
        ::_exit(7);
    }
    return ending_of(child);
}

struct IgnoredCase {
    const char* name;
    int signal_number;
};

class IgnoredSignalTest : public ::testing::TestWithParam<IgnoredCase> {};

// A run started with the signal ignored (a shell's background job: SIGINT and SIGQUIT; a run under
// nohup: SIGHUP) goes on ignoring it, and gives nothing back.
TEST_P(IgnoredSignalTest, ASignalIgnoredAtTheStartStaysIgnored) {
    const int signal_number = GetParam().signal_number;
    const test::NoCoreDumps no_core_dumps;
    test::TempDir temp;
    const std::string lease = temp.file("own.lock");
    EXPECT_EQ(ending_of_run_holding(
                  lease, [&] { ::signal(signal_number, SIG_IGN); }, [&] { ::raise(signal_number); }),
              "exit 7");
    EXPECT_EQ(test::read_file(lease), kHeldLeaseLine);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalTest,
                         ::testing::Values(IgnoredCase{"Interrupt", SIGINT}, IgnoredCase{"Terminate", SIGTERM},
                                           IgnoredCase{"HangUp", SIGHUP}, IgnoredCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Held off, each ending signal waits for the step to finish, then ends the run as it would have,
// giving back what it holds.
TEST(SignalGiveBack, ADeferredSignalEndsTheRunOnceTheStepIsDone) {
    const test::NoCoreDumps no_core_dumps;
    for (const int signal_number : kEndingSignals) {
        test::TempDir temp;
        const std::string lease = temp.file("own.lock");
        const std::string step_done = temp.file("step-done");
        EXPECT_EQ(ending_of_run_holding(lease, [] {},
                                        [&] {
                                            const SignalsDeferred deferred;
                                            ::raise(signal_number);
                                            test::write_file(step_done, "done");
                                        }),
                  "signal " + std::to_string(signal_number));
        EXPECT_EQ(test::read_file(step_done), "done") << signal_number;
        EXPECT_FALSE(fs::exists(lease)) << signal_number;
    }
}

// A run ended by SIGQUIT writes no core dump, even where the system would write one into the current
// folder: the memory it would copy holds the key and whatever the run read. It still ends by the signal
// (a shell sees 131). A system that hands dumps to a program of its own is told of none either.
TEST(SignalGiveBack, AQuitRunLeavesNoCoreDump) {
    test::TempDir temp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::dump_cores_into(temp.path().c_str())) {
            ::_exit(7);
        }
        install_signal_give_back();
        ::raise(SIGQUIT);
        ::_exit(7);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_EQ(test::names_in(temp.path()), std::vector<std::string>{});
}

// Before the handler is installed, from the program's first code on, a SIGQUIT ends the run without a
// core dump all the same (nothing is recorded yet to give back); one ignored when the process started
// stays ignored, also once the handler is installed. Nothing else changes: the limit on core dumps is
// the one the run was given, and the other ending signals keep what they do until the handler comes.
TEST(SignalGiveBack, AQuitBeforeTheHandlerLeavesNoCoreDump) {
    const struct Case {
        const char* name;
        bool ignored_at_start;
        bool then_installed;
        std::string ending;
    } cases[] = {
        {"early", false, false, "signal 3"},
        {"early, then installed", false, true, "signal 3"},
        {"ignored", true, false, "exit 0"},
        {"ignored, then installed", true, true, "exit 0"},
    };
    for (const Case& c : cases) {
        test::TempDir temp;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGQUIT, c.ignored_at_start ? SIG_IGN : SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
            rlimit given{};
            if (!test::dump_cores_into(temp.path().c_str()) || ::getrlimit(RLIMIT_CORE, &given) != 0) {
                ::_exit(7);
            }
            end_quit_without_core_dump();
            rlimit after{};
            struct sigaction interrupt{};
            if (::getrlimit(RLIMIT_CORE, &after) != 0 || after.rlim_cur != given.rlim_cur ||
                ::sigaction(SIGINT, nullptr, &interrupt) != 0 || interrupt.sa_handler != SIG_DFL) {
                ::_exit(8);
            }
            if (c.then_installed) {
                install_signal_give_back();
            }
            ::raise(SIGQUIT);
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string ending = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                       : "exit " + std::to_string(WEXITSTATUS(status));
        EXPECT_EQ(ending, c.ending) << c.name;
        EXPECT_FALSE(WIFSIGNALED(status) && WCOREDUMP(status)) << c.name;
        EXPECT_EQ(test::names_in(temp.path()), std::vector<std::string>{}) << c.name;
    }
}

// A run that has used up its descriptors still gives its lease back, as the signal ends it: the
// descriptor kept in reserve since it took the lease is let go for the lease's file. Before that, the
// steps of the run that read the lease had it lent and set aside again.
TEST(SignalGiveBack, ARunWithoutADescriptorLeftStillGivesItsLeaseBack) {
    test::TempDir temp;
    const std::string lease = temp.file("own.lock");
    EXPECT_EQ(ending_of_run_holding(lease, [] {},
                                    [&] {
                                        test::use_up_descriptors();
                                        if (::open(lease.c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EMFILE) {
                                            ::_exit(3);
                                        }
                                        for (int step = 0; step < 2; ++step) {
                                            const LeaseFileDescriptor lent(lease.c_str(), O_RDONLY);
                                            char word[5] = {};
                                            if (lent.get() < 0 || ::read(lent.get(), word, 4) != 4 ||
                                                std::string_view(word) != "41-1") {
                                                ::_exit(4);
                                            }
                                        }
                                        ::raise(SIGTERM);
                                    }),
              "signal 15");
    EXPECT_FALSE(fs::exists(lease));
}

// An aside entry the run holds takes the name an ended run gives it as the run ends, its content with
// it; one the run let go stays where it is, and so does one whose ended name is taken, by an entry that
// holds something or by an empty folder. The same where the file system takes no flags on a rename (a
// network one, one served through FUSE): a look, then a plain rename.
TEST(SignalGiveBack, AHeldAsideEntryTakesItsEndedName) {
    const struct {
        const char* label;
        bool flagless;
    } rows[] = {{"renames take flags", false}, {"renames take no flags", true}};
    for (const auto& row : rows) {
        test::TempDir temp;
        const std::string held = temp.file(".alpha.backup-41-7");
        const std::string let_go = temp.file(".beta.backup-41-8");
        const std::string blocked = temp.file(".gamma.backup-41-9");
        const std::string blocking = temp.file(".gamma.backup-0-9");
        const std::string blocked_by_empty = temp.file(".delta.backup-41-10");
        const std::string empty = temp.file(".delta.backup-0-10");
        for (const std::string& entry : {held, let_go, blocked, blocking, blocked_by_empty}) {
            fs::create_directories(entry);
            test::write_file(entry + "/mine.md", entry);
        }
        fs::create_directories(empty);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (row.flagless && !test::refuse_rename_flags_from_now()) {
                ::_exit(3);
            }
            install_signal_give_back();
            const HeldAsideEntry kept(held, temp.file(".alpha.backup-0-7"));
            { const HeldAsideEntry released(let_go, temp.file(".beta.backup-0-8")); }
            const HeldAsideEntry taken(blocked, blocking);
            const HeldAsideEntry taken_by_empty(blocked_by_empty, empty);
            ::raise(SIGINT);
            ::_exit(0);
        }
        const std::string ending = ending_of(child);
        if (ending == "exit 3") {
            GTEST_SKIP() << "this system lets no process refuse renames with flags";
        }
        EXPECT_EQ(ending, "signal " + std::to_string(SIGINT)) << row.label;
        EXPECT_FALSE(fs::exists(held)) << row.label;
        EXPECT_EQ(test::read_file(temp.file(".alpha.backup-0-7") + "/mine.md"), held) << row.label;
        EXPECT_EQ(test::read_file(let_go + "/mine.md"), let_go) << row.label;
        EXPECT_FALSE(fs::exists(temp.file(".beta.backup-0-8"))) << row.label;
        EXPECT_EQ(test::read_file(blocked + "/mine.md"), blocked) << row.label;
        EXPECT_EQ(test::read_file(blocking + "/mine.md"), blocking) << row.label;
        EXPECT_EQ(test::read_file(blocked_by_empty + "/mine.md"), blocked_by_empty) << row.label;
        EXPECT_TRUE(fs::is_directory(empty) && fs::is_empty(empty)) << row.label;
    }
}

void no_op(int) {}

// A keeper of the terminal takes over what would end the run: the run's own ending signals whatever
// handles them (the give-back ends the run), any other only at its default action; one the run or a
// library handles, or ignores, stays theirs.
TEST(TerminalKeeperSignals, OnlyWhatWouldEndTheRunIsTakenOver) {
    const struct {
        const char* what;
        int signal_number;
        void (*before)(int);
        bool taken;
    } rows[] = {
        {"SIGUSR1 at its default", SIGUSR1, SIG_DFL, true},
        {"SIGALRM at its default", SIGALRM, SIG_DFL, true},
        {"a real-time signal at its default", SIGRTMIN + 2, SIG_DFL, true},
        {"SIGALRM handled by the run", SIGALRM, no_op, false},
        {"SIGUSR2 ignored", SIGUSR2, SIG_IGN, false},
        {"SIGTERM handled by the give-back", SIGTERM, no_op, true},
        {"SIGINT ignored", SIGINT, SIG_IGN, false},
    };
    for (const auto& row : rows) {
        struct sigaction before {};
        ASSERT_EQ(::sigaction(row.signal_number, nullptr, &before), 0) << row.what;
        ASSERT_NE(::signal(row.signal_number, row.before), SIG_ERR) << row.what;
        struct sigaction previous {};
        EXPECT_EQ(take_signal_over(row.signal_number, no_op, previous), row.taken) << row.what;
        EXPECT_EQ(previous.sa_handler, row.before) << row.what;
        struct sigaction now {};
        ASSERT_EQ(::sigaction(row.signal_number, nullptr, &now), 0) << row.what;
        EXPECT_EQ(now.sa_handler, row.taken ? no_op : row.before) << row.what;
        ASSERT_EQ(::sigaction(row.signal_number, &before, nullptr), 0) << row.what;
    }
    // No signal whose default ends a process is left out, but SIGKILL, which no handler can catch.
    const auto listed = [](int signal_number) {
        return std::find(kTerminalEndingSignals.begin(), kTerminalEndingSignals.end(), signal_number) !=
               kTerminalEndingSignals.end();
    };
    const int stops_continues_or_is_ignored[] = {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH};
    for (int signal_number = 1; signal_number < SIGRTMIN; ++signal_number) {
        const bool not_ending = std::find(std::begin(stops_continues_or_is_ignored),
                                          std::end(stops_continues_or_is_ignored),
                                          signal_number) != std::end(stops_continues_or_is_ignored);
        if (signal_number == SIGKILL || not_ending || signal_number >= __SIGRTMIN) {
            continue;
        }
        EXPECT_TRUE(listed(signal_number)) << strsignal(signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        EXPECT_TRUE(listed(signal_number)) << signal_number;
    }
}

}  // namespace
}  // namespace tolv
