/*
 * Holds what one command needs while it is routed, with the client built in a step of its own.
 * build_client must succeed before client() is called, which throws rather than building one on
 * demand; until then the URL source is only its default.
 */
#include "core/dispatch/dispatch_context.h"

#include <ostream>

#include "core/error.h"
#include "core/streams.h"

namespace tolv {

DispatchContext::DispatchContext(Streams& io_, const Env& env_, bool json_, std::optional<std::string> api_override_,
                                 std::vector<std::string> command_path_)
    : io(io_), env(env_), json(json_), api_override(std::move(api_override_)), command_path(std::move(command_path_)) {}

void DispatchContext::build_client() {
    const ResolvedApiUrl url = resolve_api_url(api_override, env);
    m_url_source = url.source;
    // A second call would replace the client in place and break references already handed out.
    m_client.emplace(build_api_client(url.url, resolve_api_key(env), env));
}

const ApiClient& DispatchContext::client() const {
    if (!m_client) {
        throw Error("internal error: the command has no client");
    }
    return *m_client;
}

void DispatchContext::usage_exit(std::string_view line) const {
    io.err << line << '\n';
    throw Exit{1};
}

void DispatchContext::not_built() const {
    std::string path = "tolv";
    for (const auto& name : command_path) {
        path += " " + name;
    }
    throw Error(path + " is not available in this build yet");
}

}  // namespace tolv
