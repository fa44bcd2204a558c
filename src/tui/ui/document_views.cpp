// The four views that show one composed document: Dashboard, Graph, Settings and Working Memory.
#include <algorithm>
#include <map>

#include "tui/ui/frame.h"
#include "tui/ui/renderers.h"

namespace tolv::tui {
namespace {

// A badge with curved corners, sparkles and a small boxed wave at its centre.
constexpr std::string_view kEmblem[] = {
    "       ✦                     ✦       ",
    "    ╭───────────────────────────╮    ",
    "    │  ▄▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▄  │    ",
    "    │  █░░░░░░░░░░░░░░░░░░░░░█  │    ",
    "    │  █░░░░╭───────────╮░░░░█  │    ",
    "  ✦ │  █░░░░│ ∿∿∿∿∿∿∿∿∿ │░░░░█  │ ✦  ",
    "    │  █░░░░│ ∿∿∿∿∿∿∿∿∿ │░░░░█  │    ",
    "    │  █░░░░╰───────────╯░░░░█  │    ",
    "    │  █░░░░░░░░░░░░░░░░░░░░░█  │    ",
    "    │  ▀▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▀  │    ",
    "    ╰───────────────────────────╯    ",
    "       ✦                     ✦       ",
};

// One colour per emblem row: twelve entries for the twelve strings above. From the seventh entry
// on the colours run back the way they came, stopping one short of the first, so a wrap from the
// last entry to the first would show no jump.
constexpr Rgb kGradient[] = {
    {6, 182, 212},   {34, 211, 238},  {103, 232, 249}, {165, 243, 252}, {196, 181, 253}, {167, 139, 250},
    {139, 92, 246},  {167, 139, 250}, {196, 181, 253}, {165, 243, 252}, {103, 232, 249}, {34, 211, 238},
};

// The word the label ends with: a loopback URL may hold "remote" in its host or path.
std::string mode_word(const TuiApp& app) {
    // Any label without that exact ending counts as local, an empty one included.
    return app.connection_label.ends_with("(remote)") ? "remote" : "local";
}

// Builds a block that has a line above its content and no sides or bottom, so it costs one row of
// height and no columns. An empty title leaves the title field unset instead of storing an empty
// Line.
Block top_rule(std::string title) {
    Block block;
    block.borders = Borders::Top;
    block.border_style = fg(palette::dim);
    if (!title.empty()) {
        block.title = Line(std::move(title));
    }
    return block;
}

// Unlike top_rule, this leaves the borders at Block's own default and stores the title without
// checking it for emptiness.
Block muted_frame(std::string title) {
    Block block;
    block.border_style = fg(palette::muted);
    block.title = Line(std::move(title));
    return block;
}

// Draws one of two layouts. The tall one shows the emblem with a tagline under it and returns
// early; the compact one shows three text lines. The caller picks the flag together with the
// height of the area, so the two have to agree: 14 rows for tall, 4 for compact.
void draw_hero(Buffer& buffer, const Rect& area, const TuiApp& app, bool tall) {
    if (tall) {
        Paragraph emblem;
        for (std::size_t i = 0; i < std::size(kEmblem); ++i) {
            emblem.lines.emplace_back(std::vector<Span>{span(std::string(kEmblem[i]), fg(kGradient[i % 12], true))});
        }
        // The emblem fills rows 0 to 11 of a rectangle up to 13 rows high, which leaves row 12 as
        // a gap before the tagline. The min keeps the rectangle inside the area when the layout
        // granted fewer rows.
        emblem.render(buffer, Rect{area.x, area.y, area.width, std::min<std::uint16_t>(area.height, 13)});
        // The tagline sits at offset 13, so it needs a fourteenth row. Without this test a shorter
        // area would have it painted over whatever lies below the hero.
        if (area.height > 13) {
            Paragraph tagline;
            tagline.alignment = Alignment::Center;
            tagline.lines = {Line(std::vector<Span>{span("AI that remembers your world", fg(palette::violet)),
                                                    span("  /  ", fg(palette::dim)),
                                                    span(mode_word(app), fg(palette::muted))})};
            tagline.render(buffer, Rect{area.x, static_cast<std::uint16_t>(area.y + 13), area.width, 1});
        }
        return;
    }
    // The digits in these badges are the tab numbers that the header derives from the order of its
    // tab table: 2 Memories, 6 Working Memory, 7 Feed. They are plain text here, so a change in
    // that order has to be repeated in this block.
    const Style badge = fg(palette::accent, true).with_bg(palette::panel);
    Paragraph hero;
    hero.lines = {
        Line(std::vector<Span>{span(" tolv", fg(palette::accent, true)), span("  /  ", fg(palette::dim)),
                               span("memory graph command center", fg(palette::muted)), span("  /  ", fg(palette::dim)),
                               span(mode_word(app), fg(palette::violet))}),
        Line(std::vector<Span>{span(" 2 ", badge), span(" memories  ", fg(palette::muted)), span(" 6 ", badge),
                               span(" working memory  ", fg(palette::muted)), span(" 7 ", badge),
                               span(" feed  ", fg(palette::muted)), span(" / ", badge),
                               span(" search", fg(palette::muted))}),
        Line(std::vector<Span>{span("Capture, inspect, and steer the memory system without leaving the terminal.",
                                    fg(palette::dim))}),
    };
    hero.render(buffer, area);
}

void draw_cards(Buffer& buffer, const Rect& area, const TuiApp& app) {
    // Takes a pointer to a member so that one lambda serves the three counters. Before the stats
    // arrive it gives "--", which keeps "not known yet" apart from a real count of 0.
    const auto count = [&](std::int64_t DashboardStats::*field) {
        return app.stats ? std::to_string((*app.stats).*field) : std::string("--");
    };
    // Each entry is a label paired with its value and colour. The Status card makes no request of
    // its own: it says online as soon as stats are present.
    const std::pair<std::string, std::pair<std::string, Rgb>> cards[] = {
        {"Memories", {count(&DashboardStats::memory_count), palette::violet}},
        {"Entities", {count(&DashboardStats::entity_count), palette::accent}},
        {"Threads", {count(&DashboardStats::thread_count), palette::amber}},
        {"Status", {app.stats ? "\u25cf online" : "\u25cb \u2026", palette::green}},
    };
    // Four equal columns, one per card. The loop below uses the same index for cards and columns,
    // so a fifth card needs a fifth constraint and a higher loop limit.
    const auto columns = split(area, Direction::Horizontal,
                               {Constraint::ratio(1, 4), Constraint::ratio(1, 4), Constraint::ratio(1, 4),
                                Constraint::ratio(1, 4)});
    for (std::size_t i = 0; i < 4; ++i) {
        Paragraph card;
        // The rule, the value and the label take one row each, which is why the dashboard gives
        // the cards exactly three rows.
        card.block = top_rule("");
        card.alignment = Alignment::Center;
        card.lines = {Line(std::vector<Span>{span(cards[i].second.first, fg(cards[i].second.second, true))}),
                      Line(std::vector<Span>{span(cards[i].first, fg(palette::muted))})};
        card.render(buffer, columns[i]);
    }
}

// Shows an animated line above a summary of the graph counters. The animation depends on the tick
// alone, so it also moves while the summary still says that telemetry is awaited.
void draw_pulse(Buffer& buffer, const Rect& area, const TuiApp& app) {
    std::string summary = "waiting for backend telemetry";
    if (app.stats) {
        const DashboardStats& s = *app.stats;
        summary = std::to_string(s.crystal_count) + " crystals \u00b7 " + std::to_string(s.community_count) +
                  " communities \u00b7 " + std::to_string(s.label_count) + " labels \u00b7 " +
                  std::to_string(s.total_nodes) + " nodes \u00b7 " + std::to_string(s.total_relationships) +
                  " relationships";
        if (!s.top_source.empty()) {
            summary += " \u00b7 top source: " + s.top_source;
        }
        // The width is tested first because the subtraction is unsigned: at width 3 it would wrap
        // to a huge limit and clip nothing. At width 80 the summary is cut to 76.
        summary = clip_line(summary, area.width >= 4 ? area.width - 4u : 0u);
    }
    Paragraph pulse;
    pulse.block = top_rule(" live graph pulse ");
    pulse.lines = {Line(std::vector<Span>{span(" signal ", fg(palette::muted)),
                                          span(pulse_signal(area.width, app.tick), fg(palette::accent))}),
                   Line(std::vector<Span>{span(summary, fg(palette::muted))})};
    pulse.render(buffer, area);
}

// Lists the recent memories with wrapping on, so a long row may take several screen lines of the
// area.
void draw_recent(Buffer& buffer, const Rect& area, const TuiApp& app) {
    Paragraph recent;
    recent.block = top_rule(" recent activity ");
    recent.wrap = true;
    for (const MemoryRow& row : app.recent_memories) {
        recent.lines.push_back(recent_memory_row(row));
    }
    // An empty list gets a hint instead of a bare rule. The keys it names are the Memories tab
    // number and that tab's add key, so it has to follow any change to either.
    if (app.recent_memories.empty()) {
        recent.lines = {Line(std::vector<Span>{
            span("\u25c7 ", fg(palette::violet)), span("No recent memories yet. Press ", fg(palette::muted)),
            span("2", fg(palette::accent, true)), span(" then ", fg(palette::muted)), span("a", fg(palette::accent, true)),
            span(" to add the first one.", fg(palette::muted))})};
    }
    recent.render(buffer, area);
}

// Gives the short tag shown before a type heading. Six types use their first three letters in
// lower case, such as "org" for ORGANIZATION, while PERSON and EVENT have tags of their own. The
// match is exact and case-sensitive, so "person" or an unlisted type gets the diamond.
std::string type_abbreviation(std::string_view type) {
    for (std::string_view known : {"ORGANIZATION", "LOCATION", "CONCEPT", "ENTITY", "MEMORY", "THREAD"}) {
        if (type == known) {
            std::string abbreviation(known.substr(0, 3));
            // Shifting by the distance between 'A' and 'a' works because the listed words hold
            // nothing but capital letters A to Z. A new entry with a digit or underscore among its
            // first three characters would come out garbled.
            std::transform(abbreviation.begin(), abbreviation.end(), abbreviation.begin(),
                           [](char c) { return static_cast<char>(c - 'A' + 'a'); });
            return abbreviation;
        }
    }
    if (type == "PERSON") {
        return "usr";
    }
    if (type == "EVENT") {
        return "evt";
    }
    return "\u25c6";
}

// Turns the flat node and edge lists into an indented outline: a heading per type, then its nodes,
// then each node's relations. Nodes and relations are capped, with a row that counts the rest, so
// one crowded type or hub cannot push everything else far down.
std::vector<Line> graph_lines(const TuiApp& app) {
    std::vector<Line> lines;
    // An empty node list has two meanings, and graph_loaded tells them apart: the answer came back
    // empty, or it has not come yet.
    if (app.graph_nodes.empty()) {
        lines.emplace_back(std::vector<Span>{span(app.graph_loaded
                                                      ? "No graph data. Press / to search entities or r to refresh."
                                                      : "Loading graph\u2026",
                                                  fg(palette::muted))});
        return lines;
    }
    // The map sorts the headings by type name, so they keep their places from frame to frame
    // whatever order the nodes arrive in. The stored pointers refer into app.graph_nodes and are
    // used within this call, during which the vector does not change.
    std::map<std::string, std::vector<const GraphNodeRow*>> groups;
    for (const GraphNodeRow& node : app.graph_nodes) {
        groups[node.node_type].push_back(&node);
    }
    // Edges carry ids, so the far end has to be looked up to get a readable name. An id that is
    // not among the loaded nodes shows as "?", and if an id occurs twice the first node wins.
    const auto label_of = [&](const std::string& id) -> std::string {
        for (const GraphNodeRow& node : app.graph_nodes) {
            if (node.id == id) {
                return node.label;
            }
        }
        return "?";
    };
    for (const auto& [type, nodes] : groups) {
        // Padding to three brings the diamond up to the width of the three-letter tags, so the
        // type names start in the same column.
        lines.emplace_back(std::vector<Span>{span(pad_to(type_abbreviation(type), 3) + " " + type + " (" +
                                                      std::to_string(nodes.size()) + ")",
                                                  fg(palette::violet, true))});
        for (std::size_t i = 0; i < nodes.size() && i < 20; ++i) {
            const GraphNodeRow& node = *nodes[i];
            lines.emplace_back(
                std::vector<Span>{span("  \u25cf ", fg(palette::accent)), span(clip_line(node.label, 44))});
            // All relations are gathered before the cap is applied, because the "more" row needs
            // the full number.
            std::vector<std::string> relations;
            for (const GraphEdgeRow& edge : app.graph_edges) {
                // An edge from a node to itself matches here first and is listed once, as
                // outgoing.
                if (edge.source == node.id) {
                    relations.push_back("\u2500\u25b6 " + edge.relationship + " \u2500\u25b6 " + label_of(edge.target));
                } else if (edge.target == node.id) {
                    relations.push_back("\u25c0\u2500\u2500 " + edge.relationship + " \u25c0\u2500\u2500 " +
                                        label_of(edge.source));
                }
            }
            // Five relations are shown at most: with 7, five rows appear and then "+2 more".
            for (std::size_t r = 0; r < relations.size() && r < 5; ++r) {
                lines.emplace_back(std::vector<Span>{span("      " + relations[r], fg(palette::muted))});
            }
            if (relations.size() > 5) {
                lines.emplace_back(std::vector<Span>{
                    span("      \u2026 +" + std::to_string(relations.size() - 5) + " more", fg(palette::muted))});
            }
        }
        // The heading already gave the full size of the group, so this row accounts for the
        // difference: a type with 25 nodes shows 20 and then "+5 more".
        if (nodes.size() > 20) {
            lines.emplace_back(
                std::vector<Span>{span("  \u2026 +" + std::to_string(nodes.size() - 20) + " more", fg(palette::muted))});
        }
    }
    return lines;
}

// Joins the items with a comma and a space; an empty list gives an empty string. The separator
// depends on the text so far, not on the position, so empty items at the front leave no trace: ""
// and "a" give "a", while "a", "" and "b" give "a, , b".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) {
            text += ", ";
        }
        text += item;
    }
    return text;
}

