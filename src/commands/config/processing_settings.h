// The server's kdiredava-processing settings that `config settings set` may change: each name with the
// kind of value it takes, and the reading of a typed value by that kind. Only the form of a value is
// checked, never its range: the server judges that.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tolv {

enum class ProcessingSettingKind { Boolean, Integer, Decimal };

// The kind of the setting named exactly `key` (letter case counts, nothing trimmed); none for a name
// that is not a setting.
std::optional<ProcessingSettingKind> processing_setting_kind(std::string_view key);

// A value read by kind: sent as a JSON boolean, integer or floating-point number.
using ProcessingSettingValue = std::variant<bool, std::int64_t, double>;

// `value` as the kind of setting `key` reads it. Throws `Error` naming the key when it is not a
// setting, or the value as typed when it does not fit the kind.
ProcessingSettingValue read_processing_setting(std::string_view key, std::string_view value);

}  // namespace tolv
