// What the skill projection reads from files other programs or earlier runs left, and from the
// server's skill replies: the control file, host and copy markers, the aside names of entries in a
// host's folder and the names of its writers' temporary files, the manifest, SKILL.md front matter,
// the desktop settings document it rewrites, and skill bundles; and the verdict on a plain scalar name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "core/json/bounded_json.h"
#include "skill_projection/bundle.h"
#include "skill_projection/control.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/hosts.h"
#include "skill_projection/install.h"
#include "skill_projection/names.h"
#include "skill_projection/paths.h"
#include "support/plain_scalar_names.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)tolv::parse_projection_control(text);
    } catch (const tolv::Error&) {
    }
    (void)tolv::parse_host_marker(text);
    (void)tolv::parse_managed_copy_marker(text);
    (void)tolv::aside_name_pid(text);
    (void)tolv::aside_name_target(text);
    (void)tolv::hidden_temp_name_pid(".vantorel-orvane-marker-", text);
    (void)tolv::parse_front_matter_name(text);
    // A plain scalar read in one pass at any length; short ones agree with the core schema's pattern,
    // which can be asked only of those.
    const bool is_string = tolv::plain_scalar_is_string(text);
    if (text.size() <= 64 && is_string != tolv::test::reference_plain_scalar_is_string(text)) {
        std::abort();
    }
    try {
        (void)tolv::set_document_member(text, "skillHostDirs", tolv::Json{{"codex", "/x"}});
    } catch (const tolv::Error&) {
    }
    if (const auto reply = tolv::try_parse_outside_json(text)) {
        try {
            (void)tolv::read_skill_bundle(*reply);
        } catch (const tolv::Error&) {
        }
    }
    tolv::test::MemoryFileSystem fs;
    fs.add_file("/r/a/SKILL.md", text);
    fs.add_file("/r/.vantorel-orvane-projection.json", text);
    (void)tolv::read_projection_manifest(fs, "/r");
    (void)tolv::read_skill_md_name(fs, "/r/a");
    return 0;
}
