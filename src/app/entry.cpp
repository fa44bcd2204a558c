#include "app/entry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <nlohmann/json.hpp>

#include "app/update_notice.h"
#include "cli/grammar/reading.h"
#include "cli/root.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/memory_reserve.h"
#include "core/output/json_output.h"
#include "core/output/style.h"
#include "core/output/terminal_text.h"
#include "core/output/text_out.h"
#include "core/output/unicode_text.h"
#include "core/signal_give_back.h"
#include "core/streams.h"

namespace tolv {

bool args_request_json(const std::vector<std::string>& raw_args) {
    for (const auto& arg : raw_args) {
        if (!is_valid_utf8(arg)) {
            continue;
        }
        if (arg == "--json" || arg == "-j") {
            return true;
        }
    }
    return false;
}

std::string cli_error_hint(cli::ErrorKind kind, const std::string* invalid_arg) {
    if (invalid_arg == nullptr) {
        return "Run the command with --help to see the exact flags.";
    }
    if (kind == cli::ErrorKind::ArgumentConflict) {
        return "Remove the conflicting argument " + *invalid_arg + ", or run the command with --help.";
    }
    if (kind == cli::ErrorKind::MissingRequiredArgument) {
        return "Add the required argument " + *invalid_arg + ", or run the command with --help.";
    }
    return "'" + *invalid_arg + "' isn't valid in this command. Run the same command with --help to see the exact flags.";
}

namespace {

std::string first_message_line(const std::string& message) {
    const auto end = message.find('\n');
    if (end == std::string::npos && message.empty()) {
        return "invalid arguments";
    }
    std::string line = message.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const auto first = line.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = line.find_last_not_of(" \t\r\n\f\v");
    return line.substr(first, last - first + 1);
}

}  // namespace

int report_cli_parse_error(const cli::ParseError& error, const std::vector<std::string>& raw_args, Streams& io) {
    TextOut out(io.out, io.out_color, io.out_width);
    if (error.is_help_or_version()) {
        out << error.message;
        return 0;
    }
    const std::string* invalid_arg = error.invalid_args.empty() ? nullptr : &error.invalid_args.front();
    const std::string hint = cli_error_hint(error.kind, invalid_arg);
    if (args_request_json(raw_args)) {
        Json object = Json::object();
        object["error"] = "bad_arguments";
        object["message"] = first_message_line(error.message);
        object["invalid_arg"] = invalid_arg != nullptr ? Json(*invalid_arg) : Json(nullptr);
        object["hint"] = hint;
        print_json(io, object);
        return 2;
    }
    // The message and the hint quote what was typed: printed through the neutraliser like any line.
    TextOut err(io.err, io.err_color, 0);
    err << error.message;
    err << styled("hint:", style_fg(BasicColor::Cyan, Bold)) << ' ' << hint << '\n';
    return 2;
}

namespace {

void print_error_line(Streams& io, std::string_view message) {
    TextOut err(io.err, io.err_color, 0);
    err << styled("error:", style_fg(BasicColor::Red, Bold)) << ' ' << message << '\n';
}

// The end of every run, `code` its exit code so far: standard output is flushed, and what it could not
// take makes a run that would have succeeded fail. A reader that went away (EPIPE) wants no more and is
// no failure; a run that failed already keeps its own report and code.
int end_run(Streams& io, int code) {
    io.out.flush();
    if (code == 0) {
        if (const int failure = output_failure(io.out); failure != 0 && failure != EPIPE) {
            print_error_line(io, "writing standard output: " + std::string(std::strerror(failure)));
            code = 1;
        }
    }
    io.err.flush();
    return code;
}

bool has_control_character(std::string_view token) {
    return sanitize_token_for_terminal(token) != token;
}

// The error as the terminal shows it. The parser quotes what was typed (an argument, a value, a
// subcommand word) inside its message; the stream neutralises every control character but the line
// feed and the tab, which a token must not bring into a one-line report either. So the command line
// is matched once more with each token's control characters replaced, and that rendering is shown
// when it is the same error. The JSON form keeps the tokens as typed.
cli::ParseError error_as_shown(cli::Families families, const std::vector<std::string>& argv,
                               const cli::ParseError& error) {
    if (args_request_json(argv) || argv.size() < 2 ||
        std::none_of(argv.begin() + 1, argv.end(),
                     [](const std::string& token) { return has_control_character(token); })) {
        return error;
    }
    std::vector<std::string> shown = argv;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        shown[i] = sanitize_token_for_terminal(shown[i]);
    }
    auto again = cli::parse_command_line(families, shown);
    auto* shown_error = std::get_if<cli::ParseError>(&again);
    if (shown_error == nullptr || shown_error->kind != error.kind ||
        shown_error->invalid_args.size() != error.invalid_args.size()) {
        return error;
    }
    return std::move(*shown_error);
}

// A reader's message is one line of its own words and at most one typed word.
cli::ReadError read_error_as_shown(const std::vector<std::string>& argv, const cli::ReadError& error) {
    if (args_request_json(argv)) {
        return error;
    }
    return cli::ReadError{error.kind, sanitize_token_for_terminal(error.message)};
}

}  // namespace

