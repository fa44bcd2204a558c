// The name `wiki export` saves under, from a Content-Disposition header the server chose: whatever the
// header holds, the name is one plain file name that cannot leave the output folder or hide itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/wiki/wiki.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string header(reinterpret_cast<const char*>(data), size);
    const auto offered = tolv::file_name_from_content_disposition(header);
    if (offered && header.find(*offered) == std::string::npos) std::abort();
    const std::string name = tolv::wiki_export_file_name(header);
    if (name.empty() || name.front() == '.') std::abort();
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) std::abort();
    if (name != "vantorel-orvane-wiki.zip" && name != offered) std::abort();
    return 0;
}
