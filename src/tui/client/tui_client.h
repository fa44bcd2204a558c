// The terminal interface's own client of the memory server. It sends the Space and key headers of
// the command-line client but no client name, bounds every request by one 30-second timeout, and
// turns every failure into one `Error` whose message the interface shows on its status line (no
// context is added: the status line has room for the cause alone).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/api_error.h"
#include "core/http/form_encoding.h"
#include "core/http/http_transport.h"
#include "core/output/json_output.h"
#include "tui/client/replies.h"

namespace tolv::tui {

// The settings of one run (see load_tui_config).
struct TuiConfig {
    std::string base_url;                   // without trailing "/"
    std::optional<std::string> api_key;     // trimmed, never blank
    std::optional<std::string> space_id;    // the exact Space ID; may be the empty ID
    std::optional<std::string> space_name;  // a name or alias still to be looked up

    bool operator==(const TuiConfig&) const = default;
};

// A list and the total the server counted (0 when it gave none).
template <class Row>
struct RowPage {
    std::vector<Row> rows;
    std::uint32_t total = 0;
};

class TuiClient {
public:
    // The transport is the run's (tests hand in the fake server's).
    TuiClient(TuiConfig config, std::shared_ptr<http::HttpTransport> transport);

    const std::string& base_url() const { return m_config.base_url; }
    const std::optional<std::string>& api_key() const { return m_config.api_key; }
    const std::optional<std::string>& space_id() const { return m_config.space_id; }
    const std::optional<std::string>& space_name() const { return m_config.space_name; }
    // The default headers in the order they are sent.
    const http::HeaderList& headers() const { return m_headers; }
    bool use_proxy() const { return m_use_proxy; }

    // The base URL followed directly by the path.
    std::string endpoint_url(std::string_view path) const;
    // A request with the default headers and the timeout; the pairs are form-encoded in order.
    http::HttpRequest prepare(std::string_view method, std::string_view path, const http::QueryPairs& pairs = {}) const;
    // The same with a JSON body.
    http::HttpRequest prepare_json(std::string_view method, std::string_view path, const Json& body) const;

    // Sends and checks the reply: a status outside 2xx is `status_error`, a blank 2xx body JSON null.
    // Unless `read` (api_error.h) is `Any`, a 2xx reply that is no JSON object, a blank one included,
    // fails with `no_result_text`: nothing is shown as saved or loaded on what the server did not say.
    Json send_json(const http::HttpRequest& request, ReplyRead read = ReplyRead::Any) const;
    void send_discard(const http::HttpRequest& request) const;

    // GET /memories?limit=&offset=[&space_id=].
    RowPage<MemoryRow> list_memories(std::uint32_t limit, std::uint32_t offset) const;
    // GET of the path with exactly the pairs given (no space_id added).
    Json fetch_json(std::string_view path, const http::QueryPairs& pairs, ReplyRead read = ReplyRead::Any) const;

    // The requests of the event loop. Ids are placed in paths as single encoded segments; a blank id
    // is refused ("No memory ID provided", "No thread ID provided") before any request. The memory the
    // editor opens must be a JSON object: the editor never opens on an empty memory that a save would
    // carry back. The writes (create, update, the access settings) need nothing of their replies: an
    // honest server may answer them 204, and a blank reply reads as null.
    void check_health() const;
    std::string get_thread(std::string_view id) const;
    // Fails unless the reply holds the memory's content as a string and names no other memory
    // (`read_fetched_memory`).
    MemoryRow get_memory(std::string_view id) const;
    RowPage<MemoryRow> search_memories(std::string_view query, std::uint32_t limit) const;
    RowPage<ThreadRow> search_threads(std::string_view query, std::uint32_t limit) const;
    GraphSnapshot search_graph(std::string_view query, std::uint32_t limit) const;
    void delete_memory(std::string_view id) const;
    MemoryRow create_memory(std::string_view title, std::string_view content) const;
    // GET /settings/cli-access; fails unless the reply holds one of the settings at least, the others
    // unknown (`read_held_access_settings`).
    AccessSettings get_cli_access() const;
    // POST /settings/cli-access: the settings the server then holds, as far as this run can tell:
    // those the reply gives back, else those sent in `changes`, else `shown`.
    AccessSettings update_cli_access(const Json& changes, AccessSettings shown = {}) const;

    // PATCH /memories/{id} with the title, the content and the run's Space.
    void update_memory(std::string_view id, std::string_view title, std::string_view content) const;

    // `pairs` with space_id=<ID> appended when the run has a Space.
    http::QueryPairs with_space(http::QueryPairs pairs) const;

private:
    http::HttpReply send(const http::HttpRequest& request) const;

    TuiConfig m_config;
    std::shared_ptr<http::HttpTransport> m_transport;
    http::HeaderList m_headers;
    bool m_use_proxy = true;
};

// The client of a run's settings, over `transport`.
TuiClient build_tui_client(TuiConfig config, std::shared_ptr<http::HttpTransport> transport);

// The message of a reply whose status is outside 2xx: the two exact-Space upgrade texts, else
// "backend returned HTTP {status}: {detail}" (without ": {detail}" when the detail is blank).
std::string status_error(int status, std::string_view body);

// Whether a header may carry the value: no control byte but tab.
bool is_valid_header_value(std::string_view value);

}  // namespace tolv::tui
