// The stable sorts of the importers. They stay within bounds whatever the comparison answers, so an
// ordering that treats NaN as equal to everything (newest-first listings) can never run off a list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tolv::sessions {

// Stable insertion sort of `items`, whose first `sorted` elements are already in order.
template <class T, class Before>
void insertion_sort_by(std::vector<T>& items, Before before, std::size_t sorted = 1) {
    for (std::size_t i = sorted < 1 ? 1 : sorted; i < items.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && before(items[i], items[j - 1])) {
            --j;
        }
        if (j != i) {
            T moving = std::move(items[i]);
            for (std::size_t k = i; k > j; --k) {
                items[k] = std::move(items[k - 1]);
            }
            items[j] = std::move(moving);
        }
    }
}

// Stable merge sort: insertion for short lists, bottom-up merges above that.
template <class T, class Before>
void stable_sort_by(std::vector<T>& items, Before before) {
    constexpr std::size_t kInsertionLimit = 20;
    if (items.size() <= kInsertionLimit) {
        insertion_sort_by(items, before);
        return;
    }
    std::vector<T> buffer;
    buffer.reserve(items.size());
    for (std::size_t width = 1; width < items.size(); width *= 2) {
        buffer.clear();
        for (std::size_t left = 0; left < items.size(); left += 2 * width) {
            const std::size_t middle = std::min(left + width, items.size());
            const std::size_t right = std::min(left + 2 * width, items.size());
            std::size_t a = left;
            std::size_t b = middle;
            while (a < middle && b < right) {
                if (before(items[b], items[a])) {
                    buffer.push_back(std::move(items[b++]));
                } else {
                    buffer.push_back(std::move(items[a++]));
                }
            }
            while (a < middle) {
                buffer.push_back(std::move(items[a++]));
            }
            while (b < right) {
                buffer.push_back(std::move(items[b++]));
            }
        }
        items.swap(buffer);
    }
}

}  // namespace tolv::sessions
