// A skill as the server sent it, checked before anything of it touches the disk: safe relative paths,
// no duplicates, declared sizes and digests matching, bounded size and count, and a top-level SKILL.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

struct SkillBundleFile {
    std::string path;  // normalized, "/" between components
    std::string content;
    bool operator==(const SkillBundleFile&) const = default;
};

using SkillBundle = std::vector<SkillBundleFile>;

inline constexpr std::size_t kMaxBundleFiles = 200;
inline constexpr std::size_t kMaxBundleBytes = 5'242'880;

// Throws `Error` "unsafe skill bundle path: {quoted}".
std::string normalize_bundle_path(std::string_view raw);
// Canonical padded standard base64 only. Throws `Error`.
std::string decode_base64_strict(std::string_view coded);
// The reply of GET /skills/{id} with body and files. Throws `Error`.
SkillBundle read_skill_bundle(const Json& reply);

}  // namespace tolv
