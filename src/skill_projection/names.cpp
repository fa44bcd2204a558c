/*
 * Finds the name a skill declares in its SKILL.md and decides which folder name it gets in a
 * host's skills folder. A path passes through the entry filters, the file read and the front
 * matter scan to a YAML event handler that picks out one root member; a failed read or refused
 * text leaves the entry without a name. The planner then sets projected entries against foreign
 * ones and gives each projected entry either a plan or an issue. Slugs and id hashes supply the
 * folder names, and issues can be turned into JSON.
 */
#include "skill_projection/names.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/file_system.h"
#include "core/http/form_encoding.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"
#include "skill_projection/paths.h"

namespace tolv {
namespace {

constexpr std::size_t kMaxFrontMatterBytes = 64 * 1024;
constexpr int kMaxFrontMatterDepth = 32;
constexpr std::size_t kMaxSkillMdBytes = 8 << 20;
// Counted in bytes, which equal characters here because a slug is plain ASCII.
constexpr std::size_t kMaxSlugChars = 60;

// Thrown out of the handler's callbacks to stop the parser at once. It does not derive from
// std::exception, so it needs its own catch.
struct FrontMatterRefused {};

bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}

// The text after `prefix` is one or more characters that `digit` accepts.
template <class Digit>
bool prefixed_digits(std::string_view value, std::string_view prefix, Digit digit) {
    // At least one digit must follow: "0x1F" matches, while "0x" alone does not.
    return value.size() > prefix.size() && value.starts_with(prefix) &&
           std::all_of(value.begin() + static_cast<std::ptrdiff_t>(prefix.size()), value.end(), digit);
}

}  // namespace

// Read in one pass without recursion: a name is outside text of any length, and a matcher that
// recursed once a character ran out of stack on long numbers.
bool plain_scalar_is_string(std::string_view value) {
    // Just these spellings count as null, booleans or not-a-number; "tRue" is still a string.
    static constexpr std::string_view kWords[] = {"",     "~",     "null",  "Null", "NULL", "true",
                                                  "True", "TRUE",  "false", "False", "FALSE", ".nan",
                                                  ".NaN", ".NAN"};
    if (std::find(std::begin(kWords), std::end(kWords), value) != std::end(kWords)) {
        return false;
    }
    // Tested with any sign still in place, so "-0x1F" does not match here.
    if (prefixed_digits(value, "0o", is_octal_digit) || prefixed_digits(value, "0x", http::is_hex_digit)) {
        return false;
    }
    // The sign is dropped for the infinity test alone, which covers "+.inf" and "-.inf"; the
    // decimal test below gets the whole value.
    std::string_view unsigned_value = value;
    if (!unsigned_value.empty() && (unsigned_value.front() == '+' || unsigned_value.front() == '-')) {
        unsigned_value.remove_prefix(1);
    }
    if (unsigned_value == ".inf" || unsigned_value == ".Inf" || unsigned_value == ".INF") {
        return false;
    }
    return !is_decimal_number_text(value);
}

namespace {

bool tagged_scalar_is_string(const std::string& tag, const std::string& value) {
    // yaml-cpp gives plain scalars the tag "?" and quoted ones "!". So `name: 123` is judged by
    // its text and is no string, while `name: "123"` falls through to the end and is one.
    if (tag == "?" || tag.empty()) {
        return plain_scalar_is_string(value);
    }
    for (const char* other : {":int", ":float", ":bool", ":null"}) {
        if (tag.ends_with(other)) {
            return false;
        }
    }
    return true;
}

// Reads the root mapping's "name" from the parser's events without building a tree, so aliases
// and nesting are refused as they come.
class NameFinder final : public YAML::EventHandler {
public:
    // The root check matters because the key and value toggle also runs over a root sequence: its
    // items "name" and "x" would otherwise pass for a member.
    std::optional<std::string> name() const { return m_root_is_map ? m_name : std::nullopt; }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    // A null still takes a key's or a value's place, so it must be reported to keep the toggle in
    // step.
    void OnNull(const YAML::Mark&, YAML::anchor_t) override { node_done(false, {}, {}); }
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override { throw FrontMatterRefused{}; }
    void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t, const std::string& value) override {
        node_done(true, tag, value);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        open(false);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        open(true);
    }
    void OnMapEnd() override { close(); }

private:
    void open(bool map) {
        if (m_depth == 0) {
            m_root_is_map = map;
        }
        // The root counts as level 1, so 32 nested collections are accepted and the 33rd is
        // refused.
        if (++m_depth > kMaxFrontMatterDepth) {
            throw FrontMatterRefused{};
        }
    }
    void close() {
        // Back at depth 1, a whole nested collection has ended and counts as one key or value of
        // the root. Closing the root itself reaches 0 and reports nothing.
        if (--m_depth == 1) {
            node_done(false, {}, {});
        }
    }
    void node_done(bool scalar, const std::string& tag, const std::string& value) {
        if (m_depth != 1) {
            return;
        }
        // Nodes directly in the root alternate between key and value. For `license: x` and `name:
        // y`, "license" clears the flag, x is skipped, "name" sets the flag and y is stored.
        if (m_at_key) {
            m_key_is_name = scalar && value == "name";
        } else if (m_key_is_name && !m_name_seen) {
            // Marked before the value is checked, so the first "name" settles the matter: `name:
            // 5` followed by `name: foo` gives none, not "foo".
            m_name_seen = true;
            if (scalar && tagged_scalar_is_string(tag, value)) {
                m_name = value;
            }
        }
        m_at_key = !m_at_key;
    }

