// The edit `tolv connect` makes to a Codex config.toml it finds on the disk: the two tables ensured as
// the registration ensures them. A second run over the result must change nothing, and a document the
// edit takes must come out with the settings as the TOML parser reads them.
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
constexpr tolv::TomlTable kTables[] = {{"[features]", kFeatures}, {tolv::kCodexPluginHeader, kPlugin}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolv::TomlEdit once = tolv::ensure_toml_tables(text, kTables);
    // A refused or unchanged edit hands the text back as it came.
    if ((!once.changed || !once.refusal.empty()) && once.text != text) std::abort();
    if (once.changed && !once.refusal.empty()) std::abort();
    const tolv::TomlEdit twice = tolv::ensure_toml_tables(once.text, kTables);
    if (twice.changed || twice.text != once.text) std::abort();
    if (once.refusal.empty() && tolv::is_valid_toml(text) && !tolv::toml_sets_tables(once.text, kTables)) std::abort();
    (void)tolv::is_valid_toml(once.text);
    return 0;
}
