// The chat-export detection `threads import` and `import` run on a file named on the command line:
// the first line of the input is the file's name (its extension decides what is read), the rest its
// bytes in the in-memory file system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/memory_file_system.h"
#include "sync/export_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const std::string name(input.substr(0, line_end));
    const std::string_view content = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return 0;
    const std::string path = "/home/ann/exports/" + name;
    tolv::test::MemoryFileSystem fs;
    fs.add_file(path, std::string(content));

    const auto kind = tolv::detect_bulk_export_kind(path, fs);
    const bool bulk = tolv::is_bulk_export_path(path, fs);
    (void)tolv::is_known_export_archive_name(name);
    // The two checks agree, and an archive is known by its extension alone.
    const auto extension = tolv::lower_file_extension(path);
    if (kind == tolv::BulkExportKind::Json && !bulk) std::abort();
    if (bulk && !kind) std::abort();
    if (kind == tolv::BulkExportKind::Archive && extension != "zip" && extension != "htm" && extension != "html") {
        std::abort();
    }
    return 0;
}