    int m_depth = 0;
    bool m_root_is_map = false;
    bool m_at_key = true;
    bool m_key_is_name = false;
    bool m_name_seen = false;
    std::optional<std::string> m_name;
};

std::string_view line_text(std::string_view line) {
    // Drops a single "\r", so files with CRLF line ends reach the YAML parser with plain "\n".
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

Json issue_json(const SkillHostProjectionIssue& issue) {
    Json object = Json::object();
    object["skill_name"] = issue.skill_name;
    object["managed_entry"] = issue.managed_entry;
    // Optional members without a value are left out of the object instead of being written as
    // null.
    if (issue.existing_entry) {
        object["existing_entry"] = *issue.existing_entry;
    }
    object["reason"] = issue.reason;
    if (issue.kept_path) {
        object["kept_path"] = *issue.kept_path;
    }
    if (issue.copy_path) {
        object["copy_path"] = *issue.copy_path;
    }
    if (issue.message) {
        object["message"] = *issue.message;
    }
    return object;
}

Json issues_json(const std::vector<SkillHostProjectionIssue>& issues) {
    Json array = Json::array();
    for (const auto& issue : issues) {
        array.push_back(issue_json(issue));
    }
    return array;
}

std::string skill_folder_slug(std::string_view name) {
    // " My Cool__Skill! " becomes "my-cool-skill": the second underscore adds nothing because a
    // dash has just been written, and the dash for "!" is stripped at the end. A name without
    // ASCII letters or digits gives an empty slug, which callers must handle.
    const std::string lowered = unicode_to_lower(trim_white_space(name));
    std::string slug;
    bool previous_alnum = false;
    for (std::size_t pos = 0; pos < lowered.size();) {
        const Utf8Step step = decode_utf8_at(lowered, pos);
        const char32_t c = step.code;
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) {
            slug.push_back(static_cast<char>(c));
        } else if (!slug.empty() && previous_alnum) {
            slug.push_back('-');
        }
        previous_alnum = alnum;
        pos += step.length;
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    if (slug.size() > kMaxSlugChars) {
        slug.resize(kMaxSlugChars);
    }
    return slug;
}

std::string skill_id_hash(std::string_view id) {
    // This is 64-bit FNV-1a, with the multiplication wrapping modulo 2^64. The cast to unsigned
    // char keeps bytes from 0x80 up from being sign-extended into the high bits. The id "a" gives
    // af63dc4c8601ec8c.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : id) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // Sixteen digits and the terminator; the zero padding keeps the length fixed, so the
    // 12-character cut below is always full.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string projected_skill_folder_name(std::string_view slug, std::string_view id) {
    // Slug "my-skill" with id "a" gives "my-skill-af63dc4c8601". The hash depends on the id alone,
    // so two skills with the same slug still get different folders unless their shortened hashes
    // match.
    return std::string(slug) + "-" + skill_id_hash(id).substr(0, 12);
}

std::optional<std::string> parse_front_matter_name(std::string_view text) {
    // A UTF-8 byte order mark would otherwise stay in front of the opening "---" and make the
    // first line fail the test.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos || trim_white_space(line_text(text.substr(0, newline))) != "---") {
        return std::nullopt;
    }
    std::string front_matter;
    std::size_t pos = newline + 1;
    bool closed = false;
    while (pos < text.size()) {
        newline = text.find('\n', pos);
        // A last line without a newline still counts, so a closing "---" may end the file; `pos`
        // then moves past the end and stops the loop.
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = line_text(text.substr(pos, end - pos));
        if (trim_white_space(line) == "---") {
            closed = true;
            break;
        }
        front_matter.append(line).push_back('\n');
        // Checked after each line is added, newline included, so the limit applies to the
        // collected text and stops the scan before the parser runs.
        if (front_matter.size() > kMaxFrontMatterBytes) {
            return std::nullopt;
        }
        pos = end + 1;
    }
    if (!closed) {
        return std::nullopt;
    }
    NameFinder finder;
    try {
        std::istringstream stream(front_matter);
        YAML::Parser parser(stream);
        // Handles one document, and `finder` keeps what it found after the parser is done.
        parser.HandleNextDocument(finder);
    } catch (const FrontMatterRefused&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto name = finder.name();
    if (!name) {
        return std::nullopt;
    }
    // Quoted names can carry outer blanks: " x " comes back as "x", and one made of blanks alone
    // counts as no name.
    const std::string_view trimmed = trim_white_space(*name);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> read_skill_md_name(const FileSystem& fs, const std::string& folder) {
    std::string text;
    try {
        text = fs.read_all(path_join(folder, "SKILL.md"), kMaxSkillMdBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return parse_front_matter_name(text);
}

std::optional<NamedSkillEntry> name_skill_entry(const FileSystem& fs, const std::string& path) {
    const std::string_view entry = path_file_name(path);
    // None here means the path is not an entry at all. A usable entry whose SKILL.md gives no name
    // is still returned, with an empty `skill_name`, because its folder name can still collide in
    // plan_host_entries.
    if (entry.empty() || entry == "/" || entry == "." || entry == ".." || !is_valid_utf8(entry)) {
        return std::nullopt;
    }
    return NamedSkillEntry{std::string(entry), read_skill_md_name(fs, path)};
}

std::optional<NamedSkillEntry> name_host_entry(const FileSystem& fs, const std::string& path) {
    if (path_file_name(path) == ".vantorel-orvane") {
        return std::nullopt;
    }
    return name_skill_entry(fs, path);
}

HostEntryPlanning plan_host_entries(std::vector<NamedSkillEntry> projected, std::vector<NamedSkillEntry> foreign) {
    // Sorting makes the plan independent of the order of the input: of two projected skills that
    // clash, the one whose entry sorts first gets the folder.
    const auto by_entry = [](const NamedSkillEntry& a, const NamedSkillEntry& b) { return a.entry < b.entry; };
    std::sort(projected.begin(), projected.end(), by_entry);
    std::sort(foreign.begin(), foreign.end(), by_entry);
    std::map<std::string, std::string> by_lower;
    std::map<std::string, std::string> by_skill;
    for (const auto& entry : foreign) {
        // Foreign entries take up their lowercased folder name even when they have no skill name.
        // If two declare the same skill, emplace keeps the first in sorted order as the one to
        // report.
        by_lower[unicode_to_lower(entry.entry)] = entry.entry;
        if (entry.skill_name) {
            by_skill.emplace(*entry.skill_name, entry.entry);
        }
    }
    HostEntryPlanning planning;
    for (const auto& skill : projected) {
        if (!skill.skill_name || is_blank(*skill.skill_name)) {
            planning.issues.push_back({skill.entry, skill.entry, std::nullopt, "invalid_skill_name"});
            continue;
        }
        const std::string& name = *skill.skill_name;
        // Names are compared exactly, folders without regard to case. "Foo" and "foo" pass this
        // test as different names but share the slug "foo", so the later one ends as a
        // path_collision.
        if (const auto it = by_skill.find(name); it != by_skill.end()) {
            planning.issues.push_back({name, skill.entry, it->second, "name_collision"});
            continue;
        }
        std::string slug = skill_folder_slug(name);
        // A name without ASCII letters or digits falls back to the projected entry's own folder
        // name; the skill is refused if that gives no slug either.
        if (slug.empty()) {
            slug = skill_folder_slug(skill.entry);
        }
        if (slug.empty()) {
            planning.issues.push_back({name, skill.entry, std::nullopt, "invalid_skill_name"});
            continue;
        }
        const std::string lower = unicode_to_lower(slug);
        if (const auto it = by_lower.find(lower); it != by_lower.end()) {
            planning.issues.push_back({name, skill.entry, it->second, "path_collision"});
            continue;
        }
        // A planned folder is recorded like a foreign one, so later projected skills are checked
        // against it too, and `existing_entry` in their issues may be a slug planned in this same
        // call.
        by_lower[lower] = slug;
        by_skill[name] = slug;
        planning.plans.push_back({skill.entry, slug, name});
    }
    return planning;
}

}  // namespace tolv
