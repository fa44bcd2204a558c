// The file part of an upload, read from disk while the request is sent.
#pragma once

#include <string>

#include "core/api/api_client.h"

namespace tolv {

class FileSystem;

// The file part `part_name` of an upload, read from the regular file `path` while the request is sent
// (a large file is never held in memory). Throws `FileError` when the file cannot be opened; a read
// error on the way fails the request with that `FileError`.
MultipartFile streamed_file_part(const FileSystem& fs, const std::string& path, std::string part_name,
                                 std::string file_name, std::string mime_type);

}  // namespace tolv
