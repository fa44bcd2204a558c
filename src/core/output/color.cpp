/*
 * Chooses the look of importance and score values and writes them with a fixed number of decimals.
 * Thresholds are tested from the highest down, so the first match decides, and NaN, which fails
 * each comparison, ends up dimmed. The painters hand text and style to `paint` together with the
 * streams.
 */
#include "core/output/color.h"

#include <cstdio>

#include "core/streams.h"

namespace tolv {

bool color_enabled_stdout(const Streams& io) {
    return io.out_color;
}

bool color_enabled_stderr(const Streams& io) {
    return io.err_color;
}

TextStyle importance_style(double importance) {
    if (importance >= 0.7) {
        return style_fg(BasicColor::Green);
    }
    if (importance >= 0.4) {
        return style_fg(BasicColor::Yellow);
    }
    return TextStyle{{}, {}, {}, Dimmed};
}

TextStyle score_style(double score) {
    if (score >= 0.8) {
        return style_fg(BasicColor::Green, Bold);
    }
    if (score >= 0.5) {
        return style_fg(BasicColor::Green);
    }
    if (score >= 0.3) {
        return style_fg(BasicColor::Yellow);
    }
    return TextStyle{{}, {}, {}, Dimmed};
}

std::string format_decimals(double value, int decimals) {
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (length < 0) {
        return {};
    }
    // `snprintf` returns the length without the terminating null, so a length equal to the buffer
    // size was already cut short and needs the larger string.
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string paint_importance(const Streams& io, double importance) {
    // The style follows the unrounded value: 0.69 prints as "0.7" but is yellow.
    return paint(io, format_decimals(importance, 1), importance_style(importance));
}

std::string paint_score(const Streams& io, double score) {
    return paint(io, format_decimals(score, 2), score_style(score));
}

}  // namespace tolv
