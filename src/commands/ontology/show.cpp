// `ontology` / `ontology show`: the effective ontology of the global scope or of one Space, with how
// many stored entities each declared type covers, as the "Kdiredava Ontology" report.
#include <nlohmann/json.hpp>

#include "commands/ontology/ontology.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/table.h"
#include "core/output/text_out.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

// Off-vocabulary types beyond this many are neither shown nor counted.
constexpr std::size_t kOffVocabularyShown = 12;

const TextStyle kBold{{}, {}, {}, Bold};
const TextStyle kDimmed{{}, {}, {}, Dimmed};

// The member when it is an object.
std::optional<JsonView> object_member(const std::optional<JsonView>& value, std::string_view key) {
    // An absent parent gives an absent member, so lookups can be chained without a test at each
    // level. The type check keeps a text or a list under the same key from being read as an
    // object.
    auto member = value ? value->find(key) : std::nullopt;
    return member && member->is_object() ? member : std::nullopt;
}

// The elements of the member `key` of an object, if there is one.
JsonView::Elements elements_of(const std::optional<JsonView>& value, std::string_view key) {
    // A missing parent yields an empty sequence, which callers handle just like an empty list.
    return value ? value->elements(key) : JsonView::Elements();
}

// Texts, numbers and flags of an object, if there is one.
Json scalars_of(const std::optional<JsonView>& value, std::initializer_list<std::initializer_list<std::string_view>> paths) {
    // Builds only the values named by `paths`, so reading a few flags does not copy the large
    // lists beside them. Without a parent the result is an empty object, and lookups in it fall
    // back to their defaults.
    return value ? value->picked_scalars(paths) : Json::object();
}

std::vector<std::string> member_strings(const Json& value, std::string_view key) {
    return collect_json_strings(json_optional_array(value, key));
}

void print_not_configured(TextOut& out, std::int64_t total_entities) {
    // The entity total comes from the stats, so it can be shown even when no ontology exists.
    out << "No ontology configured. Your graph uses the standard entity types (" << total_entities << " entities).\n"
        << "Draft one from a sentence about your work:\n"
        << "  tolv ontology draft \"antibody discovery lab\"\n";
}

void print_types_table(TextOut& out, const std::optional<JsonView>& effective,
                       const std::optional<JsonView>& matched_counts) {
    Table table = new_table(out, {"TYPE", "NAME", "ALIASES", "STATUS", "ENTITIES"});
    table.set_rows([&](const auto& add) {
        // Types are built one at a time as rows are asked for. For each, only its own entry is
        // picked out of `matchedCounts`, so the whole map of counts is never built.
        for_each_json_element(elements_of(effective, "objectTypes"), [&](const Json& type) {
            const std::string key = json_str_or_empty(type, "key");
            // A type without a status counts as active and is shown in green; any other status is
            // dimmed.
            const std::string status = std::string(json_member_text(type, "status").value_or("active"));
            // A declared type that has no entry in the counts still gets a row, with 0 entities.
            add({
                plain_cell(key),
                plain_cell(json_str_or_empty(type, "displayName")),
                dim_cell(join_texts(member_strings(type, "aliases"), ", ")),
                status == "active" ? green_cell(status) : dim_cell(status),
                plain_cell(std::to_string(json_member_i64(scalars_of(matched_counts, {{key}}), key).value_or(0))),
            });
        });
    });
    out << table << '\n';
}

// An empty list prints nothing at all, neither the heading nor the advice on folding types in.
void print_off_vocabulary(TextOut& out, const JsonView::Elements& off_ontology) {
    if (off_ontology.empty()) {
        return;
    }
    out << "\nSeen outside your vocabulary:\n";
    std::size_t shown = 0;
    // Iterated by hand so that reading stops at the limit: of 20 entries the first 12 are built
    // and shown, in the order the server sent them.
    for (auto element = off_ontology.begin(); element != off_ontology.end() && shown < kOffVocabularyShown;
         ++element, ++shown) {
        const Json entry = (*element).to_json();
        out << "  " << json_str_or_empty(entry, "type") << "  "
            << styled(std::to_string(json_member_i64(entry, "count").value_or(0)) + " entities", kDimmed) << '\n';
    }
    out << "  "
        << styled("Fold these in with `tolv ontology retype --from <stored> --to <declared>` or wait for curator "
                  "proposals.",
                  kDimmed)
        << '\n';
}