// Builds the settings page from a snapshot, top to bottom. Rows that are optional in the snapshot,
// such as the configured providers and the LLM status, are left out when empty.
std::vector<Line> settings_lines(const SettingsSnapshot& settings) {
    std::vector<Line> lines;
    lines.emplace_back(std::vector<Span>{span("scope ", fg(palette::dim)),
                                         span("status overview + local access controls", fg(palette::muted))});
    lines.emplace_back(std::vector<Span>{
        span("Providers and models are managed from the desktop application or the command line.", fg(palette::dim))});
    section_heading(lines, "AI Provider");
    setting_row(lines, "Active provider", settings.provider);
    if (!settings.providers.empty()) {
        setting_row(lines, "Configured", joined(settings.providers));
    }
    for (const PurposeRow& purpose : settings.purposes) {
        setting_row(lines, purpose.purpose, purpose.assignment);
    }
    lines.emplace_back(std::vector<Span>{span("  manage via ", fg(palette::dim)), span("tolv provider", fg(palette::accent)),
                                         span(" or desktop Settings", fg(palette::dim))});
    section_heading(lines, "Models");
    setting_row(lines, "Embedding", settings.embedding_status);
    if (!settings.llm_status.empty()) {
        setting_row(lines, "LLM", settings.llm_status);
    }
    section_heading(lines, "Farlink");
    setting_row(lines, "Status", settings.remote_access);
    // Without access settings there is nothing to toggle or edit, so the page ends with the error
    // text, or "unavailable" if none was given, and shows neither key hints nor the restart note.
    if (!settings.access) {
        setting_row(lines, "LAN settings", settings.access_error.value_or("unavailable"));
        return lines;
    }
    // A setting the server did not report is not shown as its default, and its key is not offered.
    const AccessSettings& access = *settings.access;
    // Collects the key hints for the settings that were reported. With both known the line offers
    // l and i with a dot between them; with the allowlist alone it starts directly with i.
    std::string keys;
    if (access.bind_known) {
        setting_row(lines, "Same-Wi-Fi", access.bind_backend_all_interfaces ? "on (0.0.0.0)" : "off (127.0.0.1)");
        keys = "  l toggle Same-Wi-Fi access";
    } else {
        setting_row(lines, "Same-Wi-Fi", "could not read it: the reply lacks bindBackendAllInterfaces");
    }
    if (access.ip_allowlist_known) {
        // A reported but empty list means that there is no restriction. That differs from a list
        // that was not reported, which the branch below spells out.
        setting_row(lines, "IP allowlist",
                    access.ip_allowlist.empty() ? "all devices allowed" : joined(access.ip_allowlist));
        keys += keys.empty() ? "  i edit IP allowlist" : " \u00b7 i edit IP allowlist";
    } else {
        setting_row(lines, "IP allowlist", "could not read it: the reply lacks ipAllowlist");
    }
    lines.emplace_back(std::vector<Span>{span(std::move(keys), fg(palette::muted))});
    lines.emplace_back(std::vector<Span>{
        span("  Restart tolv serve or the system service after changing these.", fg(palette::muted))});
    return lines;
}

}  // namespace

