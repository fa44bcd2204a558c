// The name `wiki export` saves under, from a Content-Disposition header the server chose: whatever the
// header holds, the name is one plain file name that cannot leave the output folder or hide itself.
// The same bytes as a name in that folder: whether the write takes it for a leftover temporary file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/wiki/wiki.h"
#include "core/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string header(reinterpret_cast<const char*>(data), size);
    const auto offered = tolv::file_name_from_content_disposition(header);
    if (offered && header.find(*offered) == std::string::npos) std::abort();
    const std::string name = tolv::wiki_export_file_name(header);
    if (name.empty() || name.front() == '.') std::abort();
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) std::abort();
    if (name != "vantorel-orvane-wiki.zip" && name != offered) std::abort();
    // Only the writer's own short pattern names a process.
    if (tolv::offered_temp_name_pid(header)) {
        constexpr std::string_view kPrefix = ".tolv-tmp-";
        if (!header.starts_with(kPrefix)) std::abort();
        const std::string_view stamp = std::string_view(header).substr(kPrefix.size());
        const std::size_t dash = stamp.find('-');
        if (dash == 0 || dash + 7 != stamp.size()) std::abort();
        if (stamp.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) std::abort();
        if (stamp.substr(dash + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos) std::abort();
    }
    return 0;
}
