/*
 * Turns one command line into an exit code. run_main parses the arguments and hands a good parse
 * to run_command; a failed one goes to report_cli_parse_error, which answers in JSON or plain
 * text. Help, version and a finished command give 0, a thrown error 1, bad arguments 2, and an
 * Exit its own code. Every path flushes both streams before returning, and an error line is
 * written only after stdout was flushed, so it follows the command's output.
 */
#include "core/entry.h"

#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/grammar/root.h"
#include "core/dispatch/run_command.h"
#include "core/env.h"
#include "core/error.h"
#include "core/output/json_output.h"
#include "core/output/unicode_text.h"
#include "core/output/style.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"
#include "core/update_notice.h"

namespace tolv {

// Scans the raw words because after a failed parse there is no parsed flag to ask. Only whole
// words match: "--json=true" or a bundled "-xj" does not count, while "--json" given as another
// option's value does.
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

// The first line, trimmed, for a JSON field: "error: bad flag \r\nUsage" gives "error: bad flag".
// Only an entirely empty message gets the stock text; a blank first line gives "".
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
    if (error.is_help_or_version()) {
        io.out << error.message;
        return 0;
    }
    // Points into `error`, so it holds only as long as that does; null means the parser named no
    // argument.
    const std::string* invalid_arg = error.invalid_args.empty() ? nullptr : &error.invalid_args.front();
    const std::string hint = cli_error_hint(error.kind, invalid_arg);
    if (args_request_json(raw_args)) {
        Json object = Json::object();
        object["error"] = "bad_arguments";
        object["message"] = first_message_line(error.message);
        // An explicit null keeps the key present, so a reader of the JSON finds the same four keys
        // each time.
        object["invalid_arg"] = invalid_arg != nullptr ? Json(*invalid_arg) : Json(nullptr);
        object["hint"] = hint;
        print_json(io, object);
        return 2;
    }
    io.err << error.message;
    io.err << paint_stderr(io, "hint:", style_fg(BasicColor::Cyan, Bold)) << ' ' << hint << '\n';
    return 2;
}

int run_main(int argc, char** argv) {
    // Writing to a closed pipe must not kill the process; the final flush ignores EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Has to come before any input or output, since a later call has an implementation-defined
    // effect.
    std::ios::sync_with_stdio(false);
    ProcessEnv env;
    Streams io = process_streams(env);

    std::vector<std::string> raw_args(argv, argv + argc);
    auto parsed = cli::cli_try_parse(raw_args);
    if (auto* error = std::get_if<cli::ParseError>(&parsed)) {
        const int code = report_cli_parse_error(*error, raw_args, io);
        io.out.flush();
        io.err.flush();
        return code;
    }
    cli::Cli& cli = std::get<cli::Cli>(parsed);
    // Both are read now because the parsed command is moved into run_command, and the update
    // notice needs them afterwards.
    const bool json = cli.json;
    const bool is_status = std::holds_alternative<cli::Status>(cli.command);
    // Error derives from std::exception, so its handler must come first or its context chain would
    // be handled by the general one. Exit derives from neither and needs its own.
    try {
        run_command(std::move(cli), io, env);
    } catch (const Exit& exit) {
        io.out.flush();
        io.err.flush();
        return exit.code;
    } catch (const Error& error) {
        io.out.flush();
        // The chain may hold the server's own words (a refused request's detail): printed through the
        // one choke point that neutralises control characters.
        io.err << paint_stderr(io, "error:", style_fg(BasicColor::Red, Bold)) << ' ' << sanitize_for_terminal(error.chain())
               << '\n';
        io.err.flush();
        return 1;
    } catch (const std::exception& error) {
        // A library's own exception (out of memory, a JSON type error) is still the command's error:
        // one line and exit code 1, never an abort.
        io.out.flush();
        io.err << paint_stderr(io, "error:", style_fg(BasicColor::Red, Bold)) << ' ' << sanitize_for_terminal(error.what())
               << '\n';
        io.err.flush();
        return 1;
    }
    io.out.flush();
    std::cout.clear();
    // Reached only when the command returned normally: each handler above returns first.
    maybe_print_update_notice(io, env, json, is_status);
    io.err.flush();
    return 0;
}

}  // namespace tolv