// Returns one frame of the moving line. The pattern repeats every 18 cells, and since tick and
// position are added, each tick shows in cell j what cell j + 1 showed before, so the line drifts
// to the left by one cell.
std::string pulse_signal(std::uint16_t width, std::uint64_t tick) {
    const std::size_t room = width > 16 ? width - 16u : 0u;
    // The length is the width less 16, held between 12 and 72: width 80 gives 64, width 20 gives
    // 12 and width 200 gives 72. The lower bound means that the line can be longer than a very
    // narrow area.
    const std::size_t length = std::min<std::size_t>(std::max<std::size_t>(room, 12), 72);
    std::string line;
    for (std::size_t j = 0; j < length; ++j) {
        // Phase 0 is the star, with bullets at 1 and 17 and dots at 2 and 16, so the pulse fades
        // evenly on both sides. The dashes at 8 and 9 lie halfway between two stars.
        switch ((tick + j) % 18) {
            case 0:
                line += "\u2726";
                break;
            case 1:
            case 17:
                line += "\u2022";
                break;
            case 2:
            case 16:
                line += "\u00b7";
                break;
            case 8:
            case 9:
                line += "\u254c";
                break;
            default:
                line += ' ';
        }
    }
    return line;
}

void draw_dashboard(Buffer& buffer, const Rect& body, const TuiApp& app) {
    // The tall hero, cards, pulse and the minimum of 3 for recent activity add up to 24 rows, so
    // at 25 the list gets 4. One row less switches to the compact hero, which takes 10 rows fewer
    // and leaves the list 13.
    const bool tall = body.height >= 25;
    const auto areas = split(body, Direction::Vertical,
                             {Constraint::length(tall ? 14 : 4), Constraint::length(3), Constraint::length(4),
                              Constraint::min(3)});
    draw_hero(buffer, areas[0], app, tall);
    draw_cards(buffer, areas[1], app);
    draw_pulse(buffer, areas[2], app);
    draw_recent(buffer, areas[3], app);
}

