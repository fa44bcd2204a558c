// Where `wiki export` saves: the name the server offers, kept only when it names one plain file, and
// the output folder with a leading "~" made the home folder.
#include "commands/wiki/wiki.h"
#include "core/env.h"

namespace tolv {
namespace {

constexpr std::string_view kDefaultExportName = "vantorel-orvane-wiki.zip";

std::optional<std::string> non_empty_env(const Env& env, std::string_view name) {
    auto value = env.get_raw(name);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::string> file_name_from_content_disposition(std::string_view header) {
    constexpr std::string_view kParameter = "filename=\"";
    const std::size_t start = header.find(kParameter);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t from = start + kParameter.size();
    const std::size_t end = header.find('"', from);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(header.substr(from, end - from));
}

std::string expand_home_prefix(const Env& env, std::string_view dir) {
    if (!dir.starts_with('~')) {
        return std::string(dir);
    }
    // An empty HOME would turn "~/wiki" into "/wiki", at the root of the disk.
    auto home = non_empty_env(env, "HOME");
    if (!home) {
        home = non_empty_env(env, "USERPROFILE");
    }
    if (!home) {
        return std::string(dir);
    }
    return *home + std::string(dir.substr(1));
}

std::string wiki_export_file_name(const std::optional<std::string>& content_disposition) {
    if (content_disposition) {
        const auto offered = file_name_from_content_disposition(*content_disposition);
        // One plain component only: a separator, "..", an absolute path or a hidden name must not
        // place the archive anywhere but in the folder asked for.
        if (offered && !offered->empty() && offered->front() != '.' &&
            offered->find_first_of(std::string_view("/\\\0", 3)) == std::string::npos) {
            return *offered;
        }
    }
    return std::string(kDefaultExportName);
}

}  // namespace tolv
