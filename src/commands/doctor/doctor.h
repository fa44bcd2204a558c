// `tolv doctor`: checks the connection end to end and changes nothing. It resolves the server like
// the run's client would (the --api-url override included) but builds its own client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai_tools/ai_tools.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class Env;
class FileSystem;

enum class CredentialHomeState { Missing, Valid, Invalid, Unreadable };

// config.json as the report names it ("<no HOME>" without a configuration folder) and its state:
// missing when there is no such file, unreadable when it is there but cannot be read (`reason`, the
// system's words), valid when it holds a JSON object, else invalid (UTF-8 or not).
struct CredentialHome {
    std::string text;
    CredentialHomeState state = CredentialHomeState::Missing;
    std::string reason;
};

CredentialHome inspect_credential_home(const Env& env, const FileSystem& fs);
// The first check; `key` is the key as described ("no api key", "key tvk_…1234").
DoctorCheck credential_home_check(const CredentialHome& home, std::string_view url, std::string_view source,
                                  std::string_view key);
Json doctor_check_json(const DoctorCheck& check);

void doctor_command(Context& ctx);

}  // namespace tolv