// Shows the outline from graph_lines in a scrolling frame. The title says when the nodes come from
// a search, as a partial graph would otherwise look like the full one.
void draw_graph(Buffer& buffer, const Rect& body, const TuiApp& app) {
    Paragraph graph;
    graph.block = muted_frame(app.graph_searching ? " \u25c6 Kdiredava Graph (search results \u00b7 J/K scroll) "
                                                  : " \u25c6 Kdiredava Graph (J/K scroll) ");
    graph.wrap = true;
    graph.scroll = app.graph_scroll;
    graph.lines = graph_lines(app);
    graph.render(buffer, body);
}

// Shows the settings page, or a loading line until the first snapshot is there.
void draw_settings(Buffer& buffer, const Rect& body, const TuiApp& app) {
    Paragraph settings;
    settings.block = muted_frame(" \u2699 Settings (J/K scroll) ");
    settings.wrap = true;
    settings.scroll = app.settings_scroll;
    if (app.settings) {
        settings.lines = settings_lines(*app.settings);
    } else {
        settings.lines = {Line(std::vector<Span>{span("Loading settings\u2026", fg(palette::muted))})};
    }
    settings.render(buffer, body);
}

// Handles three states: a document that exists is streamed through WrappedText, while "not loaded
// yet" and "loaded, but none for today" get short fixed text in a Paragraph. The memo may be null,
// and is used for the streamed document alone.
void draw_working_memory(Buffer& buffer, const Rect& body, const TuiApp& app, WrapMemo* memo) {
    if (app.working_memory && app.working_memory->exists) {
        // The document's lines are built only as far as the view shows them.
        const std::string heading = "Working Memory \u00b7 " + app.working_memory->date;
        WrappedText document;
        document.scroll = app.wm_scroll;
        document.memo = memo;
        document.block = muted_frame(" Working Memory (J/K scroll) ");
        // The callback captures by reference and runs while render is working, so heading is a
        // local of the enclosing block that outlives that call.
        document.lines = [&](const LineSink& sink) {
            const LineView first(std::vector<SpanView>{SpanView{heading, {}, fg(palette::accent, true)}});
            // The sink's answer decides whether to go on. The heading, the empty line and the
            // content are offered in that order, and the first answer other than Next ends the
            // sequence before the content is touched.
            if (sink(first) == Wanted::Next && sink(LineView()) == Wanted::Next) {
                each_content_line(app.working_memory->content, sink);
            }
        };
        document.render(buffer, body);
        return;
    }
    Paragraph document;
    document.wrap = true;
    document.scroll = app.wm_scroll;
    if (!app.working_memory) {
        document.lines = {Line(std::vector<Span>{span("Loading Working Memory\u2026", fg(palette::muted))})};
    } else {
        document.lines = {
            Line(std::vector<Span>{span("\u25c7 ", fg(palette::violet)),
                                   span("No Working Memory for today yet.", fg(palette::muted))}),
            Line(std::vector<Span>{span("It will appear here when the Kdiredava Agent writes today's briefing.",
                                        fg(palette::dim))}),
        };
    }
    document.block = muted_frame(" Working Memory ");
    document.render(buffer, body);
}

}  // namespace tolv::tui
