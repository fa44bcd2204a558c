// `ontology apply --file`: an ontology patch kept in a JSON file, bare or as {"ontology": ...}, sent
// unchanged to the global or a Space's ontology.
#include <nlohmann/json.hpp>

#include "commands/ontology/ontology.h"
#include "commands/ontology/ontology_files.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/text_out.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

struct OntologyPatch {
    Json patch;
    // True when the file held the patch itself, without the "ontology" wrapper; it only changes
    // the line that tells the user how the file was read.
    bool bare = false;
};

OntologyPatch read_ontology_patch(const Json& value) {
    if (!value.is_object()) {
        throw Error("the file must contain a JSON object: either an ontology patch or {\"ontology\": ...}");
    }
    // The presence of the key decides the form: {"ontology": {}} is an envelope with an empty
    // patch, and {"ontology": []} is an error rather than a bare patch.
    const Json* wrapped = json_member(value, "ontology");
    if (wrapped == nullptr) {
        return {value, true};
    }
    if (!wrapped->is_object()) {
        throw Error("the \"ontology\" key must hold an object (the ontology patch)");
    }
    return {*wrapped, false};
}

// Reading and parsing have separate contexts, so an error tells whether the file could not be read
// or did not hold valid JSON. The read is bounded by kWholeInputCap.
Json read_patch_file(const std::string& file, Context& context) {
    const std::string bytes =
        with_context([&] { return context::reading_file(file); },
                     [&] { return context.fs().read_all(file, kWholeInputCap); });
    return with_context([&] { return context::parsing_file_as_json(file); },
                        [&] { return parse_outside_json(bytes); });
}

std::size_t array_length(const Json& value, std::string_view key) {
    return json_optional_array(value, key).size();
}

}  // namespace

void print_ontology_applied(TextOut& out, const Json& reply) {
    static const Json no_document = Json::object();
    // A reply without "effective" is no error: the empty object stands in, and the revision prints
    // as 0.
    const Json* effective = json_member(reply, "effective");
    const Json& document = effective != nullptr ? *effective : no_document;
    out << "Applied: revision " << json_member_i64(document, "revision").value_or(0) << ", "
        << array_length(document, "objectTypes") << " object types, " << array_length(document, "linkTypes")
        << " link types.\n";
}

void ontology_apply(const cli::OntologyApplyArgs& args, Context& context) {
    // Checked before the file is opened, so a missing space id stops the command with nothing read
    // or sent.
    if (args.scope == "space" && !args.space_id) {
        throw Error("--scope space needs --space-id <id>");
    }
    OntologyPatch patch = read_ontology_patch(read_patch_file(args.file, context));
    Json body = Json::object();
    body["scope"] = args.scope;
    // Only the JSON member is moved out; `patch.bare` stays valid for the text output below.
    body["ontology"] = std::move(patch.patch);
    // The id is sent whenever it was given, with the global scope too.
    if (args.space_id) {
        body["spaceId"] = space_id_new(*args.space_id).str();
    }
    const Json reply = context.client().put_json(kOntologySettingsPath, body, timeouts::kWorkSeconds, ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (patch.bare) {
                         out << "Read " << args.file << " as a bare ontology patch.\n";
                     } else {
                         out << "Read " << args.file << " as an {\"ontology\": ...} envelope.\n";
                     }
                     print_ontology_applied(out, reply);
                 });
}

}  // namespace tolv
