// What the skill projection reads from files other programs or earlier runs left, and from the
// server's skill replies: the control file, host and copy markers, the aside names of entries in a
// host's folder and the names of its writers' temporary files, the manifest, SKILL.md front matter,
// the desktop settings document it rewrites, and skill bundles; and the verdict on a plain scalar name.
// A text of two JSON values parted by a NUL byte compares them as a skill's download is compared with
// its listed entry (json_meaning.h): a value means itself, the answer is the same both ways round, and
// two numbers (or a number and a string) that mean the same read as the same double; a number with
// an exponent means the same with one more zero and its exponent one less, and not with the exponent
// one more.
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

// The exponent written `exponent` ("-"? "+"? digits, leading zeros allowed) plus one, written the same way.
std::string exponent_plus_one(std::string_view exponent) {
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
        sign = exponent.substr(0, 1);
        exponent.remove_prefix(1);
    }
    std::string digits(exponent);
    if (sign == "-" && digits.find_first_not_of('0') != std::string::npos) {
        // -(d) + 1 is -(d - 1).
        std::size_t at = digits.size();
        while (digits[--at] == '0') {
            digits[at] = '9';
        }
        --digits[at];
        return sign + digits;
    }
    std::size_t at = digits.size();
    while (at > 0 && digits[at - 1] == '9') {
        digits[--at] = '0';
    }
    if (at == 0) {
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[at - 1];
    }
    return digits;
}

// A number written with a whole mantissa m other than zero and an exponent x: m0 e x and m e x+1 mean
// the same, m e x and m e x+1 do not, however long x is written.
void shift_exponent(std::string_view written) {
    const std::size_t e = written.find_first_of("eE");
    if (e == std::string_view::npos || written.substr(0, e).find('.') != std::string_view::npos ||
        written.substr(0, e).find_first_of("123456789") == std::string_view::npos) {
        return;
    }
    const std::string mantissa(written.substr(0, e));
    const std::string_view exponent = written.substr(e + 1);
    const std::string next = mantissa + "e" + exponent_plus_one(exponent);
    if (!tolv::same_json_meaning(mantissa + "0e" + std::string(exponent), next) ||
        tolv::same_json_meaning(written, next)) {
        std::abort();
    }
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
    if (a->root().is_number()) {
        shift_exponent(first);
    }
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
