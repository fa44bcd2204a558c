// config.json as the program loads it: the document, then the connection settings read from it.
// The file lies in the process's folder, named by TOLV_CLI_CONFIG_DIR (the loader reads the disk).
// The same bytes as a name in its folder: whether a write takes it for a leftover temporary file; and
// as the system's table of locks, where a writer looks for who holds its lock.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/config/cli_config.h"
#include "core/config/connection_settings.h"
#include "core/env.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "process_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = tolv::fuzz::process_folder();
    {
        std::ofstream file(folder + "/config.json", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const tolv::MapEnv env{{"TOLV_CLI_CONFIG_DIR", folder}};
    const tolv::Json config = tolv::read_cli_config(env);
    (void)tolv::resolve_space_from_config(config);
    (void)tolv::resolve_api_url(std::nullopt, env);
    (void)tolv::resolve_api_key(env);
    (void)tolv::default_space_id(env);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)tolv::atomic_temp_name_pid("config.json", bytes);
    (void)tolv::lock_holder_pid(bytes, 0xfe, 0, 247066);
    return 0;
}
