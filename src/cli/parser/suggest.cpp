// "tip: a similar ..." suggestions: Jaro similarity over characters, threshold 0.7.
#include <algorithm>
#include <cstdlib>

#include "cli/parser/parser.h"
#include "cli/parser/text.h"

namespace tolv::cli {

double jaro_similarity(std::string_view a, std::string_view b) {
    const std::vector<char32_t> left = code_points(a);
    const std::vector<char32_t> right = code_points(b);
    // An empty side scores 0, which also keeps the divisions by the two lengths below from
    // dividing by zero.
    if (left.empty() || right.empty()) {
        return 0.0;
    }
    const std::size_t longer = std::max(left.size(), right.size());
    // How far apart two equal characters may stand and still match: 6 characters give 2. The guard
    // keeps a length of 1 from wrapping below zero.
    const std::size_t window = longer / 2 > 0 ? longer / 2 - 1 : 0;

    std::vector<bool> right_matched(right.size(), false);
    std::vector<char32_t> left_order;
    std::vector<std::size_t> right_positions;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::size_t from = i > window ? i - window : 0;
        const std::size_t to = std::min(right.size(), i + window + 1);
        for (std::size_t j = from; j < to; ++j) {
            // A right-hand character can be claimed once, so repeated letters aren't counted
            // twice.
            if (!right_matched[j] && right[j] == left[i]) {
                right_matched[j] = true;
                left_order.push_back(left[i]);
                break;
            }
        }
    }
    const std::size_t matches = left_order.size();
    if (matches == 0) {
        return 0.0;
    }
    // Walks the matched characters of both sides in their own order and counts the places where
    // they differ. Two such places make one transposition.
    std::size_t k = 0;
    std::size_t differing = 0;
    for (std::size_t j = 0; j < right.size(); ++j) {
        if (right_matched[j]) {
            if (right[j] != left_order[k]) {
                ++differing;
            }
            ++k;
        }
    }
    const double m = static_cast<double>(matches);
    const double t = static_cast<double>(differing / 2);
    // For "serach" and "search" all 6 match and 2 places differ, so t is 1 and the score is (1 + 1
    // + 5/6) / 3, about 0.94.
    return (m / static_cast<double>(left.size()) + m / static_cast<double>(right.size()) + (m - t) / m) / 3.0;
}

// Returns nothing when no candidate scores above 0.7; an empty typed text scores 0 against every
// name.
std::optional<std::string> did_you_mean(std::string_view typed, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    double best_score = 0.0;
    for (const auto& candidate : candidates) {
        const double score = jaro_similarity(typed, candidate);
        // Ties go to the later candidate: the most similar name wins, the last declared among equals.
        if (score > 0.7 && (!best || score >= best_score)) {
            best = candidate;
            best_score = score;
        }
    }
    return best;
}

}  // namespace tolv::cli
