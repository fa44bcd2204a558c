// `graph expand` and `graph evolves`: one GET each, the reply unchanged with --json, else the
// neighbours grouped by edge kind or the pairs of the version chain.
#include "commands/graph/graph.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Applied to both titles of a pair, through `pair_title`.
constexpr std::size_t kEvolvesTitleLimit = 35;

std::string_view edge_caption(std::string_view kind) {
    if (kind == "RELATED") return "Related";
    if (kind == "SOURCED_FROM") return "Sourced from document";
    if (kind == "EVOLVES") return "Kdiredava evolution";
    if (kind == "CRYSTALLIZED_FROM") return "Synthesized from";
    if (kind == "MENTIONS") return "Mentions entity";
    // A kind not listed above is shown under its raw name. The view returned may then point into
    // the caller's string, which has to outlive it.
    return kind;
}

std::string_view relation_caption(std::string_view relation) {
    if (relation == "replaces") return "supersedes \u2014 newer understanding replaces older";
    if (relation == "enriches") return "enriches  \u2014 adds depth to earlier kdiredava";
    if (relation == "confirms") return "confirms  \u2014 corroborated from another source";
    if (relation == "challenges") return "challenges \u2014 contradicts or questions";
    // An unlisted relation is printed as it came, including the "related" that `print_evolves`
    // puts in for a missing one.
    return relation;
}

// " [80%]" for a weight of 0.8; nothing for 0 or a weight that is not a JSON number. Halfway
// percentages round away from zero.
std::string weight_text(const Json& edge) {
    const Json* weight = json_member(edge, "weight");
    if (weight == nullptr || !weight->is_number()) {
        return "";
    }
    const double value = weight->get<double>();
    // Only an exact zero is dropped: a weight of 0.004 passes this test, rounds to 0 and prints as
    // " [0%]".
    if (value == 0.0) {
        return "";
    }
    // Written from the double itself: a weight far outside 0..1 has no 64-bit integer form. Adding 0
    // turns a rounded -0 into 0.
    const double percent = std::round(value * 100.0) + 0.0;
    // The largest finite double has 309 digits before the point, so with a sign and no decimals
    // any value fits and the conversion result needs no check.
    std::array<char, 400> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), percent, std::chars_format::fixed, 0);
    return " [" + std::string(text.data(), written.ptr) + "%]";
}

// The neighbours of a reply by id, held as where they lie: the last neighbour given an id names it.
class NeighbourIndex {
public:
    // Only objects with a string id are indexed. The index borrows the document the neighbours lie
    // in and must not outlive it.
    explicit NeighbourIndex(const JsonView::Elements& neighbours) {
        for (const JsonView node : neighbours) {
            if (const auto id = node.is_object() ? node.find("id") : std::nullopt; id && id->is_string()) {
                // Stays null when nothing was indexed, which is harmless: `title` reads it only
                // after finding an entry.
                m_document = &node.document();
                m_entries.push_back({hash_of(id->text()), node.offset()});
            }
        }
        // The sort must be stable: entries with equal hashes keep their reply order, and `title`
        // relies on that to find the last one.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    }

    // The neighbour's label, else its metadata title, else `id` itself.
    std::string title(const std::string& id) const {
        // The offset 0 is a filler, as the comparison looks at hashes alone.
        const auto range = std::equal_range(m_entries.begin(), m_entries.end(), Entry{hash_of(id), 0},
                                            [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
        // Walks the equal hashes from the back, so a later neighbour wins over an earlier one with
        // the same id.
        for (auto entry = range.second; entry != range.first;) {
            --entry;
            const Json node = JsonView(*m_document, entry->offset).to_json();
            // Two different ids can share a hash, so the real id is compared before the entry is
            // accepted.
            if (json_member_text(node, "id") != id) {
                continue;
            }
            if (const auto label = json_member_text(node, "label")) {
                return std::string(*label);
            }
            if (const Json* metadata = json_member(node, "metadata")) {
                if (const auto title = json_member_text(*metadata, "title")) {
                    return std::string(*title);
                }
            }
            // Stops at the last neighbour with this id even if it has no title; an earlier
            // duplicate is not consulted.
            break;
        }
        return id;
    }

private:
    // The offset is where the node starts in the document, enough to rebuild a view and convert
    // only the nodes that are looked up.
    struct Entry {
        std::uint64_t hash;
        std::size_t offset;
    };

    static std::uint64_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }

    const JsonDocument* m_document = nullptr;
    std::vector<Entry> m_entries;
};

void print_expand(TextOut& out, const cli::GraphExpandArgs& args, const JsonView& reply) {
    // Copied into a string within the same expression because the picked scalars are a temporary.
    // Without a `center_node` the id the user typed is the centre.
    const std::string center(json_member_text(reply.picked_scalars({{"center_node"}}), "center_node").value_or(args.id));
    out << "\nGraph: " << center << "  depth=" << args.depth << "\n\n";
    const auto neighbors = reply.elements("neighbors");
    if (neighbors.empty()) {
        out << "No connections found.\n";
        return;
    }
    const NeighbourIndex nodes(neighbors);
    // Groups in the order their kind first appears.
    std::vector<std::pair<std::string, std::vector<JsonView>>> groups;
    for (const JsonView edge : reply.elements("edges")) {
        // An edge without a type joins the RELATED group.
        const std::string kind(json_member_text(edge.picked_scalars({{"edge_type"}}), "edge_type").value_or("RELATED"));
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == kind; });
        if (group == groups.end()) {
            groups.emplace_back(kind, std::vector<JsonView>{});
            // `emplace_back` may move the vector's storage and invalidate `group`, so the iterator
            // is taken afresh.
            group = std::prev(groups.end());
        }
        // Only the view is kept here; the edge is converted to full JSON when its group is
        // printed.
        group->second.push_back(edge);
    }
    for (const auto& [kind, edges] : groups) {
        out << edge_caption(kind) << " (" << edges.size() << ")\n";
        for (const JsonView& edge_view : edges) {
            const Json edge = edge_view.to_json();
            const std::string source = json_str_or_empty(edge, "source");
            const std::string target = json_str_or_empty(edge, "target");
            // Shows the end that is not the centre: with centre A, the edge A to B shows B, and C
            // to A shows C.
            const std::string& other = source == center ? target : source;
            std::string relation;
            if (const Json* metadata = json_member(edge, "metadata")) {
                const auto type = json_member_text(*metadata, "relation_type");
                if (type && !type->empty()) {
                    relation = " \u2014 " + std::string(*type);
                }
            }
            // A neighbour the reply does not describe has its id printed twice, since `title`
            // falls back to the id. A full line looks like `  m2 [80%]  Some title — enriches`.
            out << "  " << other << weight_text(edge) << "  " << nodes.title(other) << relation << '\n';
        }
        out << '\n';
    }
}

