// The access control list of a settings file, as the system keeps it in "system.posix_acl_access":
// a list is read whole or not at all, and names no writer it does not hold an entry for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/file_owners.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto writers = tolv::access_acl_writers(value);
    if (!writers) {
        return 0;
    }
    // A version word, then whole entries of eight bytes.
    if (size < 4 || (size - 4) % 8 != 0) std::abort();
    const std::size_t entries = (size - 4) / 8;
    if (writers->users.size() + writers->groups.size() + (writers->owning_group ? 1 : 0) + (writers->others ? 1 : 0) >
        entries) {
        std::abort();
    }
    // The permissions a fix is written from are the three bits of one entry.
    if (writers->owning_group_permissions > 7 || writers->others_permissions > 7) {
        std::abort();
    }
    return 0;
}
