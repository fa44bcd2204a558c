// Where the client-owned skill projection keeps its state, and whether it is in charge at all: a
// remote server leaves the agent hosts' skills folders to this client, a local one keeps them itself.
//
// One destination is one pair of server and credential, named by a digest of both; the same digest
// keys background capture's state, so the two never disagree about which server a file belongs to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolv {

class Clock;
class Env;
class FileSystem;

// What the projection touches outside memory: its files, the environment it is found through, and
// the clock that names its temporary files.
struct ProjectionIo {
    FileSystem& fs;
    const Env& env;
    Clock& clock;
};

struct ProjectionPaths {
    std::string skills_home;
    std::string destination_dir;
    std::string projection_root;
    std::string desktop_settings_file;
    std::string home_dir;
    std::string config_dir;
};

// 64 lower-case hex digits of SHA-256 over the base URL, one zero byte and the API key (empty when
// the run has none).
std::string compute_destination_identity(std::string_view base_url, std::string_view api_key);

// True unless the URL names this machine (the shared loopback test, user info included) and its path
// holds no "/remote-api"; text that is no URL counts as remote.
bool is_remote_base_url(std::string_view base_url);

std::optional<std::string> resolve_home_dir(const Env& env);
std::string resolve_config_dir(const Env& env, const std::string& home);
std::string resolve_desktop_settings_file(const Env& env, const std::string& home);

// Throws `Error`: "could not resolve the local home directory", "invalid Skill projection
// destination identity".
ProjectionPaths resolve_projection_paths(const Env& env, std::string_view destination_id);

// `dir` / `name`.
std::string path_join(std::string_view dir, std::string_view name);
std::string path_parent(std::string_view path);
std::string_view path_file_name(std::string_view path);

// "{pid}-{nanos}", the tail of every hidden temporary name of the projection (nanoseconds since
// 1970, 0 before it).
std::string hidden_name_stamp(const Clock& clock);

}  // namespace tolv
