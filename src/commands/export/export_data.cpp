// `export`: has the server write a backup of the whole store to a folder or a .zip file.
#include <nlohmann/json.hpp>

#include "commands/export/store_transfer.h"
#include "core/api/api_client.h"
#include "core/config/server_local_path.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {

void add_included_parts(Json& body, const cli::StoreExclusions& exclusions) {
    body["include_memories"] = !exclusions.no_memories;
    body["include_threads"] = !exclusions.no_threads;
    body["include_messages"] = !exclusions.no_messages;
    body["include_entities"] = !exclusions.no_entities;
    body["include_labels"] = !exclusions.no_labels;
    body["include_sources"] = !exclusions.no_sources;
    body["include_communities"] = !exclusions.no_communities;
    body["include_skills"] = !exclusions.no_skills;
    body["include_edges"] = !exclusions.no_edges;
    body["include_working_memory"] = !exclusions.no_working_memory;
    body["include_working_memory_archive"] = !exclusions.no_wm_archive;
    body["include_feed_events"] = !exclusions.no_feed_events;
    body["include_source_files"] = !exclusions.no_source_files;
}

void print_counts(const Json* counts, Context& context) {
    if (counts != nullptr && counts->is_object() && !counts->empty()) {
        context.print_json(*counts);
    }
}

void export_data(const cli::ExportArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string path = resolve_server_local_path(args.path, client.base_url(), context.env());
    Json body = Json::object();
    body["export_path"] = path;
    body["compress"] = !args.no_zip;
    body["overwrite"] = args.overwrite;
    add_included_parts(body, args);
    const Json reply = client.post_json("/data/export", body, timeouts::kBulkSeconds);
    if (context.json()) {
        context.print_json(reply);
        return;
    }
    // The path the server reports having written, even an empty one, wins over the one we sent.
    const auto written = json_member_text(reply, "export_path");
    context.out() << "Exported: " << (written ? std::string(*written) : path) << '\n';
    print_counts(json_member(reply, "counts"), context);
}

}  // namespace tolv
