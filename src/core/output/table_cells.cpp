/*
 * Builds tables and cells whose look depends on whether colour is on. The table factories copy the
 * colour setting into the layout and pass the width only with colour, so plain output is not
 * wrapped. Cells made without a stream carry their style and leave the decision to the table,
 * while those made with one lose it at once when stdout colour is off.
 */
#include "core/output/table_cells.h"

#include "core/output/color.h"
#include "core/output/text_out.h"
#include "core/streams.h"

namespace tolv {
namespace {

// Takes the text by value and moves it on, so callers can hand over a temporary without a copy.
Cell styled_cell(const Streams& io, std::string text, const TextStyle& style) {
    return Cell(std::move(text), io.out_color ? style : TextStyle{});
}

}  // namespace

Table new_table(const Streams& io, std::vector<std::string> headers) {
    return Table(std::move(headers), TableLayout{io.out_color, io.out_color ? io.out_width : 0});
}

Table new_table(const TextOut& out, std::vector<std::string> headers) {
    return Table(std::move(headers), TableLayout{out.color(), out.color() ? out.width() : 0});
}

Cell dim_cell(std::string text) {
    return Cell(std::move(text), TextStyle{{}, {}, {}, Dimmed});
}

Cell cyan_cell(std::string text) {
    return Cell(std::move(text), style_fg(BasicColor::Cyan));
}

Cell green_cell(std::string text) {
    return Cell(std::move(text), style_fg(BasicColor::Green));
}

Cell importance_cell(double importance) {
    // The number is rounded for display only; the style rule gets the full value.
    return Cell(format_decimals(importance, 1), importance_style(importance));
}

Cell score_cell(double score) {
    return Cell(format_decimals(score, 2), score_style(score));
}

Cell plain_cell(std::string text) {
    return Cell(std::move(text));
}

Cell dim_cell(const Streams& io, std::string text) {
    return styled_cell(io, std::move(text), TextStyle{{}, {}, {}, Dimmed});
}

Cell cyan_cell(const Streams& io, std::string text) {
    return styled_cell(io, std::move(text), style_fg(BasicColor::Cyan));
}

Cell green_cell(const Streams& io, std::string text) {
    return styled_cell(io, std::move(text), style_fg(BasicColor::Green));
}

Cell importance_cell(const Streams& io, double importance) {
    // Same text as the variant without a stream; only the style depends on `io`.
    return styled_cell(io, format_decimals(importance, 1), importance_style(importance));
}

Cell score_cell(const Streams& io, double score) {
    return styled_cell(io, format_decimals(score, 2), score_style(score));
}

}  // namespace tolv
