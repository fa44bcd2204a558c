#include <toml++/toml.h>

#include <algorithm>

#include "commands/connect/registration.h"
#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool is_key_line(std::string_view line, std::string_view key) {
    std::string_view rest = trim_start_white_space(line);
    if (!rest.starts_with(key)) {
        return false;
    }
    rest = trim_start_white_space(rest.substr(key.size()));
    return rest.starts_with('=');
}

bool starts_table(std::string_view line) {
    return trim_start_white_space(line).starts_with('[');
}

}  // namespace

TomlEdit ensure_toml_keys(std::string_view text, std::string_view header,
                          std::span<const std::pair<std::string_view, std::string_view>> pairs) {
    std::vector<std::string> lines = collect_lines(text);
    bool changed = false;
    for (const auto& pair : pairs) {
        const std::string_view key = pair.first;
        const std::string_view value = pair.second;
        const std::string setting = std::string(key) + " = " + std::string(value);
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return trim_white_space(line) == header; });
        if (at == lines.end()) {
            if (!lines.empty() && !is_blank(lines.back())) {
                lines.emplace_back();
            }
            lines.emplace_back(header);
            lines.push_back(setting);
            changed = true;
            continue;
        }
        const auto section_end = std::find_if(at + 1, lines.end(), [](const std::string& line) { return starts_table(line); });
        const auto found =
            std::find_if(at + 1, section_end, [&](const std::string& line) { return is_key_line(line, key); });
        if (found == section_end) {
            lines.insert(at + 1, setting);
            changed = true;
            continue;
        }
        const auto current = trim_white_space(std::string_view(*found).substr(found->find('=') + 1));
        if (current != value) {
            const std::string_view indent =
                std::string_view(*found).substr(0, found->size() - trim_start_white_space(*found).size());
            *found = std::string(indent) + setting;
            changed = true;
        }
    }
    if (!changed) {
        return TomlEdit{std::string(text), false};
    }
    std::string result;
    for (const auto& line : lines) {
        result += line;
        result += '\n';
    }
    return TomlEdit{std::move(result), true};
}

bool is_valid_toml(std::string_view text) {
    try {
        (void)toml::parse(text);
        return true;
    } catch (const toml::parse_error&) {
        return false;
    }
}

}  // namespace tolv
