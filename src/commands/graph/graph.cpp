// `graph expand` and `graph evolves`: one GET each, the reply unchanged with --json, else the
// neighbours grouped by edge kind or the pairs of the version chain.
#include "commands/graph/graph.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/path_segment.h"
#include "core/output/preview.h"

namespace tolv {
namespace {

constexpr std::size_t kEvolvesTitleLimit = 35;

std::string_view edge_caption(std::string_view kind) {
    if (kind == "RELATED") return "Related";
    if (kind == "SOURCED_FROM") return "Sourced from document";
    if (kind == "EVOLVES") return "Kdiredava evolution";
    if (kind == "CRYSTALLIZED_FROM") return "Synthesized from";
    if (kind == "MENTIONS") return "Mentions entity";
    return kind;
}

std::string_view relation_caption(std::string_view relation) {
    if (relation == "replaces") return "supersedes \u2014 newer understanding replaces older";
    if (relation == "enriches") return "enriches  \u2014 adds depth to earlier kdiredava";
    if (relation == "confirms") return "confirms  \u2014 corroborated from another source";
    if (relation == "challenges") return "challenges \u2014 contradicts or questions";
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
    if (value == 0.0) {
        return "";
    }
    // Written from the double itself: a weight far outside 0..1 has no 64-bit integer form. Adding 0
    // turns a rounded -0 into 0.
    const double percent = std::round(value * 100.0) + 0.0;
    std::array<char, 400> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), percent, std::chars_format::fixed, 0);
    return " [" + std::string(text.data(), written.ptr) + "%]";
}

// The neighbour's label, else its metadata title, else `id` itself.
std::string node_title(const std::map<std::string, const Json*, std::less<>>& nodes, const std::string& id) {
    const auto found = nodes.find(id);
    if (found != nodes.end()) {
        if (const auto label = json_member_text(*found->second, "label")) {
            return std::string(*label);
        }
        if (const Json* metadata = json_member(*found->second, "metadata")) {
            if (const auto title = json_member_text(*metadata, "title")) {
                return std::string(*title);
            }
        }
    }
    return id;
}

void print_expand(TextOut& out, const cli::GraphExpandArgs& args, const Json& reply) {
    const std::string center(json_member_text(reply, "center_node").value_or(args.id));
    out << "\nGraph: " << center << "  depth=" << args.depth << "\n\n";
    const auto neighbors = json_optional_array(reply, "neighbors");
    if (neighbors.empty()) {
        out << "No connections found.\n";
        return;
    }
    std::map<std::string, const Json*, std::less<>> nodes;
    for (const Json& node : neighbors) {
        if (const auto id = json_member_text(node, "id")) {
            nodes[std::string(*id)] = &node;
        }
    }
    // Groups in the order their kind first appears.
    std::vector<std::pair<std::string, std::vector<const Json*>>> groups;
    for (const Json& edge : json_optional_array(reply, "edges")) {
        const std::string kind(json_member_text(edge, "edge_type").value_or("RELATED"));
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == kind; });
        if (group == groups.end()) {
            groups.emplace_back(kind, std::vector<const Json*>{});
            group = std::prev(groups.end());
        }
        group->second.push_back(&edge);
    }
    for (const auto& [kind, edges] : groups) {
        out << edge_caption(kind) << " (" << edges.size() << ")\n";
        for (const Json* edge : edges) {
            const std::string source = json_str_or_empty(*edge, "source");
            const std::string target = json_str_or_empty(*edge, "target");
            const std::string& other = source == center ? target : source;
            std::string relation;
            if (const Json* metadata = json_member(*edge, "metadata")) {
                const auto type = json_member_text(*metadata, "relation_type");
                if (type && !type->empty()) {
                    relation = " \u2014 " + std::string(*type);
                }
            }
            out << "  " << other << weight_text(*edge) << "  " << node_title(nodes, other) << relation << '\n';
        }
        out << '\n';
    }
}

std::string pair_title(const Json& pair, std::string_view key) {
    const auto title = json_member_text(pair, key);
    return one_line_truncate(title ? *title : std::string_view("(untitled)"), kEvolvesTitleLimit);
}

void print_evolves(TextOut& out, const cli::GraphEvolvesArgs& args, const Json& reply) {
    out << "\nEVOLVES chain for: " << args.id << "\n\n";
    const auto pairs = json_optional_array(reply, "edges");
    if (pairs.empty()) {
        out << "No EVOLVES relationships found for this memory.\n";
        return;
    }
    for (const Json& pair : pairs) {
        const std::string older_id = json_str_or_empty(pair, "older_id");
        const std::string newer_id = json_str_or_empty(pair, "newer_id");
        const bool mine = args.id == older_id || args.id == newer_id;
        const auto relation = json_member_text(pair, "content_relation");
        const std::string_view kind = relation && !relation->empty() ? *relation : std::string_view("related");
        out << "  " << older_id << "  " << pair_title(pair, "older_title") << (mine ? " [you]" : "") << '\n';
        out << "    \u2192 " << relation_caption(kind) << '\n';
        out << "  " << newer_id << "  " << pair_title(pair, "newer_title") << '\n';
        out << '\n';
    }
}

}  // namespace

void graph_expand(const cli::GraphExpandArgs& args, Context& context) {
    context.refuse_blank_id(args.id, "No memory ID provided");
    const Json reply = context.client().get_json(
        "/graph/expand/" + encode_path_segment(args.id),
        {{"depth", std::to_string(args.depth)}, {"limit", std::to_string(args.limit)}}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_expand(out, args, reply); });
}

void graph_evolves(const cli::GraphEvolvesArgs& args, Context& context) {
    const Json reply = context.client().get_json(
        "/agent/evolves", {{"memory_id", args.id}, {"limit", std::to_string(args.limit)}}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_evolves(out, args, reply); });
}

}  // namespace tolv
