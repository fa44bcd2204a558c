// The public services the client consults besides the memory server. Their addresses belong to the
// deployment: they are set when the build is configured (the CMake cache variables
// TOLV_PACKAGE_INDEX_URL and TOLV_PLUGIN_REGISTRY_URL) and live in one generated file.
#pragma once

#include <string_view>

namespace tolv {

// The HTTPS base of the package index that publishes the client's releases (no trailing "/").
std::string_view package_index_url();
// The HTTPS address of the public integrations registry document, integrations.json.
std::string_view plugin_registry_url();

}  // namespace tolv
