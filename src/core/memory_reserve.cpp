#include "core/memory_reserve.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tolv {
namespace {

// The reserve, in pieces: one is given for each allocation that fails until the last, which is kept for
// the unwinding. A limit too tight for a whole piece still leaves a smaller one.
constexpr std::size_t kPieceBytes = std::size_t{8} * 1024 * 1024;
constexpr std::size_t kLeastPieceBytes = std::size_t{256} * 1024;
// Under a limit the whole reserve is one part in this many of it: the run it is there for needs the rest
// of the room, and a reserve of the full size would end under a tight limit a run that fits without one.
constexpr std::size_t kLimitParts = 16;
std::array<void*, 4> g_pieces{};
std::size_t g_held = 0;
bool g_ran_out = false;

void give_back_piece() noexcept {
    std::free(g_pieces[--g_held]);
    g_pieces[g_held] = nullptr;
}

void on_out_of_memory() {
    g_ran_out = true;
    if (g_held > 1) {
        give_back_piece();
        return;
    }
    if (g_held == 1) {
        give_back_piece();
    }
    throw std::bad_alloc();
}

}  // namespace

std::optional<std::size_t> memory_limit() noexcept {
    std::optional<std::size_t> least;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
            continue;
        }
        const auto bytes = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
        least = std::min(least.value_or(bytes), bytes);
    }
    return least;
}

void set_aside_memory_reserve() {
    std::size_t size = kPieceBytes;
    if (const std::optional<std::size_t> limit = memory_limit()) {
        size = std::clamp(*limit / kLimitParts / g_pieces.size(), kLeastPieceBytes, kPieceBytes);
    }
    while (g_held < g_pieces.size() && size >= kLeastPieceBytes) {
        if (void* piece = std::malloc(size)) {
            g_pieces[g_held++] = piece;
        } else {
            size /= 2;
        }
    }
    std::set_new_handler(on_out_of_memory);
}

void stop_if_memory_ran_out() {
    if (!g_ran_out) {
        return;
    }
    while (g_held > 0) {
        give_back_piece();
    }
    throw std::bad_alloc();
}

WishedAllocation::WishedAllocation() noexcept : m_handler(std::set_new_handler(nullptr)) {}

WishedAllocation::~WishedAllocation() {
    std::set_new_handler(m_handler);
}

}  // namespace tolv
