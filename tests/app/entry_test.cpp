// The entry as a user meets it: help, version, command-line errors in both forms, exit codes. The
// runs are in process but for one run of the built program.
#include "app/entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/run_line.h"

namespace tolv {
namespace {

using test::run_line;

const char* const top_level_in_help_order[] = {
    "memories", "threads", "fs",       "resources",      "status",  "stats",     "key",
    "config",   "connect", "doctor",   "working-memory", "context", "library",   "communities",
    "wiki",     "graph",   "entities", "labels",         "feed",    "ask",       "spaces",
    "plugins",  "models",  "export",   "import",         "skills",  "schedules", "tasks",
    "agents",   "rules",   "ontology", "team",           "tui",     "serve",     "help",
};

TEST(EntryTest, VersionAndRootHelp) {
    auto version = run_line({"-V"});
    EXPECT_EQ(version.out, "tolv 0.10.83\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(run_line({"--version", "--json"}).out, "tolv 0.10.83\n");

    auto help = run_line({});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    // The commands in declaration order, one per line, and no hidden alias anywhere.
    std::vector<std::string> listed;
    const auto commands = help.out.find("Commands:\n");
    ASSERT_NE(commands, std::string::npos);
    std::size_t pos = commands + 10;
    while (pos < help.out.size() && help.out.compare(pos, 2, "  ") == 0) {
        const auto end = help.out.find('\n', pos);
        const auto name_end = help.out.find(' ', pos + 2);
        listed.push_back(help.out.substr(pos + 2, name_end - pos - 2));
        pos = end + 1;
    }
    EXPECT_EQ(listed, std::vector<std::string>(std::begin(top_level_in_help_order), std::end(top_level_in_help_order)));
    EXPECT_EQ(
        help.out.rfind(
            "Vantorel Orvane CLI (C++ client). Talks to the Orvane REST backend.\n\nUsage: tolv [OPTIONS] <COMMAND>\n",
            0),
        0u);
    EXPECT_NE(help.out.find("      --api-url <URL>"), std::string::npos);
    EXPECT_NE(help.out.find("[aliases: --api]"), std::string::npos);
    EXPECT_NE(help.out.find("  -j, --json "), std::string::npos);

    auto family = run_line({"memories"});
    EXPECT_EQ(family.code, 0);
    EXPECT_EQ(
        family.out.rfind("Memory operations (search/add/show/list)\n\nUsage: tolv memories [OPTIONS] <COMMAND>\n", 0),
        0u);
}

TEST(EntryTest, CommandLineErrorInTextForm) {
    auto result = run_line({"status", "--foo"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "error: unexpected argument '--foo' found\n\nUsage: tolv status [OPTIONS]\n\nFor more information, try "
              "'--help'.\nhint: '--foo' isn't valid in this command. Run the same command with --help to see the "
              "exact flags.\n");
}

TEST(EntryTest, CommandLineErrorInJsonFormWhereverJsonStands) {
    for (const auto& args :
         {std::vector<std::string>{"status", "--foo", "-j"}, std::vector<std::string>{"--json", "status", "--foo"}}) {
        auto result = run_line(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out,
                  "{\n  \"error\": \"bad_arguments\",\n  \"message\": \"error: unexpected argument '--foo' found\",\n"
                  "  \"invalid_arg\": \"--foo\",\n  \"hint\": \"'--foo' isn't valid in this command. Run the same "
                  "command with --help to see the exact flags.\"\n}\n");
    }
    // An attached value is not a request for JSON.
    auto attached = run_line({"status", "--json=true"});
    EXPECT_EQ(attached.code, 2);
    EXPECT_EQ(attached.out, "");
    EXPECT_NE(attached.err.find("error: unexpected value 'true' for '--json' found; no more were expected"),
              std::string::npos);
}

TEST(EntryTest, ErrorsOfEachHintKind) {
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
        nlohmann::json invalid_arg;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {{"--json"},
         "error: 'tolv' requires a subcommand but one was not provided",
         nullptr,
         "Run the command with --help to see the exact flags."},
        {{"memories", "--json"},
         "error: 'tolv memories' requires a subcommand but one was not provided",
         nullptr,
         "Run the command with --help to see the exact flags."},
        {{"memorie", "-j"},
         "error: unrecognized subcommand 'memorie'",
         "memorie",
         "'memorie' isn't valid in this command. Run the same command with --help to see the exact flags."},
        {{"status", "-V", "-j"},
         "error: unexpected argument '-V' found",
         "-V",
         "'-V' isn't valid in this command. Run the same command with --help to see the exact flags."},
        {{"-j", "memories", "search"},
         "error: the following required arguments were not provided:",
         "<QUERY>...",
         "Add the required argument <QUERY>..., or run the command with --help."},
        {{"-j", "ask", "--space", "a", "--space-id", "b", "q"},
         "error: the argument '--space-id <SPACE_ID>' cannot be used with '--space <SPACE>'",
         "--space-id <SPACE_ID>",
         "Remove the conflicting argument --space-id <SPACE_ID>, or run the command with --help."},
    };
    for (const auto& c : cases) {
        auto result = run_line(c.args);
        EXPECT_EQ(result.code, 2) << c.args.front();
        EXPECT_EQ(result.err, "") << c.args.front();
        const auto object = nlohmann::ordered_json::parse(result.out);
        EXPECT_EQ(object["error"], "bad_arguments");
        EXPECT_EQ(object["message"], c.first_line);
        EXPECT_EQ(object["invalid_arg"], c.invalid_arg);
        EXPECT_EQ(object["hint"], c.hint);
    }
}

// On a coloured stderr the two labels are painted (hint: bold cyan, error: bold red) and nothing else
// is; the parser's message itself stays plain.
TEST(EntryTest, LabelsArePaintedOnAColouredStderr) {
    test::LineOptions coloured;
    coloured.err_color = true;
    const auto parse_error = run_line({"status", "--foo"}, coloured);
    EXPECT_EQ(parse_error.code, 2);
    EXPECT_EQ(parse_error.err,
              "error: unexpected argument '--foo' found\n\nUsage: tolv status [OPTIONS]\n\nFor more information, try "
              "'--help'.\n\x1b[1m\x1b[36mhint:\x1b[0m '--foo' isn't valid in this command. Run the same command with "
              "--help to see the exact flags.\n");

    coloured.env = {{"TOLV_API_URL", "http://127.0.0.1:9/"}};
    const auto failure = run_line({"memories", "show", "x"}, coloured);
    EXPECT_EQ(failure.code, 1);
    EXPECT_EQ(failure.err.rfind("\x1b[1m\x1b[31merror:\x1b[0m connecting to http://127.0.0.1:9", 0), 0u) << failure.err;
}

TEST(EntryTest, UnknownSubcommandShowsTheTip) {
    auto result = run_line({"memorie"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err.rfind("error: unrecognized subcommand 'memorie'\n\n  tip: a similar subcommand exists: "
                               "'memories'\n\nUsage: tolv [OPTIONS] <COMMAND>\n",
                               0),
              0u);
}

TEST(EntryTest, JsonRequestIsSeenOnlyAsAWholeArgument) {
    EXPECT_TRUE(args_request_json({"tolv", "x", "-j"}));
    EXPECT_TRUE(args_request_json({"tolv", "--api-url", "--json"}));
    EXPECT_FALSE(args_request_json({"tolv", "--json=true", "-jq", "--JSON", "-J"}));
    EXPECT_FALSE(args_request_json({"tolv", "\xff--json"}));
}

TEST(EntryTest, HandlerFailureIsOneErrorLine) {
    // No server answers: the request fails and the whole chain is printed on one line.
    auto result = run_line({"memories", "show", "x"}, {.env = {{"TOLV_API_URL", "http://127.0.0.1:9/"}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("error: ", 0), 0u);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

// The built program: version, help and a command-line error reach the real streams with their exit
// codes.
TEST(EntryProcessTest, VersionHelpAndAnErrorFromTheBuiltProgram) {
    const auto version = test::run_tolv({"--version"});
    EXPECT_EQ(version.out, "tolv 0.10.83\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.code, 0);

    const auto help = test::run_tolv({});
    EXPECT_EQ(help.out.rfind("Vantorel Orvane CLI (C++ client). Talks to the Orvane REST backend.\n\nUsage: tolv ", 0),
              0u)
        << help.out;
    EXPECT_EQ(help.code, 0);

    const auto error = test::run_tolv({"status", "--foo"});
    EXPECT_EQ(error.out, "");
    EXPECT_EQ(error.err.rfind("error: unexpected argument '--foo' found\n", 0), 0u) << error.err;
    EXPECT_EQ(error.code, 2);
}

// A command that succeeds while nobody reads its stdout (the reader of a pipe gone): the write fails,
// the process is not killed by the signal and its exit code stays 0. The signal is reset to its default
// for the child, so only the program's own handling can keep it alive.
TEST(EntryProcessTest, SucceedsWithItsStdoutPipeClosed) {
    int out_pipe[2];
    ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    ::close(out_pipe[0]);
    std::vector<std::string> texts{TOLV_BINARY, "config", "get-url", "HOME=" + test::make_temp_dir(),
                                   "TOLV_NO_UPDATE_NOTICE=1", "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            texts.push_back(std::string(name) + "=" + value);
        }
    }
    std::vector<char*> argv{texts[0].data(), texts[1].data(), texts[2].data(), nullptr};
    std::vector<char*> envp;
    for (std::size_t i = 3; i < texts.size(); ++i) {
        envp.push_back(texts[i].data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out_pipe[1]);
    ASSERT_EQ(rc, 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tolv

#include "fake_server/run_against.h"

namespace tolv {
namespace {

// A refused request's detail is the server's text: its control characters never reach the terminal.
TEST(EntryTest, ServerTextInTheErrorLineIsNeutralised) {
    test::FakeServer server;
    server.on("GET", "/memories/x", test::FakeReply::json(500, {{"detail", "bad\x1b]0;title\x07 thing"}}));
    const auto result = test::run_against(server, {"memories", "show", "x"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: /memories/x returned 500: bad\xef\xbf\xbd]0;title\xef\xbf\xbd thing\n");
}

const Json kExportedCard = {{"version", 1}, {"profile", {{"id", "Bot"}}}};

// Standard output that takes none or only part of what a run prints fails the run, whatever printed it
// (version, help, text, JSON, a written file's report); a reader that went away does not. A run that
// failed already keeps its own report and exit code.
TEST(EntryTest, OutputThatCannotBeWrittenFailsTheRun) {
    test::FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", test::FakeReply::json(200, kExportedCard));
    server.on("GET", "/settings/backup", test::FakeReply::json(200, {{"a", 1}}));
    server.on("GET", "/memories/x", test::FakeReply::json(500, {{"detail", "gone"}}));
    const std::string backup = test::make_temp_dir() + "/b.json";
    struct Case {
        std::vector<std::string> args;
        std::size_t room;
        int error;
        int code;
        std::string err;
    };
    const std::string no_space = "error: writing standard output: No space left on device\n";
    const std::vector<Case> cases = {
        {{"--version"}, 0, ENOSPC, 1, no_space},
        {{"--version"}, 5, ENOSPC, 1, no_space},
        {{"--help"}, 100, ENOSPC, 1, no_space},
        {{"--version"}, 0, EIO, 1, "error: writing standard output: Input/output error\n"},
        {{"--version"}, 0, EBADF, 1, "error: writing standard output: Bad file descriptor\n"},
        {{"agents", "export", "Bot"}, 10, ENOSPC, 1, no_space},
        {{"--json", "config", "backup", backup, "--overwrite"}, 0, ENOSPC, 1, no_space},
        {{"config", "backup", backup, "--overwrite"}, 20, ENOSPC, 1, no_space},
        {{"--version"}, 0, EPIPE, 0, ""},
        {{"agents", "export", "Bot"}, 10, EPIPE, 0, ""},
        {{"memories", "show", "x"}, 0, ENOSPC, 1, "error: /memories/x returned 500: gone\n"},
        {{"--json", "agents", "export", " "}, 0, ENOSPC, 1, ""},
        {{"memories", "--bogus"}, 0, ENOSPC, 2, ""},
    };
    for (const Case& c : cases) {
        test::LineOptions options;
        options.env = {{"TOLV_API_URL", server.base_url()}};
        options.transport = server.transport();
        options.stdout_room = c.room;
        options.stdout_error = c.error;
        const auto run = run_line(c.args, options);
        const std::string shown = c.args.back() + " " + std::to_string(c.room) + " " + std::to_string(c.error);
        EXPECT_EQ(run.code, c.code) << shown;
        if (c.code == 2) {
            EXPECT_EQ(run.err.rfind("error: unexpected argument '--bogus' found", 0), 0U) << shown << run.err;
        } else {
            EXPECT_EQ(run.err, c.err) << shown;
        }
        EXPECT_LE(run.out.size(), c.room) << shown;
    }
}

// The built program: standard output on a full device fails the run with the reason, whatever the
// command; a file written into standard output keeps its own error. A pipe whose reader went away ends
// the run quietly with success, as before.
TEST(EntryProcessTest, StandardOutputThatCannotBeWrittenFromTheBuiltProgram) {
    test::FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", test::FakeReply::json(200, kExportedCard));
    server.on("GET", "/settings/backup", test::FakeReply::json(200, {{"a", 1}}));
    const std::string backup = test::make_temp_dir() + "/b.json";
    struct Case {
        std::vector<std::string> args;
        std::string full_err;
    };
    const std::string no_space = "error: writing standard output: No space left on device\n";
    const std::vector<Case> cases = {
        {{"--version"}, no_space},
        {{"agents", "export", "Bot"}, no_space},
        {{"--json", "config", "backup", backup, "--overwrite"}, no_space},
        {{"config", "backup", "/dev/stdout", "--overwrite"},
         "error: writing settings backup to /dev/stdout: No space left on device\n"},
    };
    for (const Case& c : cases) {
        const auto full = test::run_against_process(server, c.args, {.stdout_append = "/dev/full"});
        EXPECT_EQ(full.code, 1) << c.args.front();
        EXPECT_EQ(full.err, c.full_err) << c.args.front();
        if (c.args.front() == "config" && c.args.at(2) == "/dev/stdout") {
            continue;
        }
        const auto gone = test::run_against_process(server, c.args, {.stdout_reader_gone = true});
        EXPECT_EQ(gone.code, 0) << c.args.front();
        EXPECT_EQ(gone.err, "") << c.args.front();
    }
}

// Standard output closed when the program starts: printing fails as a write to a closed stream does.
TEST(EntryProcessTest, StandardOutputClosedAtStart) {
    const auto run = test::run_tolv({"--version"}, {.close_stdout = true});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "error: writing standard output: Bad file descriptor\n");
}

// Answer lines streamed one by one, then a result whose search was incomplete: the warning goes to
// stderr after the answer.
test::FakeReply streamed_answer() {
    return test::FakeReply::events({{{"type", "text"}, {"content", "first line\n"}},
                                    {{"type", "text"}, {"content", "second line\n"}},
                                    {{"type", "ask_result"},
                                     {"answer", "first line\nsecond line\n"},
                                     {"answer_status", "incomplete"}}});
}

// The built program: commands that print on stderr after stdout (which flushes stdout first, behind
// the buffer that keeps why it failed) still fail the run when stdout could not take their output,
// on a full device or closed at start, with the reason; the lines they print on stderr stay.
TEST(EntryProcessTest, OutputLostBeforeALineOnStderrFailsTheRun) {
    test::FakeServer server;
    server.on("POST", "/api/remote-access/reveal-key", test::FakeReply::json(400, {{"detail", "cannot reveal"}}));
    server.on("POST", "/api/remote-access/rotate-key", test::FakeReply::json(200, {{"api_key", "tvk_new"}}));
    server.on("POST", "/api/remote-access/connect-token", test::FakeReply::json(404, {{"detail", "no"}}));
    server.on("GET", "/fs/grep",
              test::FakeReply::json(200, {{"matches", {{{"path", "/m/a.md"}, {"line", 3}}}}, {"next_cursor", "c2"}}));
    server.on("POST", "/settings/restore/preview", test::FakeReply::json(200, {{"warnings", {"old version"}}}));
    server.on("POST", "/agent/feed/input/stream",
              test::FakeReply::events({{{"type", "ask_result"}, {"answer", "because"}, {"answer_status", "incomplete"}}}));
    const std::string backup = test::make_temp_dir() + "/r.json";
    test::write_file(backup, "{}");
    struct Case {
        std::vector<std::string> args;
        std::string err;  // what stderr holds before the error line
    };
    const std::vector<Case> cases = {
        {{"key", "--show-login"}, "Generated a new Farlink API key.\n"},
        {{"fs", "grep", "deadline", "--paths"},
         "Partial grep scan; continue with --cursor c2, or use --json to read next_cursor.\n"},
        {{"config", "restore", backup}, "Warning: old version\n"},
        {{"ask", "why"}, "Search incomplete.\n"},
    };
    for (const Case& c : cases) {
        const auto shown = c.args.front();
        const auto whole = test::run_against_process(server, c.args);
        ASSERT_EQ(whole.code, 0) << shown << ": " << whole.err;
        ASSERT_NE(whole.out, "") << shown;
        EXPECT_EQ(whole.err, c.err) << shown;

        const auto full = test::run_against_process(server, c.args, {.stdout_append = "/dev/full"});
        EXPECT_EQ(full.code, 1) << shown;
        EXPECT_EQ(full.err, c.err + "error: writing standard output: No space left on device\n") << shown;

        const auto closed = test::run_against_process(server, c.args, {.close_stdout = true});
        EXPECT_EQ(closed.code, 1) << shown;
        EXPECT_EQ(closed.err, c.err + "error: writing standard output: Bad file descriptor\n") << shown;
    }
}

// `ask` shows its answer while it streams: output that could not be written ends the command with the
// run's common line, and a reader that went away ends it quietly with success.
TEST(EntryProcessTest, AskStopsWhereItsOutputCannotGo) {
    test::FakeServer server;
    server.on("POST", "/agent/feed/input/stream", streamed_answer());
    const auto full = test::run_against_process(server, {"ask", "why"}, {.stdout_append = "/dev/full"});
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "error: writing standard output: No space left on device\n");

    const auto closed = test::run_against_process(server, {"ask", "why"}, {.close_stdout = true});
    EXPECT_EQ(closed.code, 1);
    EXPECT_EQ(closed.err, "error: writing standard output: Bad file descriptor\n");

    const auto gone = test::run_against_process(server, {"ask", "why"}, {.stdout_reader_gone = true});
    EXPECT_EQ(gone.code, 0);
    EXPECT_EQ(gone.err, "");
}

// Every command that reads standard input as its data.
const std::vector<std::vector<std::string>> kStdinReaders = {
    {"memories", "add", "--stdin"},
    {"working-memory", "patch", "--heading", "## Focus Areas", "--stdin"},
    {"skills", "edit", "sk1", "scripts/run.sh", "--stdin", "--yes"},
    {"skills", "edit", "sk1", "SKILL.md", "--stdin", "--yes"},
    {"fs", "write", "/notes/a.md", "--stdin"},
    {"threads", "import", "--stdin"},
    {"threads", "sync", "--from", "devin", "--hook-stdin"},
};

std::string shown_line(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        line += (line.empty() ? "" : " ") + arg;
    }
    return line;
}

// Standard input whose read fails, after some text or at once, is no empty input: the command fails
// with the reason before it sends anything.
TEST(EntryTest, InputThatCannotBeReadFailsBeforeAnyRequest) {
    const std::vector<std::pair<int, std::string>> failures = {
        {EBADF, "error: reading stdin: Bad file descriptor\n"},
        {EISDIR, "error: reading stdin: Is a directory\n"},
        {EIO, "error: reading stdin: Input/output error\n"},
    };
    for (const auto& args : kStdinReaders) {
        for (const auto& [error, err] : failures) {
            for (const std::string text : {"", "# Notes\nsome text\n"}) {
                test::FakeServer server;
                test::LineOptions options;
                options.env = {{"TOLV_API_URL", server.base_url()}};
                options.transport = server.transport();
                options.stdin_text = text;
                options.stdin_error = error;
                const auto run = run_line(args, options);
                const std::string shown = shown_line(args) + " / " + std::to_string(error) + " / " + text;
                EXPECT_EQ(run.code, 1) << shown;
                EXPECT_EQ(run.out, "") << shown;
                EXPECT_EQ(run.err, err) << shown;
                EXPECT_TRUE(server.requests().empty()) << shown;
            }
        }
    }
}

// The built program: standard input closed at start (its stand-in cannot be read) or a folder. The
// commands share the one reader, which the table above holds each of them to.
TEST(EntryProcessTest, InputThatCannotBeReadFailsBeforeAnyRequest) {
    const std::string folder = test::make_temp_dir();
    for (const auto& args : {kStdinReaders[0], kStdinReaders[1], kStdinReaders[2]}) {
        test::FakeServer server;
        const auto closed = test::run_against_process(server, args, {.descriptors = {{0, ""}}});
        EXPECT_EQ(closed.code, 1) << shown_line(args);
        EXPECT_EQ(closed.out, "") << shown_line(args);
        EXPECT_EQ(closed.err, "error: reading stdin: Bad file descriptor\n") << shown_line(args);

        const auto in_folder = test::run_against_process(server, args, {.stdin_file = folder});
        EXPECT_EQ(in_folder.code, 1) << shown_line(args);
        EXPECT_EQ(in_folder.out, "") << shown_line(args);
        EXPECT_EQ(in_folder.err, "error: reading stdin: Is a directory\n") << shown_line(args);
        EXPECT_TRUE(server.requests().empty()) << shown_line(args);
    }
}

// Standard input that a parent left non-blocking, on a pipe whose writer starts late and writes more
// than the pipe holds at once: every empty read is waited out, and the whole text is read.
TEST(EntryProcessTest, InputLeftNonBlockingIsWaitedForAndReadWhole) {
    std::string lines;
    for (int number = 0; lines.size() < 300'000; ++number) {
        lines += "line " + std::to_string(number) + "\n";
    }
    const test::RunOptions late{
        .stdin_text = lines, .stdin_nonblocking = true, .stdin_delay = std::chrono::milliseconds(200)};

    test::FakeServer server;
    server.on("POST", "/memories", test::FakeReply::json(201, {{"memory", {{"id", "m1"}}}}));
    const auto added = test::run_against_process(server, kStdinReaders[0], late);
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(added.out, "Created: m1\n");
    EXPECT_EQ(added.code, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(server.requests()[0].body).at("content"), lines.substr(0, lines.size() - 1));

    // The hook's payload is JSON: a piece of it would not parse. Its session is blank, so nothing is
    // synced and no server is asked.
    test::RunOptions payload = late;
    payload.stdin_text = R"({"pad":")" + std::string(300'000, 'x') + R"(","session_id":" "})";
    test::FakeServer quiet;
    const auto hooked = test::run_against_process(quiet, kStdinReaders[6], payload);
    EXPECT_EQ(hooked.err, "error: Devin hook payload is missing session_id\n");
    EXPECT_EQ(hooked.code, 1);
    EXPECT_TRUE(quiet.requests().empty());
}

}  // namespace
}  // namespace tolv
