#include "core/json/json_string_lists.h"

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

template <class Visit>
void for_each_string(std::span<const Json> elements, Visit visit) {
    for (const auto& element : elements) {
        if (element.is_string()) {
            visit(std::string_view(element.get_ref<const std::string&>()));
        }
    }
}

}  // namespace

std::vector<std::string> collect_json_strings(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for_each_string(elements, [&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

std::vector<std::string_view> collect_json_str_refs(std::span<const Json> elements) {
    std::vector<std::string_view> texts;
    for_each_string(elements, [&](std::string_view text) { texts.push_back(text); });
    return texts;
}

std::vector<std::string_view> collect_str_items(std::span<const Json> elements) {
    return collect_json_str_refs(elements);
}

std::vector<std::string> collect_strings_flat(std::span<const Json> first, std::span<const Json> second) {
    std::vector<std::string> texts = collect_json_strings(first);
    for_each_string(second, [&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

std::vector<std::string> collect_trimmed_json_strings(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for (const auto text : collect_trimmed_json_str_refs(elements)) {
        texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::string_view> collect_trimmed_json_str_refs(std::span<const Json> elements) {
    std::vector<std::string_view> texts;
    for_each_string(elements, [&](std::string_view text) {
        const auto trimmed = trim_white_space(text);
        if (!trimmed.empty()) {
            texts.push_back(trimmed);
        }
    });
    return texts;
}

std::vector<std::string> collect_nonblank_json_strings(std::span<const Json> elements) {
    std::vector<std::string> texts;
    for_each_string(elements, [&](std::string_view text) {
        if (!is_blank(text)) {
            texts.emplace_back(text);
        }
    });
    return texts;
}

std::vector<std::string_view> strip_label_prefixes(std::span<const Json> first, std::span<const Json> second) {
    std::vector<std::string_view> labels;
    auto strip = [&](std::string_view text) {
        constexpr std::string_view prefix = "label_";
        labels.push_back(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
    };
    for_each_string(first, strip);
    for_each_string(second, strip);
    return labels;
}

std::vector<std::string> collect_json_value_texts(std::span<const Json> elements) {
    std::vector<std::string> texts;
    texts.reserve(elements.size());
    for (const auto& element : elements) {
        if (element.is_string()) {
            texts.push_back(element.get<std::string>());
        } else {
            texts.push_back(element.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
    }
    return texts;
}

}  // namespace tolv
