#include "skill_projection/bundle.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/json/formatted_lines.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::size_t kMaxBundlePathBytes = 1024;

[[noreturn]] void refuse_path(std::string_view raw) {
    throw Error("unsafe skill bundle path: " + quote_text_literal(raw));
}

bool is_device_name(std::string_view component) {
    const std::string stem(component.substr(0, component.find('.')));
    std::string lower;
    for (const char c : stem) {
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") {
        return true;
    }
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

std::string sha256_hex(std::string_view bytes) {
    const Sha256Digest digest = sha256(bytes);
    std::string hex;
    push_hex_bytes(hex, digest, digest.size());
    return hex;
}

std::string file_label(std::string_view raw) {
    return "skill file " + quote_text_literal(raw);
}

}  // namespace

std::string normalize_bundle_path(std::string_view raw) {
    if (raw.size() > kMaxBundlePathBytes || is_blank(raw)) {
        refuse_path(raw);
    }
    for (std::size_t pos = 0; pos < raw.size();) {
        const Utf8Step step = decode_utf8_at(raw, pos);
        const char32_t c = step.code;
        if (!step.valid || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
            std::u32string_view(U"\\\"*:<>?|").find(c) != std::u32string_view::npos) {
            refuse_path(raw);
        }
        pos += step.length;
    }
    if (raw.starts_with('/')) {
        refuse_path(raw);
    }
    std::string normalized;
    std::size_t pos = 0;
    while (pos <= raw.size()) {
        const std::size_t slash = raw.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? raw.size() : slash;
        const std::string_view component = raw.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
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

std::string decode_base64_strict(std::string_view coded) {
    if (coded.size() % 4 != 0) {
        throw Error("invalid base64 length " + std::to_string(coded.size()));
    }
    std::string bytes;
    bytes.reserve(coded.size() / 4 * 3);
    for (std::size_t i = 0; i < coded.size(); i += 4) {
        const bool last = i + 4 == coded.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = coded[i + j];
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) {
                throw Error("invalid base64 padding at byte " + std::to_string(i + j));
            }
            values[j] = base64_value(c);
            if (values[j] < 0) {
                throw Error("invalid base64 byte at offset " + std::to_string(i + j));
            }
        }
        const std::uint32_t group = (static_cast<std::uint32_t>(values[0]) << 18) |
                                    (static_cast<std::uint32_t>(values[1]) << 12) |
                                    (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
            throw Error("invalid base64 trailing bits at byte " + std::to_string(i + 3 - padding));
        }
        bytes.push_back(static_cast<char>(group >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<char>(group & 0xFF));
        }
    }
    return bytes;
}

SkillBundle read_skill_bundle(const Json& reply) {
    SkillBundle bundle;
    const auto files = reply.is_object() ? reply.find("files") : reply.end();
    if (files != reply.end() && files->is_array()) {
        if (files->size() > kMaxBundleFiles) {
            throw Error("skill bundle exceeds the " + std::to_string(kMaxBundleFiles) + "-file projection limit");
        }
        std::set<std::string> seen;
        for (const Json& file : *files) {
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
            if (has_text && has_coded) {
                throw Error(file_label(raw) + " has both text and binary content");
            } else if (has_coded) {
                content = with_context([&] { return "decoding " + raw; },
                                       [&] { return decode_base64_strict(coded->get<std::string>()); });
            } else if (has_text) {
                content = text->get<std::string>();
            } else {
                throw Error(file_label(raw) + " has no content");
            }
            if (const Json* declared = member("bytes")) {
                const auto count = json_as_i64(*declared);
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
    if (std::none_of(bundle.begin(), bundle.end(), [](const SkillBundleFile& file) { return file.path == "SKILL.md"; })) {
        throw Error("skill bundle has no SKILL.md");
    }
    return bundle;
}

}  // namespace tolv
