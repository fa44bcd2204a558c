// `export`: has the server write a backup of the whole store to a folder or a .zip file.
#include <nlohmann/json.hpp>

#include "commands/export/store_transfer.h"
#include "core/api/api_client.h"
#include "core/config/server_local_path.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {

void export_data(const cli::ExportArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string path = resolve_server_local_path(args.path, client.base_url(), context.env());
    Json body = Json::object();
    body["export_path"] = path;
    body["compress"] = !args.no_zip;
    body["overwrite"] = args.overwrite;
    cli::add_included_parts(body, args);
    // Nothing of the reply is needed: the path sent stands in for one it lacks, so a 204 or a blank
    // reply (null) is an export done.
    const Json reply = client.post_json("/data/export", body, timeouts::kBulkSeconds);
    if (context.json()) {
        context.print_json(reply);
        return;
    }
    // The path the server reports having written, even an empty one, wins over the one we sent.
    const auto written = json_member_text(reply, "export_path");
    context.out() << "Exported: " << (written ? std::string(*written) : path) << '\n';
    if (const Json* counts = json_member(reply, "counts");
        counts != nullptr && counts->is_object() && !counts->empty()) {
        context.print_json(*counts);
    }
}

}  // namespace tolv
