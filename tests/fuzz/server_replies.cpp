// Replies of the memory server and of the other services the program asks (the package index, the
// plugin registry, the Devin API, the connect link's token exchange), read by commands run whole (see
// whole_run.h): every piece after the first byte answers one request. The first byte picks a command
// line; the values past the table fill each view of the terminal interface from the replies and
// draw it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tui/app/load_view.h"
#include "tui/app/tui_app.h"
#include "tui/client/tui_client.h"
#include "tui/term/buffer.h"
#include "tui/ui/frame.h"
#include "whole_run.h"

namespace {

struct Scenario {
    std::array<std::string_view, 12> argv;
    bool err_terminal = false;
    bool devin = false;
};

constexpr Scenario kScenarios[] = {
    {{"memories", "search", "q"}},
    {{"memories", "search", "q", "--json"}},
    {{"memories", "list"}},
    {{"memories", "show", "m-1"}},
    {{"memories", "add", "note", "--space", "Research"}},
    {{"threads", "list"}},
    {{"threads", "show", "t1"}},
    {{"threads", "search", "q"}},
    {{"spaces", "list"}},
    {{"feed", "inbox"}},
    {{"graph", "expand", "m-1", "--depth", "2"}},
    {{"stats"}},
    {{"status"}, true},
    {{"status", "--json"}},
    {{"models", "status"}},
    {{"working-memory"}},
    {{"working-memory", "patch", "--heading", "## Focus Areas", "--content", "a"}},
    {{"working-memory", "edit", "-m", "x"}},
    {{"rules", "list"}},
    {{"schedules", "list"}},
    {{"agents", "list"}},
    {{"ontology", "show"}},
    {{"config", "settings"}},
    {{"config", "backup", "/home/ann/b.json"}},
    {{"plugins", "check"}},
    {{"connect", "http://127.0.0.1:9/app?tolv_connect=TOKEN-1", "--skip-tools", "--json"}},
    {{"connect", "http://127.0.0.1:9/app?tolv_connect=TOKEN-1", "--skip-tools"}},
    {{"threads", "sync", "--from", "devin"}, false, true},
    {{"threads", "sync", "--from", "devin", "--apply", "--json"}, false, true},
    {{"threads", "sync", "--from", "devin", "--session-id", "devin-1", "--apply"}, false, true},
    {{"graph", "evolves", "m-1"}},
    {{"spaces", "show", "--space-id", "s-res"}},
};

void fill_views(std::vector<std::string_view> pieces) {
    const tolv::tui::TuiClient client(tolv::tui::TuiConfig{std::string(tolv::fuzz::kApiUrl), "tvk_fuzz", "s1", {}},
                                      std::make_shared<tolv::fuzz::PiecesTransport>(std::move(pieces)));
    tolv::tui::TuiApp app("fuzz");
    tolv::tui::Buffer buffer(tolv::tui::Rect{0, 0, 100, 30});
    for (std::size_t view = 0; view < tolv::tui::kViewCount; ++view) {
        app.view = static_cast<tolv::tui::TuiView>(view);
        tolv::tui::load_view(app, client);
        tolv::tui::draw_frame(buffer, app);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tolv::cli::Families families = tolv::all_families();
    if (size == 0)
        return 0;
    std::vector<std::string_view> pieces =
        tolv::fuzz::split_pieces(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::size_t choice = data[0] % (std::size(kScenarios) + 1);
    if (choice == std::size(kScenarios)) {
        fill_views(std::move(pieces));
        return 0;
    }
    const Scenario& scenario = kScenarios[choice];
    tolv::fuzz::WholeRun run;
    run.err_terminal = scenario.err_terminal;
    if (scenario.devin) {
        run.env["DEVIN_API_KEY"] = "devin-key";
        run.env["DEVIN_ORG_ID"] = "org-1";
        run.env["DEVIN_API_BASE_URL"] = std::string(tolv::fuzz::kApiUrl);
    }
    run.run(families, scenario.argv, std::move(pieces));
    return 0;
}
