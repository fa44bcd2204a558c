// `wiki export [OUTPUT_DIR]`: the wiki's ZIP, downloaded whole, then saved in one step under the name
// the server offers, as long as that name keeps the file inside the folder, as a new file or over a
// regular file of that name.
#include <nlohmann/json.hpp>

#include "commands/wiki/wiki.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/http/timeouts.h"

namespace tolv {
namespace {

// A fresh export is readable like any document the user saves; a replaced one keeps its own bits.
constexpr unsigned kNewExportMode = 0644;

std::string joined(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir.back() == '/') {
        return dir + std::string(name);
    }
    return dir + "/" + std::string(name);
}

}  // namespace

void wiki_export(const cli::WikiExportArgs& args, Context& context) {
    const BytesReply reply = context.client().get_bytes("/library/wiki-export", {}, timeouts::kJobSeconds);
    const std::string name = wiki_export_file_name(reply.content_disposition);
    FileSystem& fs = context.fs();
    const std::string dir = args.output_dir ? expand_home_prefix(context.env(), *args.output_dir) : fs.current_dir();
    fs.make_dirs(dir, 0777);
    const std::string path = joined(dir, name);
    // The server chose the name: what the folder holds under it is written only when it is a regular
    // file, never through a link (the folder itself the user chose, links and all).
    fs.write_offered_file(dir, name, reply.bytes, kNewExportMode);
    const std::string shown = http::decode_utf8_lossy(path);
    context.emit(
        [&] {
            Json saved = Json::object();
            saved["saved_to"] = shown;
            saved["size_bytes"] = reply.bytes.size();
            return saved;
        },
        [&](TextOut& out) {
            out << "Saved " << reply.bytes.size() << " bytes to " << shown << '\n'
                << "Open the folder in Obsidian, Logseq, or any markdown reader; wikilinks resolve in all of "
                   "them.\n";
        });
}

}  // namespace tolv
