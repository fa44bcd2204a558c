// Memory set aside at start, only address space until it is needed, for the moment memory runs out.
// An allocation that fails is made again from the reserve's room, piece by piece, rather than thrown:
// it may be made inside a destructor (the JSON library's destruction of a value allocates), where an
// exception would end the process. The run then stops at its next clean point (`stop_if_memory_ran_out`)
// with the error; should the reserve be used up before that, its last piece is given back for what runs
// while the error unwinds, and the allocation fails.
#pragma once

#include <cstddef>
#include <optional>

namespace tolv {

// The limit the process runs under on its address space or on its data (`ulimit -v`, `ulimit -d`), the
// smaller when both are set; none when neither is.
std::optional<std::size_t> memory_limit() noexcept;

// Sets the reserve aside (as much of it as the system gives, down to a last small piece) and installs the
// handler that gives it back. Under a limit the reserve is a small share of it. Call once, at start.
void set_aside_memory_reserve();

// A clean point of a long run (between the sessions of a sync, say): throws std::bad_alloc when memory has
// run out since the run began, the rest of the reserve given back for the unwinding.
void stop_if_memory_ran_out();

// An allocation that is only a wish (room made ahead for what may come): while one lives, a failed
// allocation throws at once and the reserve is left as it is.
class WishedAllocation {
public:
    WishedAllocation() noexcept;
    ~WishedAllocation();
    WishedAllocation(const WishedAllocation&) = delete;
    WishedAllocation& operator=(const WishedAllocation&) = delete;

private:
    void (*m_handler)();
};

}  // namespace tolv
