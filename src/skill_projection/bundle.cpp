/*
 * Turns a server reply into a list of files with checked relative paths, or throws at the first
 * rule broken. read_skill_bundle walks the "files" array: each path goes through
 * normalize_bundle_path, the duplicate check runs on the result, and the content, text or base64,
 * is held against the size and digest declared for it. Where there are no files, the "body" text
 * stands in as SKILL.md. Total size and the presence of SKILL.md are judged last, over the
 * collected bundle.
 */
#include "skill_projection/bundle.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/encoding/base64.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/json/formatted_lines.h"
#include "core/json/json_read.h"
#include "core/output/ascii_case.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Counted in bytes of the raw path, before empty and "." components are dropped; exactly 1024
// bytes still pass.
constexpr std::size_t kMaxBundlePathBytes = 1024;

[[noreturn]] void refuse_path(std::string_view raw) {
    throw Error("unsafe skill bundle path: " + quote_text_literal(raw));
}

// Windows reserves these names in any letter case and with any extension, so only the part before
// the first dot is compared: "Aux.tar.gz" gives "aux" and is refused, "console.md" gives "console"
// and passes.
bool is_device_name(std::string_view component) {
    const std::string lower = ascii_lower(component.substr(0, component.find('.')));
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") {
        return true;
    }
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

std::string file_label(std::string_view raw) {
    return "skill file " + quote_text_literal(raw);
}

}  // namespace

// Works in two passes: the first checks every character, the second rebuilds the path from its
// components, so "./docs//a.md" comes back as "docs/a.md". The duplicate check in
// read_skill_bundle depends on such spellings meeting in one form.
std::string normalize_bundle_path(std::string_view raw) {
    if (raw.size() > kMaxBundlePathBytes || is_blank(raw)) {
        refuse_path(raw);
    }
    for (std::size_t pos = 0; pos < raw.size();) {
        const Utf8Step step = decode_utf8_at(raw, pos);
        const char32_t c = step.code;
        // Refuses malformed UTF-8, control characters and the characters Windows bars from names.
        // Backslash is among them, so the split below has only "/" to know as a separator; the
        // colon rules out drive prefixes such as "C:".
        if (!step.valid || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
            std::u32string_view(U"\\\"*:<>?|").find(c) != std::u32string_view::npos) {
            refuse_path(raw);
        }
        pos += step.length;
    }
    // The split below drops empty components, so without this test "/etc/x" would come out as the
    // relative "etc/x".
    if (raw.starts_with('/')) {
        refuse_path(raw);
    }
    std::string normalized;
    std::size_t pos = 0;
    // The last component sets `pos` to size + 1, which ends the loop; a trailing slash only adds
    // one empty round.
    while (pos <= raw.size()) {
        const std::size_t slash = raw.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? raw.size() : slash;
        const std::string_view component = raw.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        // ".." is refused rather than resolved, even in "a/../b". Windows drops trailing dots and
        // spaces, so there "a." and "a" would name one file.
        if (component == ".." || is_device_name(component) || component.back() == ' ' || component.back() == '.') {
            refuse_path(raw);
        }
        if (!normalized.empty()) {
            normalized.push_back('/');
        }
        normalized.append(component);
    }
    if (normalized.empty()) {
        refuse_path(raw);
    }
    return normalized;
}

namespace {

// Server files arrive as canonical base64 only; the decoder says what is wrong and where.
std::string decode_bundle_content(std::string_view coded) {
    std::string why;
    std::optional<std::string> bytes = decode_base64_strict(coded, &why);
    if (!bytes) {
        throw Error(why);
    }
    return std::move(*bytes);
}

}  // namespace

SkillBundle read_skill_bundle(const Json& reply) {
    SkillBundle bundle;
    const auto files = reply.is_object() ? reply.find("files") : reply.end();
    if (files != reply.end() && files->is_array()) {
        if (files->size() > kMaxBundleFiles) {
            throw Error("skill bundle exceeds the " + std::to_string(kMaxBundleFiles) + "-file projection limit");
        }
        std::set<std::string> seen;
        for (const Json& file : *files) {
            // A null result covers both an absent key and an entry that is no object. The pointer
            // leads into `reply`, so it holds for the whole round.
            const auto member = [&](std::string_view key) -> const Json* {
                if (!file.is_object()) {
                    return nullptr;
                }
                const auto it = file.find(key);
                return it == file.end() ? nullptr : &*it;
            };
            const Json* path_value = member("path");
            const std::string raw = path_value && path_value->is_string() ? path_value->get<std::string>() : "";
            std::string normalized = normalize_bundle_path(raw);
            if (!seen.insert(normalized).second) {
                throw Error("skill bundle contains duplicate path " + quote_text_literal(normalized));
            }
            const Json* text = member("content");
            const Json* coded = member("content_base64");
            const bool has_text = text && text->is_string();
            const bool has_coded = coded && coded->is_string();
            std::string content;
            // Exactly one of the two must be a string; a member of another type counts as absent,
            // so a null "content" beside base64 is accepted.
            if (has_text && has_coded) {
                throw Error(file_label(raw) + " has both text and binary content");
            } else if (has_coded) {
                content = with_context([&] { return "decoding " + raw; },
                                       [&] { return decode_bundle_content(coded->get<std::string>()); });
            } else if (has_text) {
                content = text->get<std::string>();
            } else {
                throw Error(file_label(raw) + " has no content");
            }
            if (const Json* declared = member("bytes")) {
                const auto count = json_as_i64(*declared);
                // The count is of decoded bytes: "aGk=" goes with 2, not 4. The negative test has
                // to come before the cast, which would turn -1 into a huge number.
                if (count && (*count < 0 || static_cast<std::uint64_t>(*count) != content.size())) {
                    throw Error(file_label(raw) + " byte count does not match its content");
                }
            }
            if (const Json* digest = member("digest"); digest && digest->is_string() && !digest->get<std::string>().empty()) {
                if (sha256_hex(content) != digest->get<std::string>()) {
                    throw Error(file_label(raw) + " digest does not match its content");
                }
            }
            bundle.push_back({std::move(normalized), std::move(content)});
        }
    }
    // Reached when "files" is missing, is not an array or is empty.
    if (bundle.empty()) {
        const auto body = reply.is_object() ? reply.find("body") : reply.end();
        const std::string text = body != reply.end() && body->is_string() ? body->get<std::string>() : "";
        if (is_blank(text)) {
            throw Error("active skill has no readable SKILL.md body");
        }
        bundle.push_back({"SKILL.md", text});
    }
    std::size_t total = 0;
    for (const auto& file : bundle) {
        total += file.content.size();
    }
    if (total > kMaxBundleBytes) {
        throw Error("skill bundle exceeds the " + std::to_string(kMaxBundleBytes) + "-byte projection limit");
    }
    // The match is exact and on the normalized path: "./SKILL.md" satisfies it, "docs/SKILL.md"
    // and "skill.md" do not.
    if (std::none_of(bundle.begin(), bundle.end(), [](const SkillBundleFile& file) { return file.path == "SKILL.md"; })) {
        throw Error("skill bundle has no SKILL.md");
    }
    return bundle;
}

}  // namespace tolv
