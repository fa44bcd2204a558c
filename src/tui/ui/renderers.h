// The small pieces a frame is put together from: the palette, the text functions, list rows,
// detail panes, the light markup of longer texts, the rows of the Settings view and of the help, and
// the memory editor box. Texts are counted and cut in characters, never in bytes or columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/app/tui_app.h"
#include "tui/term/widgets.h"

namespace tolv::tui::palette {

inline constexpr Rgb accent{6, 182, 212};
inline constexpr Rgb muted{140, 150, 170};
inline constexpr Rgb violet{167, 139, 250};
inline constexpr Rgb dim{82, 92, 112};
inline constexpr Rgb amber{251, 191, 36};
inline constexpr Rgb green{74, 222, 128};
inline constexpr Rgb red{248, 113, 113};
inline constexpr Rgb panel{14, 21, 32};

}  // namespace tolv::tui::palette

namespace tolv::tui {

// A style of one foreground colour, bold or not.
Style fg(Rgb colour, bool bold = false);
Span span(std::string text, Style style = {});

// The list rectangle and the detail rectangle: side by side from 92 columns, else stacked.
std::pair<Rect, Rect> split_list_detail(const Rect& area);
// The middle of the area, `width_percent` wide and `height_percent` high.
Rect centered_rect(std::uint16_t width_percent, std::uint16_t height_percent, const Rect& area);

// Line feeds as blanks; longer than `max` characters: the first max − 1 and "…".
std::string clip_line(std::string_view text, std::size_t max);
// "●" for the filled part of `width`, "·" for the rest.
std::string importance_bar(double value, std::size_t width);
Style severity_style(std::string_view severity);
std::string feed_kind_label(std::string_view event_type);
Rgb kind_colour(std::string_view event_type);

ListItem memory_row(const MemoryRow& row);
ListItem thread_row(const ThreadRow& row);
ListItem feed_row(const FeedEventRow& row);
Line recent_memory_row(const MemoryRow& row);

std::vector<Line> memory_detail(const MemoryRow& row);
std::vector<Line> thread_detail(const ThreadRow& row, std::string_view transcript);
std::vector<Line> feed_detail(const FeedEventRow& row);

std::vector<Line> content_lines(std::string_view text);
Line render_markdown_line(std::string_view line);
std::vector<Line> transcript_lines(std::string_view text);
Line role_line(std::string_view label, Rgb colour, std::string_view rest);

// The same lines handed to a sink one at a time as views into the row's texts, built only as far as
// the sink asks: a pane that shows the top of a long memory reads only that top. The functions above
// are these, collected.
void memory_detail_lines(const MemoryRow& row, const LineSink& sink);
void thread_detail_lines(const ThreadRow& row, std::string_view transcript, const LineSink& sink);
void feed_detail_lines(const FeedEventRow& row, const LineSink& sink);
// False when the sink wanted no more.
bool each_content_line(std::string_view text, const LineSink& sink);
bool each_transcript_line(std::string_view text, const LineSink& sink);
LineView markdown_line_view(std::string_view line);

void section_heading(std::vector<Line>& lines, std::string_view name);
void setting_row(std::vector<Line>& lines, std::string_view label, std::string_view value);
Line help_row(Style key_style, std::string_view key, std::string_view description);

// The counts of characters and lines of a text that changes at its end (typed, erased), kept from one
// frame to the next: only what changed since the text was last counted is counted; a text changed
// elsewhere is counted anew.
class TextCounts {
public:
    void update(std::string_view text);
    std::size_t chars() const { return m_chars; }
    std::size_t lines() const { return m_line_feeds + (!m_text.empty() && m_text.back() != '\n' ? 1 : 0); }

private:
    std::string m_text;  // as last counted
    std::size_t m_chars = 0;
    std::size_t m_line_feeds = 0;
};

// What the editor keeps between frames: the rows of its content and its counts.
struct EditorMemo {
    WrapMemo content;
    TextCounts counts;
};

// The memory editor over the middle of `area`; with a memo kept between frames, a long content is
// neither laid out nor counted again on every frame.
void draw_memory_editor(Buffer& buffer, const Rect& area, const TuiApp& app, std::string_view heading,
                        std::string_view save_hint, EditorMemo* memo = nullptr);

// `text` padded with blanks to `width` characters (never cut).
std::string pad_to(std::string_view text, std::size_t width);

}  // namespace tolv::tui
