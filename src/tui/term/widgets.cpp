#include "tui/term/widgets.h"

#include <algorithm>

#include "core/output/terminal_text.h"

namespace tolv::tui {
namespace {

struct Piece {
    std::string_view grapheme;
    const Style* style;
    std::size_t width;
    bool blank;
};

std::vector<Piece> pieces_of(const Line& line) {
    std::vector<Piece> pieces;
    for (const Span& span : line.spans) {
        for (std::string_view grapheme : split_graphemes(span.text)) {
            pieces.push_back({grapheme, &span.style, display_width(grapheme), grapheme == " "});
        }
    }
    return pieces;
}

Line line_of(const std::vector<Piece>& pieces, std::size_t begin, std::size_t end, const Style& line_style) {
    Line line;
    line.style = line_style;
    for (std::size_t i = begin; i < end; ++i) {
        if (line.spans.empty() || line.spans.back().style != *pieces[i].style) {
            line.spans.push_back({std::string(), *pieces[i].style});
        }
        line.spans.back().text.append(pieces[i].grapheme);
    }
    return line;
}

// The widget's base style over its rectangle and its block around it; the rectangle left inside.
Rect render_frame(Buffer& buffer, const Rect& area, const Style& style, const std::optional<Block>& block) {
    const Rect region = area.intersection(buffer.area());
    buffer.set_style(region, style);
    if (!block) {
        return region;
    }
    block->render(buffer, region);
    return block->inner(region);
}

}  // namespace

std::vector<Rect> split(const Rect& area, Direction direction, const std::vector<Constraint>& constraints) {
    const int total = direction == Direction::Vertical ? area.height : area.width;
    std::vector<int> sizes;
    std::vector<std::size_t> minimums;
    for (const Constraint& constraint : constraints) {
        switch (constraint.kind) {
            case Constraint::Kind::Length:
                sizes.push_back(constraint.value);
                break;
            case Constraint::Kind::Min:
                sizes.push_back(constraint.value);
                minimums.push_back(sizes.size() - 1);
                break;
            case Constraint::Kind::Percentage:
                sizes.push_back(total * std::min<int>(constraint.value, 100) / 100);
                break;
            case Constraint::Kind::Ratio:
                sizes.push_back(constraint.denominator == 0
                                    ? 0
                                    : std::min(total, total * constraint.value / constraint.denominator));
                break;
        }
    }
    int used = 0;
    for (int size : sizes) {
        used += size;
    }
    int left = total - used;
    if (left > 0 && !sizes.empty()) {
        if (minimums.empty()) {
            sizes.back() += left;
        } else {
            const int share = left / static_cast<int>(minimums.size());
            int remainder = left % static_cast<int>(minimums.size());
            for (std::size_t index : minimums) {
                sizes[index] += share + (remainder > 0 ? 1 : 0);
                remainder = std::max(0, remainder - 1);
            }
        }
    }
    for (std::size_t i = sizes.size(); left < 0 && i-- > 0;) {
        const int cut = std::min(sizes[i], -left);
        sizes[i] -= cut;
        left += cut;
    }
    std::vector<Rect> rects;
    int offset = 0;
    for (int size : sizes) {
        Rect rect = area;
        if (direction == Direction::Vertical) {
            rect.y = static_cast<std::uint16_t>(area.y + offset);
            rect.height = static_cast<std::uint16_t>(size);
        } else {
            rect.x = static_cast<std::uint16_t>(area.x + offset);
            rect.width = static_cast<std::uint16_t>(size);
        }
        rects.push_back(rect);
        offset += size;
    }
    return rects;
}

std::size_t Line::width() const {
    std::size_t total = 0;
    for (const Span& span : spans) {
        total += display_width(span.text);
    }
    return total;
}

std::uint16_t draw_line(Buffer& buffer, std::uint16_t x, std::uint16_t y, const Line& line, std::uint16_t max_width) {
    const std::uint32_t end = std::uint32_t{x} + max_width;
    std::uint16_t column = x;
    for (const Span& span : line.spans) {
        if (column >= end) {
            break;
        }
        column = buffer.set_string(column, y, span.text, line.style.patched(span.style),
                                   static_cast<std::uint16_t>(end - column));
    }
    return column;
}

Rect Block::inner(const Rect& area) const {
    switch (borders) {
        case Borders::None:
            return area;
        case Borders::All:
            return area.inner(1, 1);
        case Borders::Top:
            return area.height == 0 ? area
                                    : Rect{area.x, static_cast<std::uint16_t>(area.y + 1), area.width,
                                           static_cast<std::uint16_t>(area.height - 1)};
        case Borders::TopAndBottom:
            return area.inner(0, 1);
    }
    return area;
}

void Block::render(Buffer& buffer, const Rect& area) const {
    const Rect region = area.intersection(buffer.area());
    buffer.set_style(region, style);
    if (region.width == 0 || region.height == 0) {
        return;
    }
    const std::uint16_t right = static_cast<std::uint16_t>(region.right() - 1);
    const std::uint16_t bottom = static_cast<std::uint16_t>(region.bottom() - 1);
    const auto horizontal = [&](std::uint16_t row) {
        for (std::uint16_t column = region.x; column <= right; ++column) {
            buffer.set_string(column, row, "─", border_style);
        }
    };
    if (borders == Borders::Top || borders == Borders::TopAndBottom) {
        horizontal(region.y);
    }
    if (borders == Borders::TopAndBottom && region.height >= 2) {
        horizontal(bottom);
    }
    if (borders == Borders::All && region.width >= 2 && region.height >= 2) {
        const bool rounded = border_kind == BorderKind::Rounded;
        horizontal(region.y);
        horizontal(bottom);
        for (std::uint16_t row = region.y + 1; row < bottom; ++row) {
            buffer.set_string(region.x, row, "│", border_style);
            buffer.set_string(right, row, "│", border_style);
        }
        buffer.set_string(region.x, region.y, rounded ? "╭" : "┌", border_style);
        buffer.set_string(right, region.y, rounded ? "╮" : "┐", border_style);
        buffer.set_string(region.x, bottom, rounded ? "╰" : "└", border_style);
        buffer.set_string(right, bottom, rounded ? "╯" : "┘", border_style);
    }
    if (title) {
        const bool sides = borders == Borders::All;
        if (sides && region.width <= 2) {
            return;
        }
        const std::uint16_t start = sides ? region.x + 1 : region.x;
        const std::uint16_t room = sides ? region.width - 2 : region.width;
        draw_line(buffer, start, region.y, *title, room);
    }
}

std::vector<Line> wrap_line(const Line& line, std::uint16_t width) {
    const std::vector<Piece> pieces = pieces_of(line);
    std::vector<Line> rows;
    if (width == 0) {
        return rows;
    }
    std::size_t begin = 0;
    while (begin < pieces.size()) {
        std::size_t used = 0;
        std::size_t end = begin;
        std::optional<std::size_t> last_blank;
        while (end < pieces.size() && used + pieces[end].width <= width) {
            if (pieces[end].blank) {
                last_blank = end;
            }
            used += pieces[end].width;
            ++end;
        }
        if (end == begin) {
            ++end;  // a character wider than the row still moves the text on
        } else if (end < pieces.size() && !pieces[end].blank && last_blank && *last_blank > begin) {
            end = *last_blank;  // break before the word that does not fit
        }
        rows.push_back(line_of(pieces, begin, end, line.style));
        begin = end;
        // The blanks where a line was broken are not carried to the next one.
        while (begin < pieces.size() && pieces[begin].blank) {
            ++begin;
        }
    }
    if (rows.empty()) {
        rows.push_back(Line(std::vector<Span>{}, line.style));
    }
    return rows;
}

void Paragraph::render(Buffer& buffer, const Rect& area) const {
    const Rect text_area = render_frame(buffer, area, style, block);
    if (text_area.area() == 0) {
        return;
    }
    std::size_t row = 0;
    const auto draw = [&](const Line& line) {
        if (row >= scroll && row - scroll < text_area.height) {
            std::uint16_t x = text_area.x;
            if (alignment == Alignment::Center) {
                const std::size_t width = line.width();
                if (width < text_area.width) {
                    x = static_cast<std::uint16_t>(x + (text_area.width - width) / 2);
                }
            }
            draw_line(buffer, x, static_cast<std::uint16_t>(text_area.y + row - scroll), line,
                      static_cast<std::uint16_t>(text_area.right() - x));
        }
        ++row;
    };
    for (const Line& line : lines) {
        if (row >= std::size_t{scroll} + text_area.height) {
            break;
        }
        if (wrap) {
            for (const Line& part : wrap_line(line, text_area.width)) {
                draw(part);
            }
        } else {
            draw(line);
        }
    }
}

void render_lines(Buffer& buffer, const Rect& area, std::vector<Line> lines) {
    Paragraph paragraph;
    paragraph.lines = std::move(lines);
    paragraph.render(buffer, area);
}

void List::render(Buffer& buffer, const Rect& area) const {
    const Rect list_area = render_frame(buffer, area, style, block);
    if (list_area.area() == 0 || items.empty()) {
        return;
    }
    const std::size_t chosen = selected ? std::min(*selected, items.size() - 1) : 0;
    // The first item shown: the earliest from which the selected one still fits.
    std::size_t first = 0;
    if (selected) {
        std::size_t height = 0;
        first = chosen + 1;
        while (first > 0 && height + items[first - 1].lines.size() <= list_area.height) {
            height += items[first - 1].lines.size();
            --first;
        }
        if (first > chosen) {
            first = chosen;
        }
    }
    const std::uint16_t symbol_width = selected ? static_cast<std::uint16_t>(display_width(highlight_symbol)) : 0;
    const std::string blank_symbol(symbol_width, ' ');
    std::uint16_t y = list_area.y;
    for (std::size_t index = first; index < items.size() && y < list_area.bottom(); ++index) {
        const ListItem& item = items[index];
        const bool is_selected = selected && index == chosen;
        const std::uint16_t rows =
            static_cast<std::uint16_t>(std::min<std::size_t>(std::max<std::size_t>(item.lines.size(), 1),
                                                             list_area.bottom() - y));
        const Rect row_area{list_area.x, y, list_area.width, rows};
        buffer.set_style(row_area, item.style);
        for (std::uint16_t line = 0; line < rows; ++line) {
            std::uint16_t x = list_area.x;
            if (symbol_width > 0) {
                x = buffer.set_string(x, static_cast<std::uint16_t>(y + line),
                                      is_selected && line == 0 ? highlight_symbol : blank_symbol, item.style,
                                      list_area.width);
            }
            if (line < item.lines.size() && x < list_area.right()) {
                draw_line(buffer, x, static_cast<std::uint16_t>(y + line), item.lines[line],
                          static_cast<std::uint16_t>(list_area.right() - x));
            }
        }
        if (is_selected) {
            buffer.set_style(row_area, highlight_style);
        }
        y = static_cast<std::uint16_t>(y + rows);
    }
}

void render_clear(Buffer& buffer, const Rect& area) {
    buffer.clear(area);
}

}  // namespace tolv::tui
