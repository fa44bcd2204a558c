/*
 * Ties the parts of one run together for the command handlers: output streams, settings, the
 * server client and child processes. The client and the default process runner are built on first
 * use and then kept, so a command that needs neither never pays for them. Parts given by the
 * caller are used in place of the real ones. Refusals end the run by throwing, either Exit once
 * the report is printed or Error when the text is still to be shown.
 */
#include "core/context.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

#include "core/api/api_client.h"
#include "core/json/json_document.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/http/curl_transport.h"
#include "core/http/proxy_settings.h"
#include "core/output/unicode_text.h"
#include "core/process/child_process.h"
#include "core/env.h"
#include "core/streams.h"

namespace tolv {

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

// Steady time does not jump when the system's date is changed, so intervals are measured with it
// and not with now().
std::chrono::steady_clock::time_point SystemClock::steady_now() const {
    return std::chrono::steady_clock::now();
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

namespace {

void print_warning(TextOut& err, const std::string& message) {
    err << "Warning: " << message << '\n';
}

// The settings, whose reading tells its warnings on the run's standard error.
std::shared_ptr<const RunSettings> warning_on(RunSettings settings, Streams* io) {
    // The callback holds the streams and not the Context's `m_err`, which is not yet constructed
    // when `m_settings` is initialised. The streams must outlive every holder of these settings.
    settings.set_warn([io](const std::string& message) {
        TextOut err(io->err, io->err_color, 0);
        print_warning(err, message);
    });
    return std::make_shared<const RunSettings>(std::move(settings));
}

}  // namespace

// `parts.io` is dereferenced here, so it must be set. The parts are copied, but what their raw
// pointers refer to stays owned by the caller and must outlive the Context.
Context::Context(const RunParts& parts, bool json, RunSettings settings, std::vector<std::string> command_path)
    : m_parts(parts),
      m_json(json),
      m_settings(warning_on(std::move(settings), parts.io)),
      m_command_path(std::move(command_path)),
      m_out(parts.io->out, parts.io->out_color, parts.io->out_width),
      m_err(parts.io->err, parts.io->err_color, 0) {}

Context::Context(const RunParts& parts, bool json, std::optional<std::string> api_override,
                 std::vector<std::string> command_path)
    : Context(parts, json, RunSettings(*parts.env, std::move(api_override)), std::move(command_path)) {}

// Defined here because the header only forward-declares ApiClient and ProcessRunner, and
// unique_ptr needs the complete types to delete them.
Context::~Context() = default;

// The returned function captures `this`, so it must not be called after the Context is gone.
std::function<void(const std::string& message)> Context::warnings() {
    return [this](const std::string& message) { print_warning(m_err, message); };
}

std::istream& Context::in() {
    return m_parts.io->in;
}

// If resolving the URL or the key throws, `m_client` stays empty and the next call tries again.
const ApiClient& Context::client() {
    if (!m_client) {
        const ResolvedApiUrl url = m_settings->api_url();
        m_url_source = url.source;
        m_client = std::make_unique<ApiClient>(make_client(url.url, m_settings->api_key()));
    }
    return *m_client;
}

ApiClient Context::make_client(std::string base_url, std::string api_key) {
    ApiClient client = build_api_client(std::move(base_url), std::move(api_key), m_settings, m_parts.transport);
    if (m_parts.reply_budget_slack) {
        client.set_reply_budget(JsonBudget{*m_parts.reply_budget_slack});
    }
    return client;
}

// A runner from the parts is borrowed; the system one is owned here and reused by later calls.
ProcessRunner& Context::runner() {
    if (m_parts.runner != nullptr) {
        return *m_parts.runner;
    }
    if (!m_own_runner) {
        m_own_runner = std::make_unique<SystemProcessRunner>();
    }
    return *m_own_runner;
}

ApiUrlSource Context::url_source() {
    // Called for its side effect: `m_url_source` holds only its default until the client is built.
    // A failure to build it surfaces here too.
    client();
    return m_url_source;
}

// Without a given transport each call makes a new one, so a caller with several requests should
// keep the pointer.
std::shared_ptr<http::HttpTransport> Context::web_transport() {
    if (m_parts.transport) {
        return m_parts.transport;
    }
    // Its callers fail a reply whose body broke off, reading nothing of it.
    return std::make_shared<http::CurlTransport>(http::proxy_settings_from_env(*m_parts.env), http::kMaxReplyBodyBytes,
                                                 http::kMaxConnectionIdle, http::ShortBody::LetGo);
}

std::optional<std::string> Context::program_path() {
    if (m_parts.program_path) {
        return m_parts.program_path;
    }
    try {
        return current_executable_path();
    } catch (const Error&) {
        // Only an Error from the lookup turns into "none"; other exceptions pass through.
        return std::nullopt;
    }
}

void Context::print_json(const Json& value) {
    // The qualified name picks the free function; a plain print_json would call this member again
    // without end.
    tolv::print_json(*m_parts.io, value);
}

void Context::print_json_view(const JsonView& value) {
    tolv::print_json_view(*m_parts.io, value);
}

std::ostream& Context::json_stream() {
    return m_parts.io->out;
}

void Context::end_json() {
    m_parts.io->out << '\n';
}

void Context::refuse(std::string_view code, std::string_view label, std::string_view message) {
    if (m_json) {
        Json object = Json::object();
        object["error"] = code;
        object["message"] = message;
        print_json(object);
    } else {
        m_err << label << ": " << message << '\n';
    }
    // Exit and not Error, since the refusal has already been printed in either form.
    throw Exit{1};
}

void Context::refuse_with(const Json& object, std::string text) {
    if (m_json) {
        print_json(object);
        throw Exit{1};
    }
    // Nothing is printed yet on this road, so the text travels in the Error.
    throw Error(std::move(text));
}

void Context::refuse_blank_id(std::string_view id, std::string_view message) {
    if (is_blank(id)) {
        refuse("invalid_input", "Invalid Input", message);
    }
}

void Context::usage_exit(std::string_view line) {
    m_err << line << '\n';
    throw Exit{1};
}

}  // namespace tolv
