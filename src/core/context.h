// The one per-run context every handler receives: the streams, the environment, the --json flag, the
// run's connection settings (config.json read at most once), the client for the server (built on first
// use), a clock, the file system and the process table. Each part is an interface
// with an in-memory twin, so a test runs a handler on captured streams, a map environment, a manual
// clock, an in-memory tree, a recorded transport and processes of its choosing.
//
// Output goes through the context: `out()` and `err()` neutralise text in one place, and `emit`
// makes the JSON-or-text fork once:
//
//     ctx.emit([&] { return reply_json(reply); },
//              [&](TextOut& out) { out << "Created: " << reply.id << '\n'; });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/connection_settings.h"
#include "core/leftover_files.h"
#include "core/output/json_output.h"
#include "core/output/json_writer.h"
#include "core/output/text_out.h"

namespace tolv {

class ApiClient;
class Clock;
class Env;
class FileSystem;
class JsonView;
class ProcessRunner;
struct Streams;

namespace http {
class HttpTransport;
}

// What a run is made of. The process fills it with the real parts; tests with the twins.
struct RunParts {
    Streams* io = nullptr;
    const Env* env = nullptr;
    Clock* clock = nullptr;
    FileSystem* fs = nullptr;
    // The transport of the run's client; none: libcurl, loaded on the first request.
    std::shared_ptr<http::HttpTransport> transport;
    // The path of the running program; none: asked of the operating system when first needed.
    std::optional<std::string> program_path;
    // The programs the run starts; none: real child processes.
    ProcessRunner* runner = nullptr;
    // What a reply may hold once read beyond twice its text; none: 64 MiB (json_document.h).
    std::optional<std::size_t> reply_budget_slack;
    // Whether a process runs: the writer of a temporary file a run finds left behind (leftover_files.h).
    ProcessProbe process_running = process_is_running;
    // The program's name as its caller gave it (argv[0]); none: the command line's own first word.
    std::optional<std::string> invoked_as{};
};

class Context {
public:
    // `settings`: the run's connection settings, over the parts' environment; `command_path`: the chosen
    // command names from the top down ("memories", "search"), aliases resolved.
    Context(const RunParts& parts, bool json, RunSettings settings, std::vector<std::string> command_path);
    // The settings made here from the parts' environment and `api_override`, the global --api-url as typed.
    Context(const RunParts& parts, bool json, std::optional<std::string> api_override,
            std::vector<std::string> command_path);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool json() const { return m_json; }
    const Env& env() const { return *m_parts.env; }
    Clock& clock() { return *m_parts.clock; }
    FileSystem& fs() { return *m_parts.fs; }
    const ProcessProbe& process_running() const { return m_parts.process_running; }
    // The raw streams: stdin, and the colour and width decisions.
    Streams& streams() { return *m_parts.io; }
    std::istream& in();
    // Text for people: results on `out`, errors, hints, warnings and progress on `err`.
    TextOut& out() { return m_out; }
    TextOut& err() { return m_err; }
    // What the layers below the handlers have to say without failing (a lock a write could not take):
    // each message a line "Warning: {message}" on `err()`.
    std::function<void(const std::string& message)> warnings();

    // The base URL, key and Space of the run, and config.json, each resolved when first asked for.
    const RunSettings& settings() const { return *m_settings; }
    // The run's client: the first call resolves the base URL and the key and builds it; a failure is
    // the command's error.
    const ApiClient& client();
    // Where the base URL came from (resolved by `client()`).
    ApiUrlSource url_source();
    const std::optional<std::string>& api_override() const { return m_settings->api_url_flag(); }
    // A client of the command's own (commands that resolve the server themselves), over the run's
    // transport like the run's client.
    ApiClient make_client(std::string base_url, std::string api_key);
    // The transport given for the run's server requests; none: the process's HTTP stack.
    const std::shared_ptr<http::HttpTransport>& transport() const { return m_parts.transport; }
    // The door to other programs.
    ProcessRunner& runner();
    // The transport for requests beyond the memory server (the package index, the plugin registry):
    // the run's own when one was given, else libcurl with the environment's proxies, loaded only
    // when the first of them is sent.
    std::shared_ptr<http::HttpTransport> web_transport();
    // The path of the running program, none when it cannot be determined.
    std::optional<std::string> program_path();
    // The program's name as its caller gave it (argv[0]: a path, links kept, or a name found on PATH).
    const std::optional<std::string>& invoked_as() const { return m_parts.invoked_as; }
    const std::vector<std::string>& command_path() const { return m_command_path; }

    // Pretty JSON on stdout: the only way a handler writes JSON.
    void print_json(const Json& value);
    // The same for a value of a held reply, printed from its text.
    void print_json_view(const JsonView& value);
    // A held reply as received with --json, else `as_text(out())` (which reads what it shows of it).
    template <class AsText>
    void emit_reply(const JsonView& reply, AsText&& as_text) {
        if (m_json) {
            print_json_view(reply);
        } else {
            as_text(m_out);
        }
    }
    // A document written as it is produced (json_writer.h): `write(writer)` hands its parts over in
    // order, and a line break follows.
    template <class Write>
    void write_json(Write&& write) {
        {
            JsonWriter writer(json_stream());
            write(writer);
        }
        end_json();
    }
    // The JSON-or-text fork: `as_json()` printed as JSON with --json, else `as_text(out())`.
    template <class AsJson, class AsText>
    void emit(AsJson&& as_json, AsText&& as_text) {
        if (m_json) {
            print_json(as_json());
        } else {
            as_text(m_out);
        }
    }

    // The report of a file written where the user pointed (`FileSystem::write_user_file`, which tells
    // the descriptor it went into when the name was one's): as `emit`, but the text goes on `err()`
    // when the file went onto standard output (descriptor 1), which then carries the file alone.
    template <class AsJson, class AsText>
    void emit_after_file(std::optional<int> written_into, AsJson&& as_json, AsText&& as_text) {
        if (m_json) {
            print_json(as_json());
        } else {
            as_text(written_into == 1 ? m_err : m_out);
        }
    }

    // A refusal the handler reports itself, then exit code 1: with --json the object
    // {"error": code, "message": message} on stdout, else "{label}: {message}" on stderr.
    [[noreturn]] void refuse(std::string_view code, std::string_view label, std::string_view message);
    // An id about to become a path segment: a blank one would name the whole collection, so it is
    // refused as "Invalid Input" with `message` ("No memory ID provided") before any request.
    void refuse_blank_id(std::string_view id, std::string_view message);
    // A refusal whose JSON object is not that pair: with --json `object` on stdout and exit code 1,
    // else the command's error `text` ("error: {text}" on stderr, exit code 1).
    [[noreturn]] void refuse_with(const Json& object, std::string text);
    // A usage line of the dispatcher's own on stderr, then exit code 1.
    [[noreturn]] void usage_exit(std::string_view line);

private:
    std::ostream& json_stream();
    void end_json();

    RunParts m_parts;
    bool m_json;
    // Shared with every client the run makes, so that they read config.json through it.
    std::shared_ptr<const RunSettings> m_settings;
    std::vector<std::string> m_command_path;
    TextOut m_out;
    TextOut m_err;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<ProcessRunner> m_own_runner;
    ApiUrlSource m_url_source = ApiUrlSource::Default;
};

}  // namespace tolv
