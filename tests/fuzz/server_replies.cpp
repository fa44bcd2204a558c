// Replies of the memory server and of the other services the program asks (the package index, the
// plugin registry, the Devin API, the connect link's token exchange, the key and its login token, the
// health and the key's probe that doctor judges),
// read by commands run whole (see whole_run.h): every piece after the first byte answers one request.
// The first byte picks a command line, or from kFillViews on fills each view of the terminal
// interface from the replies and draws it, and from kDriveInterface on drives the interface with key
// presses (the first piece, a byte a key) as a person would.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/app/event_loop.h"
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
    // The run's home folder exists, for a command that writes a file there.
    bool home_folder = false;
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
    // Without --overwrite the backup is created on the disk itself, past the run's file system.
    {{"config", "backup", "/home/ann/b.json", "--overwrite"}, false, false, true},
    {{"plugins", "check"}},
    {{"connect", "http://127.0.0.1:9/app?tolv_connect=TOKEN-1", "--skip-tools", "--json"}},
    {{"connect", "http://127.0.0.1:9/app?tolv_connect=TOKEN-1", "--skip-tools"}},
    {{"threads", "sync", "--from", "devin"}, false, true},
    {{"threads", "sync", "--from", "devin", "--apply", "--json"}, false, true},
    {{"threads", "sync", "--from", "devin", "--session-id", "devin-1", "--apply"}, false, true},
    {{"graph", "evolves", "m-1"}},
    {{"working-memory", "history"}},
    {{"spaces", "show", "--space-id", "s-res"}},
    {{"feed", "inbox", "--json"}},
    {{"rules", "show", "r1"}},
    {{"agents", "show", "a1"}},
    {{"schedules", "show", "sch-1"}},
    {{"schedules", "runs", "sch-1"}},
    {{"resources", "get", "tolv://r", "--frontmatter"}},
    // Replies that carry a key or a token.
    {{"key", "--show-login"}},
    {{"key", "--rotate", "--json"}},
    // The server's health and the key's probe, judged as a person's check of the connection judges them.
    {{"doctor"}},
    {{"doctor", "--json"}},
};

// The interface's two modes own the top of the first byte's range. A seed names its mode by its first
// byte; were the modes counted past the end of the table, every scenario appended to it would move
// them, and the interface's seeds (and what the fuzzer grew from them) would silently run a command
// instead. A scenario's own byte is its index, which appending leaves alone too.
constexpr std::uint8_t kFillViews = 0xf0;
constexpr std::uint8_t kDriveInterface = 0xf8;
static_assert(std::size(kScenarios) <= kFillViews, "a scenario's index must stay below the interface's bytes");

tolv::tui::TuiClient interface_client(std::vector<std::string_view> pieces) {
    return tolv::tui::TuiClient(tolv::tui::TuiConfig{std::string(tolv::fuzz::kApiUrl), "tvk_fuzz", "s1", {}},
                                std::make_shared<tolv::fuzz::PiecesTransport>(std::move(pieces)));
}

void fill_views(std::vector<std::string_view> pieces) {
    const tolv::tui::TuiClient client = interface_client(std::move(pieces));
    tolv::tui::TuiApp app("fuzz");
    tolv::tui::Buffer buffer(tolv::tui::Rect{0, 0, 100, 30});
    for (std::size_t view = 0; view < tolv::tui::kViewCount; ++view) {
        app.view = static_cast<tolv::tui::TuiView>(view);
        tolv::tui::load_view(app, client);
        tolv::tui::draw_frame(buffer, app);
    }
}

// A key for each byte: printable ones as typed, the C0 controls as Enter, Tab, Backspace, Esc or
// Ctrl with a letter, the bytes from 0x80 as the keys without a character.
tolv::tui::KeyEvent key_of(std::uint8_t byte) {
    using tolv::tui::KeyCode;
    using tolv::tui::KeyEvent;
    switch (byte) {
    case '\r':
    case '\n': return KeyEvent::key(KeyCode::Enter);
    case '\t': return KeyEvent::key(KeyCode::Tab);
    case 0x08:
    case 0x7f: return KeyEvent::key(KeyCode::Backspace);
    case 0x1b: return KeyEvent::key(KeyCode::Esc);
    default: break;
    }
    if (byte < 0x20) return KeyEvent::ctrl(static_cast<char32_t>('a' + byte - 1));
    if (byte < 0x80) return KeyEvent::character(byte);
    static constexpr KeyCode kKeys[] = {KeyCode::BackTab, KeyCode::Up,     KeyCode::Down,     KeyCode::Left,
                                        KeyCode::Right,   KeyCode::Home,   KeyCode::End,      KeyCode::PageUp,
                                        KeyCode::PageDown, KeyCode::Insert, KeyCode::Delete};
    return KeyEvent::key(kKeys[byte % std::size(kKeys)]);
}

// Every key asks for a frame: a script is cut after this many.
constexpr std::size_t kMostKeys = 32;

class KeyScript final : public tolv::tui::EventSource {
public:
    explicit KeyScript(std::string_view bytes) : m_bytes(bytes.substr(0, kMostKeys)) {}
    std::optional<tolv::tui::KeyEvent> next_key(std::chrono::milliseconds) override {
        if (m_next >= m_bytes.size()) return std::nullopt;
        return key_of(static_cast<std::uint8_t>(m_bytes[m_next++]));
    }
    bool done() const { return m_next >= m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_next = 0;
};

// Draws every fourth frame the loop asks for (a frame takes some twenty milliseconds under the
// sanitizers, most of the time of an input), and the last one when asked, keeping the rows laid out
// from frame to frame as the terminal does.
class Frames final : public tolv::tui::LoopBackend {
public:
    void draw(const tolv::tui::TuiApp& app) override {
        if (m_asked++ % 4 == 0) draw_now(app);
    }
    void draw_now(const tolv::tui::TuiApp& app) { tolv::tui::draw_frame(m_buffer, app, &m_memo); }

private:
    tolv::tui::Buffer m_buffer{tolv::tui::Rect{0, 0, 100, 30}};
    tolv::tui::FrameMemo m_memo;
    std::size_t m_asked = 0;
};

void drive_interface(std::vector<std::string_view> pieces) {
    KeyScript keys(pieces.empty() ? std::string_view() : pieces.front());
    if (!pieces.empty()) pieces.erase(pieces.begin());
    Frames frames;
    tolv::tui::EventLoop loop(interface_client(std::move(pieces)), "fuzz", frames, [](std::string_view) { return true; });
    loop.start();
    while (!keys.done() && loop.turn(keys)) {
    }
    frames.draw_now(loop.app());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tolv::cli::Families families = tolv::all_families();
    if (size == 0)
        return 0;
    std::vector<std::string_view> pieces =
        tolv::fuzz::split_pieces(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (data[0] >= kDriveInterface) {
        drive_interface(std::move(pieces));
        return 0;
    }
    if (data[0] >= kFillViews) {
        fill_views(std::move(pieces));
        return 0;
    }
    const Scenario& scenario = kScenarios[data[0] % std::size(kScenarios)];
    tolv::fuzz::WholeRun run;
    run.err_terminal = scenario.err_terminal;
    if (scenario.home_folder)
        run.fs.add_dir("/home/ann");
    if (scenario.devin) {
        run.env["DEVIN_API_KEY"] = "devin-key";
        run.env["DEVIN_ORG_ID"] = "org-1";
        run.env["DEVIN_API_BASE_URL"] = std::string(tolv::fuzz::kApiUrl);
    }
    run.run(families, scenario.argv, std::move(pieces));
    return 0;
}
