// Paths handed to a server on this machine (export and import): the server does not share our working
// folder or know our home, so a path typed relative to them is made absolute first.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

class Env;

// With a remote base URL: `path` unchanged. With a loopback one: a leading "~" becomes `HOME` (else
// `USERPROFILE`; empty counts as unset) followed by the rest of the path; an absolute path is returned
// as it is; a relative one is joined to `TOLV_CLI_ORIGINAL_CWD` when set (even empty), else to the
// current folder, else to ".". Folder names that are not UTF-8 are shown with U+FFFD: the result is
// text for a request body.
std::string resolve_server_local_path(std::string_view path, std::string_view base_url, const Env& env);

}  // namespace tolv