std::string pair_title(const Json& pair, std::string_view key) {
    const auto title = json_member_text(pair, key);
    // The placeholder covers only a title that yields no text.
    return one_line_truncate(title ? *title : std::string_view("(untitled)"), kEvolvesTitleLimit);
}

void print_evolves(TextOut& out, const cli::GraphEvolvesArgs& args, const JsonView& reply) {
    out << "\nEVOLVES chain for: " << args.id << "\n\n";
    const auto pairs = reply.elements("edges");
    if (pairs.empty()) {
        out << "No EVOLVES relationships found for this memory.\n";
        return;
    }
    for (const JsonView element : pairs) {
        const Json pair = element.to_json();
        const std::string older_id = json_str_or_empty(pair, "older_id");
        const std::string newer_id = json_str_or_empty(pair, "newer_id");
        const bool mine = args.id == older_id || args.id == newer_id;
        const auto relation = json_member_text(pair, "content_relation");
        // `kind` may point into `pair`, so it is valid only within this turn of the loop.
        const std::string_view kind = relation && !relation->empty() ? *relation : std::string_view("related");
        out << "  " << older_id << "  " << pair_title(pair, "older_title") << (mine ? " [you]" : "") << '\n';
        out << "    \u2192 " << relation_caption(kind) << '\n';
        out << "  " << newer_id << "  " << pair_title(pair, "newer_title") << '\n';
        out << '\n';
    }
}

}  // namespace

void graph_expand(const cli::GraphExpandArgs& args, Context& context) {
    // The id becomes a segment of the URL path, so it is checked before the path is built; a blank
    // one would not name a memory.
    context.refuse_blank_id(args.id, "No memory ID provided");
    const JsonDocument reply = context.client().get_document(
        "/graph/expand/" + encode_path_segment(args.id),
        {{"depth", std::to_string(args.depth)}, {"limit", std::to_string(args.limit)}}, timeouts::kStandardSeconds);
    // The views used in the lambda point into the local `reply`, so printing has to finish before
    // this function returns.
    context.emit_reply(reply.root(), [&](TextOut& out) { print_expand(out, args, reply.root()); });
}

void graph_evolves(const cli::GraphEvolvesArgs& args, Context& context) {
    // Here the id travels as a query parameter, so it needs no path encoding.
    const JsonDocument reply = context.client().get_document(
        "/agent/evolves", {{"memory_id", args.id}, {"limit", std::to_string(args.limit)}}, timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_evolves(out, args, reply.root()); });
}

}  // namespace tolv
