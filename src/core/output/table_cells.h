// The program's tables as handlers make them: the table for stdout and its coloured cells.
#pragma once

#include <string>
#include <vector>

#include "core/output/table.h"

namespace tolv {

struct Streams;
class TextOut;

// An empty table for `out`: laid out as for a file (no cell styles, no wrapping) unless colour is
// on, and then fitted to the terminal's width.
Table new_table(const TextOut& out, std::vector<std::string> headers);
// Cells styled dimmed / cyan / green, or by the importance and score rules; a table applies the
// styles only when its colour is on.
Cell dim_cell(std::string text);
Cell cyan_cell(std::string text);
Cell green_cell(std::string text);
Cell importance_cell(double importance);
Cell score_cell(double score);

// An empty table for stdout with these headers. With stdout colour off it is laid out as for a
// file: no cell styles and no wrapping to the terminal width.
Table new_table(const Streams& io, std::vector<std::string> headers);

Cell plain_cell(std::string text);
// Dimmed / cyan / green when stdout colour is on; plain otherwise.
Cell dim_cell(const Streams& io, std::string text);
Cell cyan_cell(const Streams& io, std::string text);
Cell green_cell(const Streams& io, std::string text);
// The importance at one decimal, coloured by the importance rule when stdout colour is on.
Cell importance_cell(const Streams& io, double importance);
// The score at two decimals, coloured by the score rule when stdout colour is on.
Cell score_cell(const Streams& io, double score);

}  // namespace tolv
