// What the skill projection reads from files other programs or earlier runs left, and from the
// server's skill replies: the control file, host and copy markers, the aside names of entries in a
// host's folder and the names of its writers' temporary files, the manifest, SKILL.md front matter,
// the desktop settings document it rewrites, and skill bundles; and the verdict on a plain scalar name.
// A text of two JSON values parted by a NUL byte compares them as a skill's download is compared with
// its listed entry (json_meaning.h): a value means itself, the answer is the same both ways round, and
// two numbers (or a number and a string) that mean the same read as the same double.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json/bounded_json.h"
#include "core/json/json_document.h"
#include "core/json/json_meaning.h"
#include "core/json/json_scan.h"
#include "skill_projection/bundle.h"
#include "skill_projection/control.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/hosts.h"
#include "skill_projection/install.h"
#include "skill_projection/names.h"
#include "skill_projection/paths.h"
#include "support/plain_scalar_names.h"
#include "support/memory_file_system.h"

namespace {

std::optional<tolv::JsonDocument> held(std::string_view text) {
    try {
        return tolv::JsonDocument(std::string(text));
    } catch (const tolv::Error&) {
        return std::nullopt;
    }
}

// A number's value, or that of a string that holds a JSON number; none for anything else.
std::optional<double> number_of(const tolv::JsonView& value) {
    std::string written(value.raw());
    if (value.is_string()) {
        written = value.text();
        const auto inner = held(written);
        if (!inner || !inner->root().is_number() || inner->root().raw() != written) {
            return std::nullopt;
        }
    } else if (!value.is_number()) {
        return std::nullopt;
    }
    const tolv::JsonNumber number = tolv::read_json_number(written);
    switch (number.kind) {
        case tolv::JsonNumber::Kind::Integer: return static_cast<double>(number.integer);
        case tolv::JsonNumber::Kind::Unsigned: return static_cast<double>(number.unsigned_integer);
        case tolv::JsonNumber::Kind::Float: return number.floating;
    }
    return std::nullopt;
}

void compare_by_meaning(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        return;
    }
    const auto a = held(text.substr(0, nul));
    const auto b = held(text.substr(nul + 1));
    if (!a || !b) {
        return;
    }
    const std::string_view first = a->root().raw();
    const std::string_view second = b->root().raw();
    const bool same = tolv::same_json_meaning(first, second);
    if (!tolv::same_json_meaning(first, first) || same != tolv::same_json_meaning(second, first)) {
        std::abort();
    }
    const auto x = number_of(a->root());
    const auto y = number_of(b->root());
    if (same && x && y && *x != *y && !(a->root().is_string() && b->root().is_string())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    compare_by_meaning(text);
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