// "{domain} -> {range}", "any" standing for an empty side.
std::string link_ends(const Json& link) {
    // Several types on one side are joined with "|": domain `gene`, `protein` and an empty range
    // give "gene|protein -> any".
    std::string domain = join_texts(member_strings(link, "domain"), "|");
    std::string range = join_texts(member_strings(link, "range"), "|");
    return (domain.empty() ? "any" : domain) + " -> " + (range.empty() ? "any" : range);
}

void print_links_table(TextOut& out, const JsonView::Elements& links) {
    if (links.empty()) {
        return;
    }
    Table table = new_table(out, {"LINK", "NAME", "FROM -> TO"});
    table.set_rows([&](const auto& add) {
        // As in the types table, each link is built for its own row. The sequence is held by
        // reference, so the table is printed before this function returns.
        for_each_json_element(links, [&](const Json& link) {
            add({plain_cell(json_str_or_empty(link, "key")), plain_cell(json_str_or_empty(link, "displayName")),
                 dim_cell(link_ends(link))});
        });
    });
    out << '\n' << table << '\n';
}

// The report read where it lies: the type and link lists a row at a time.
void print_report(TextOut& out, const JsonView& reply) {
    // Wrapped in an optional because the helpers take one. From here a missing `effective` or
    // `stats` passes through them as empty lists and zero counts, with no further checks.
    const std::optional<JsonView> root = reply;
    const auto effective = object_member(root, "effective");
    const auto stats = object_member(root, "stats");
    // The three flags are copied out together; the type and link lists stay in the document until
    // their tables read them.
    const Json flags = scalars_of(effective, {{"configured"}, {"openWorld"}, {"revision"}});
    const std::int64_t total_entities =
        json_member_i64(scalars_of(stats, {{"totalEntities"}}), "totalEntities").value_or(0);
    const Json* configured = json_member(flags, "configured");
    // Only an explicit true counts as configured. The type is tested before `get<bool>`, which
    // throws on a value that is not a boolean.
    if (configured == nullptr || !configured->is_boolean() || !configured->get<bool>()) {
        print_not_configured(out, total_entities);
        return;
    }
    const Json* open_world = json_member(flags, "openWorld");
    // The default runs the other way here: only an explicit false means quarantine, and a missing
    // or non-boolean `openWorld` is shown as "open world".
    const bool quarantine = open_world != nullptr && open_world->is_boolean() && !open_world->get<bool>();
    out << '\n'
        << styled("Kdiredava Ontology", kBold) << "  "
        << styled("revision " + std::to_string(json_member_i64(flags, "revision").value_or(0)) + " \u00B7 " +
                      std::to_string(total_entities) + " entities \u00B7 " +
                      (quarantine ? "quarantine unknown types" : "open world"),
                  kDimmed)
        << '\n';
    // The types table is printed even if it has no rows, while the two sections after it leave
    // themselves out when empty.
    print_types_table(out, effective, object_member(stats, "matchedCounts"));
    print_off_vocabulary(out, elements_of(stats, "offOntology"));
    print_links_table(out, elements_of(effective, "linkTypes"));
    out << '\n';
}

}  // namespace

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator goes before each text but the first, so an empty list gives "" and a
        // single text stands alone. Empty texts are kept: "a", "", "b" with ", " give "a, , b".
        if (i > 0) {
            joined += separator;
        }
        joined += texts[i];
    }
    return joined;
}

void ontology_show(const cli::OntologyShowArgs& args, Context& context) {
    QueryPairs query;
    // Without a Space id no `spaceId` pair is sent, and the choice of scope is left to the server.
    if (args.space_id) {
        query.emplace_back("spaceId", space_id_new(*args.space_id).str());
    }
    const JsonDocument reply = context.client().get_document(kOntologySettingsPath, query, timeouts::kStandardSeconds);
    // The report reads views of `reply`, so the document has to outlive this call.
    context.emit_reply(reply.root(), [&](TextOut& out) { print_report(out, reply.root()); });
}

}  // namespace tolv
