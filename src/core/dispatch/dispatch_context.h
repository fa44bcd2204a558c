// What the dispatcher hands along while it routes one command: the run's streams and environment,
// the --json flag, the --api-url override and, on the client road, the run's one `ApiClient`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/config/connection_settings.h"

namespace tolv {

class Env;
struct Streams;

class DispatchContext {
public:
    DispatchContext(Streams& io, const Env& env, bool json, std::optional<std::string> api_override,
                    std::vector<std::string> command_path);

    Streams& io;
    const Env& env;
    const bool json;
    const std::optional<std::string> api_override;  // the global --api-url, as typed
    const std::vector<std::string> command_path;    // "memories", "search"

    // Resolves the base URL and the key and builds the run's client; a failure is the command's
    // error. Called once, before the handler: by the dispatcher on the client road, and by the
    // `config` route for the verbs that talk to the server.
    void build_client();
    const ApiClient& client() const;
    ApiUrlSource url_source() const { return m_url_source; }

    // Ends the run with a usage line of the dispatcher's own (exit code 1).
    [[noreturn]] void usage_exit(std::string_view line) const;
    // The error of a command whose handler is not built yet.
    [[noreturn]] void not_built() const;

private:
    std::optional<ApiClient> m_client;
    ApiUrlSource m_url_source = ApiUrlSource::Default;
};

}  // namespace tolv
