// Colour per stream and the colour rules of importance and score values.
#pragma once

#include <string>

#include "core/output/style.h"

namespace tolv {

struct Streams;

// Whether colour is on for stdout / stderr in this run (decided once when the streams were made:
// `NO_COLOR` absent and the stream a terminal).
bool color_enabled_stdout(const Streams& io);
bool color_enabled_stderr(const Streams& io);

// Importance: green from 0.7, yellow from 0.4, dimmed below.
TextStyle importance_style(double importance);
// Score: bold green from 0.8, green from 0.5, yellow from 0.3, dimmed below.
TextStyle score_style(double score);

// `value` with exactly `decimals` decimals, rounded as standard decimal formatting does.
std::string format_decimals(double value, int decimals);
// The shortest decimal text that reads back as the same 64-bit float, never with an exponent and
// without a fraction for whole numbers ("0.7", "1", "100000000000000000000").
std::string format_shortest_decimal(double value);

// The importance at one decimal, painted for stdout.
std::string paint_importance(const Streams& io, double importance);
// The score at two decimals, painted for stdout.
std::string paint_score(const Streams& io, double score);

}  // namespace tolv
