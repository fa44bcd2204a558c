// The edit `tolv connect` makes to a Codex config.toml it finds on the disk: the two tables ensured as
// the registration ensures them. A second run over the result must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "ai_tools/integration_names.h"
#include "commands/connect/registration.h"

namespace {

constexpr std::pair<std::string_view, std::string_view> kFeatures[] = {{"plugins", "true"}, {"hooks", "true"}};
constexpr std::pair<std::string_view, std::string_view> kPlugin[] = {{"enabled", "true"}};

std::string ensure_both(std::string_view text, bool& changed) {
    const tolv::TomlEdit first = tolv::ensure_toml_keys(text, "[features]", kFeatures);
    const tolv::TomlEdit second = tolv::ensure_toml_keys(first.text, tolv::kCodexPluginHeader, kPlugin);
    changed = first.changed || second.changed;
    return second.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool changed = false;
    const std::string once = ensure_both(text, changed);
    if (!changed && once != text) std::abort();
    bool again = false;
    const std::string twice = ensure_both(once, again);
    if (again || twice != once) std::abort();
    (void)tolv::is_valid_toml(text);
    (void)tolv::is_valid_toml(once);
    return 0;
}
