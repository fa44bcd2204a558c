#include "core/shared_library.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "core/memory_reserve.h"

namespace tolv {
namespace {

// The loader's words where an allocation of its own failed: it keeps no errno with them.
constexpr std::string_view kAllocationFailures[] = {
    "out of memory",
    "cannot allocate dependency",
    "cannot allocate name record",
    "cannot allocate symbol search list",
    "cannot allocate memory for program header",
    "cannot allocate version reference table",
    "cannot allocate address lookup data",
    "cannot create shared object descriptor",
    "cannot create scope list",
    "cannot create search path array",
    "cannot create cache for search path",
    "cannot create RUNPATH/RPATH copy",
    "cannot extend global scope",
};

// Its words where a library could not be mapped into the address space, without errno either: a limit
// on memory reached, or a folder mounted without the right to run what it holds.
constexpr std::string_view kMappingFailures[] = {
    "failed to map segment from shared object",
    "cannot map zero-fill pages",
};

bool names_any(std::string_view reason, std::span<const std::string_view> texts) {
    for (const std::string_view text : texts) {
        if (reason.find(text) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool load_failed_for_want_of_memory(std::string_view reason, bool memory_limited) {
    return reason.find(std::strerror(ENOMEM)) != std::string_view::npos || names_any(reason, kAllocationFailures) ||
           (memory_limited && names_any(reason, kMappingFailures));
}

std::string shared_library_load_failure(const char* name) {
    const char* reason = dlerror();
    if (reason == nullptr) {
        return std::string("loading ") + name + ": not found";
    }
    if (load_failed_for_want_of_memory(reason, memory_limit().has_value())) {
        throw std::bad_alloc();
    }
    return std::string("loading ") + name + ": " + reason;
}

}  // namespace tolv
