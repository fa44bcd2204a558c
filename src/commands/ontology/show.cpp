// `ontology` / `ontology show`: the effective ontology of the global scope or of one Space, with how
// many stored entities each declared type covers, as the "Kdiredava Ontology" report.
#include <nlohmann/json.hpp>

#include "commands/ontology/ontology.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/table_cells.h"
#include "core/output/text_out.h"
#include "core/space/space_id.h"

namespace tolv {
namespace {

// Off-vocabulary types beyond this many are neither shown nor counted.
constexpr std::size_t kOffVocabularyShown = 12;

const TextStyle kBold{{}, {}, {}, Bold};
const TextStyle kDim{{}, {}, {}, Dimmed};

// The member when it is an object, else an empty object.
const Json& object_member(const Json& value, std::string_view key) {
    static const Json empty = Json::object();
    const Json* member = json_member(value, key);
    return member != nullptr && member->is_object() ? *member : empty;
}

std::vector<std::string> member_strings(const Json& value, std::string_view key) {
    return collect_json_strings(json_optional_array(value, key));
}

void print_not_configured(TextOut& out, std::int64_t total_entities) {
    out << "No ontology configured. Your graph uses the standard entity types (" << total_entities << " entities).\n"
        << "Draft one from a sentence about your work:\n"
        << "  tolv ontology draft \"antibody discovery lab\"\n";
}

void print_types_table(TextOut& out, const Json& effective, const Json& matched_counts) {
    Table table = new_table(out, {"TYPE", "NAME", "ALIASES", "STATUS", "ENTITIES"});
    for (const Json& type : json_optional_array(effective, "objectTypes")) {
        const std::string key = json_str_or_empty(type, "key");
        const std::string status = std::string(json_member_text(type, "status").value_or("active"));
        table.add_row({
            plain_cell(key),
            plain_cell(json_str_or_empty(type, "displayName")),
            dim_cell(join_texts(member_strings(type, "aliases"), ", ")),
            status == "active" ? green_cell(status) : dim_cell(status),
            plain_cell(std::to_string(json_member_i64(matched_counts, key).value_or(0))),
        });
    }
    out << table << '\n';
}

void print_off_vocabulary(TextOut& out, std::span<const Json> off_ontology) {
    if (off_ontology.empty()) {
        return;
    }
    out << "\nSeen outside your vocabulary:\n";
    for (const Json& entry : off_ontology.first(std::min(off_ontology.size(), kOffVocabularyShown))) {
        out << "  " << json_str_or_empty(entry, "type") << "  "
            << styled(std::to_string(json_member_i64(entry, "count").value_or(0)) + " entities", kDim) << '\n';
    }
    out << "  "
        << styled("Fold these in with `tolv ontology retype --from <stored> --to <declared>` or wait for curator "
                  "proposals.",
                  kDim)
        << '\n';
}

// "{domain} -> {range}", "any" standing for an empty side.
std::string link_ends(const Json& link) {
    std::string domain = join_texts(member_strings(link, "domain"), "|");
    std::string range = join_texts(member_strings(link, "range"), "|");
    return (domain.empty() ? "any" : domain) + " -> " + (range.empty() ? "any" : range);
}

void print_links_table(TextOut& out, std::span<const Json> links) {
    if (links.empty()) {
        return;
    }
    Table table = new_table(out, {"LINK", "NAME", "FROM -> TO"});
    for (const Json& link : links) {
        table.add_row({plain_cell(json_str_or_empty(link, "key")), plain_cell(json_str_or_empty(link, "displayName")),
                       dim_cell(link_ends(link))});
    }
    out << '\n' << table << '\n';
}

void print_report(TextOut& out, const Json& reply) {
    const Json& effective = object_member(reply, "effective");
    const Json& stats = object_member(reply, "stats");
    const std::int64_t total_entities = json_member_i64(stats, "totalEntities").value_or(0);
    const Json* configured = json_member(effective, "configured");
    if (configured == nullptr || !configured->is_boolean() || !configured->get<bool>()) {
        print_not_configured(out, total_entities);
        return;
    }
    const Json* open_world = json_member(effective, "openWorld");
    const bool quarantine = open_world != nullptr && open_world->is_boolean() && !open_world->get<bool>();
    out << '\n'
        << styled("Kdiredava Ontology", kBold) << "  "
        << styled("revision " + std::to_string(json_member_i64(effective, "revision").value_or(0)) + " \u00B7 " +
                      std::to_string(total_entities) + " entities \u00B7 " +
                      (quarantine ? "quarantine unknown types" : "open world"),
                  kDim)
        << '\n';
    print_types_table(out, effective, object_member(stats, "matchedCounts"));
    print_off_vocabulary(out, json_optional_array(stats, "offOntology"));
    print_links_table(out, json_optional_array(effective, "linkTypes"));
    out << '\n';
}

}  // namespace

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += texts[i];
    }
    return joined;
}

void ontology_show(const cli::OntologyShowArgs& args, Context& context) {
    QueryPairs query;
    if (args.space_id) {
        query.emplace_back("spaceId", space_id_new(*args.space_id).str());
    }
    const Json reply = context.client().get_json(kOntologySettingsPath, query, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_report(out, reply); });
}

}  // namespace tolv