int run_command_line(cli::Families families, const std::vector<std::string>& argv, const RunParts& given) {
    RunParts parts = given;
    if (!parts.invoked_as && !argv.empty()) {
        parts.invoked_as = argv.front();
    }
    Streams& io = *parts.io;
    auto parsed = cli::parse_command_line(families, argv);
    if (auto* error = std::get_if<cli::ParseError>(&parsed)) {
        return end_run(io, report_cli_parse_error(error_as_shown(families, argv, *error), argv, io));
    }
    cli::CommandLine& line = std::get<cli::CommandLine>(parsed);
    const bool is_status = line.family->name == "status";
    // The context outlives the command: the update notice runs on it after a successful run.
    std::optional<Context> context;
    try {
        context.emplace(parts, line.json, RunSettings(*parts.env, line.api), line.command_path);
        // On the client road the client is built before the family runs, also for commands that then
        // send nothing, so a bad connection setting fails every such command alike.
        if (line.family->road == cli::Road::Client) {
            context->client();
        }
        line.family->run(line.matches, *context);
    } catch (const cli::ReadError& error) {
        return end_run(io, report_cli_parse_error(
                               cli::render_read_error(families, argv, read_error_as_shown(argv, error)), argv, io));
    } catch (const Exit& exit) {
        return end_run(io, exit.code);
    } catch (const Error& error) {
        io.out.flush();
        // The chain may hold the server's own words (a refused request's detail).
        print_error_line(io, error.chain());
        io.err.flush();
        return 1;
    } catch (const std::bad_alloc&) {
        io.out.flush();
        print_error_line(io, "out of memory");
        io.err.flush();
        return 1;
    } catch (const std::exception& error) {
        // A library's own exception (out of memory, a JSON type error) is still the command's error:
        // one line and exit code 1, never an abort.
        io.out.flush();
        print_error_line(io, error.what());
        io.err.flush();
        return 1;
    }
    if (const int code = end_run(io, 0); code != 0) {
        return code;
    }
    // A reader that went away does not stop the notice on stderr.
    io.out.clear();
    maybe_print_update_notice(*context, is_status);
    io.err.flush();
    return 0;
}

int run_main(int argc, char** argv, cli::Families families) {
    // First: what the caller handed over is known before anything of the run's own opens a descriptor.
    take_handed_over_descriptors();
    set_aside_memory_reserve();
    // Writing to a closed pipe must not kill the process; the final flush ignores EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor may a write past the limit on file size (`ulimit -f`): it fails with EFBIG, and the writer
    // reports it and takes back its temporary file, where the signal would end the run half-written.
    std::signal(SIGXFSZ, SIG_IGN);
    // An interrupt gives back the run's leases and temporary files before it ends the run.
    install_signal_give_back();
    // The standard streams stay on C stdio's buffers: unsyncing them would build eight stream buffers
    // (the wide ones too) on every start, and hooks start this program on every turn.
    try {
        ProcessEnv env;
        Streams io = process_streams(env);
        SystemClock clock;
        DiskFileSystem fs(process_is_running, [&env](int fd) { return env.descriptor_handed_over(fd); }, &io.out);
        RunParts parts{&io, &env, &clock, &fs, nullptr, std::nullopt, nullptr, std::nullopt};
        return run_command_line(families, std::vector<std::string>(argv, argv + argc), parts);
    } catch (const std::bad_alloc&) {
        // Memory ran out where the run's own report could not be made (before the command ran, or while
        // the error line was written): the line without its colour, written as it is.
        std::fflush(stdout);
        static constexpr char kLine[] = "error: out of memory\n";
        write_all_to_fd(STDERR_FILENO, std::string_view(kLine, sizeof kLine - 1));
        return 1;
    }
}

}  // namespace tolv
