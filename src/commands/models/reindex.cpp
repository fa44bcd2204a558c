// `models reindex`: has the server rebuild its search index, which it either finishes within the
// request or starts in the background.
#include <nlohmann/json.hpp>

#include "commands/models/maintenance.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/ascii_case.h"

namespace tolv {
namespace {

// Only a boolean true counts. A missing "success" or the text "true" makes the job a failure, and
// no second member is tried, unlike in install_succeeded.
bool reindex_succeeded(const Json& reply) {
    const Json* success = json_member(reply, "success");
    return success != nullptr && success->is_boolean() && success->get<bool>();
}

// The count of records indexed: "indexed_count" when present (even null), else "count".
const Json* indexed_count(const Json& reply) {
    if (const Json* count = json_member(reply, "indexed_count")) {
        // A null "indexed_count" hides "count" on purpose of presence alone, and models_reindex
        // then leaves out the "Indexed" line.
        return count;
    }
    return json_member(reply, "count");
}

}  // namespace

bool reindex_started(const Json& reply) {
    const auto message = json_member_text(reply, "message");
    if (!message) {
        return false;
    }
    return ascii_lower(*message).find("started") != std::string::npos;
}

void models_reindex(const cli::ModelsReindex&, Context& context) {
    // Plain text must stay out of the JSON output; the flush shows it before the request, which
    // may take long.
    if (!context.json()) {
        context.out() << "\nRebuilding search index...\n"
                      << "  This reindexes all memories, threads, and entities.\n\n";
        context.out().flush();
    }
    const Json reply = context.client().post_json("/search-index/reindex", Json::object(), timeouts::kBulkSeconds);
    // Success is settled before the wording: a reply whose message says "started" but whose
    // "success" is not true has already ended as a failure.
    if (report_job_json_or_failure(reply, reindex_succeeded(reply), "Reindex Failed", context)) {
        return;
    }
    TextOut& out = context.out();
    if (reindex_started(reply)) {
        out << "ok Search index rebuild started\n"
            << "  This runs in the background.\n"
            << "  Progress: GET /search-index/reindex/status\n";
        const auto message = json_member_text(reply, "message");
        if (message && !message->empty()) {
            out << "  " << *message << '\n';
        }
        return;
    }
    out << "ok Search index rebuilt successfully\n";
    const Json* count = indexed_count(reply);
    if (count != nullptr && !count->is_null()) {
        // The value is printed as JSON, so 42 gives "Indexed: 42 records" and a text would keep
        // its quotes. The replace handler keeps invalid UTF-8 in such a text from throwing.
        out << "  Indexed: " << count->dump(-1, ' ', false, Json::error_handler_t::replace) << " records\n";
    }
}

}  // namespace tolv
