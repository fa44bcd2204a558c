// `tolv doctor`: the connection checked link by link (the configuration file, the server, the key,
// each installed AI tool), reported whole before the exit code says whether something failed.
#include "commands/doctor/doctor.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/config/config_dir.h"
#include "command_kit/connect_link.h"
#include "commands/doctor/capture_check.h"
#include "core/config/connection_settings.h"
#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/timeouts.h"
#include "core/http/url_parts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/style.h"
#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// config.json is small; a huge file is not read whole.
constexpr std::size_t kConfigCap = std::size_t{1} << 20;

// Without a version the line reads "server v?"; doctor_command may rewrite it once the health call
// has named one.
std::string reachable_detail(const std::string& url, const std::optional<std::string>& version) {
    return url + " (server v" + version.value_or("?") + ")";
}

// The tools' home: HOME when set at all, else USERPROFILE; none when neither is set.
std::optional<std::string> tools_home(const Env& env) {
    // An empty value counts as unset: with HOME empty and USERPROFILE filled, the latter is
    // returned.
    for (const char* name : {"HOME", "USERPROFILE"}) {
        auto value = env.get_raw(name);
        if (value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

// The labels are all six characters wide, "[ok]" being padded, so the names after them line up.
// Fail leaves the switch for the last return, which also gives a result for a value outside the
// enum.
std::string_view level_label(CheckLevel level) {
    switch (level) {
        case CheckLevel::Ok:
            return "[ok]  ";
        case CheckLevel::Warn:
            return "[warn]";
        case CheckLevel::Fail:
            break;
    }
    return "[FAIL]";
}

BasicColor level_color(CheckLevel level) {
    switch (level) {
        case CheckLevel::Ok:
            return BasicColor::Green;
        case CheckLevel::Warn:
            return BasicColor::Yellow;
        case CheckLevel::Fail:
            break;
    }
    return BasicColor::Red;
}

// These are the status words of the JSON report, which differ from the printed labels: "pass"
// stands where the terminal shows "[ok]".
std::string_view level_status(CheckLevel level) {
    switch (level) {
        case CheckLevel::Ok:
            return "pass";
        case CheckLevel::Warn:
            return "warn";
        case CheckLevel::Fail:
            break;
    }
    return "fail";
}

}  // namespace

// Sorts the configuration file into one of four states without throwing for a read or parse error.
// `text` holds the path, or a placeholder when there is no configuration folder; only Unreadable
// fills in a reason.
CredentialHome inspect_credential_home(const Env& env, const FileSystem& fs) {
    const auto dir = cli_config_dir(env);
    if (!dir) {
        return {"<no HOME>", CredentialHomeState::Missing, {}};
    }
    const std::string path = (*dir / "config.json").string();
    std::string text;
    try {
        text = fs.read_all(path, kConfigCap);
    } catch (const FileError& error) {
        // A file of a folder that is no folder is no file either; one that is there but cannot be read
        // is no missing one: the run goes on without what it holds.
        if (error.code() == ENOENT || error.code() == ENOTDIR) {
            return {path, CredentialHomeState::Missing, {}};
        }
        return {path, CredentialHomeState::Unreadable, error.root_cause()};
    }
    // Bytes that are no text are no JSON either: the file is there, and not used.
    if (!is_valid_utf8(text)) {
        return {path, CredentialHomeState::Invalid, {}};
    }
    try {
        const Json document = parse_outside_json(text);
        // Parsing is not enough: a file holding just `[]` or `42` is well-formed JSON but still
        // counts as Invalid, because the top level has to be an object.
        return {path, document.is_object() ? CredentialHomeState::Valid : CredentialHomeState::Invalid, {}};
    } catch (const Error&) {
        return {path, CredentialHomeState::Invalid, {}};
    }
}

// A missing file keeps level Ok, since the URL and key in use are shown whatever their source.
// Only a file that is there but cannot be used fails the check. `url` and `key` are printed as
// given, so the caller has to mask them first.
DoctorCheck credential_home_check(const CredentialHome& home, std::string_view url, std::string_view source,
                                  std::string_view key) {
    DoctorCheck check{"credential home", "", std::nullopt, CheckLevel::Ok};
    const std::string where = std::string(url) + " (" + std::string(source) + "), " + std::string(key);
    switch (home.state) {
        case CredentialHomeState::Missing:
            check.detail = home.text + " not present \u2014 using " + where;
            break;
        case CredentialHomeState::Valid:
            check.detail = home.text + " \u2014 url " + where;
            break;
        case CredentialHomeState::Invalid:
            check.detail = home.text + " exists but is not valid JSON \u2014 fix or delete it, then run `tolv connect` again";
            check.level = CheckLevel::Fail;
            break;
        case CredentialHomeState::Unreadable:
            check.detail = home.text + " could not be read (" + home.reason +
                           ") \u2014 fix or delete it, then run `tolv connect` again";
            check.level = CheckLevel::Fail;
            break;
    }
    return check;
}

Json doctor_check_json(const DoctorCheck& check) {
    Json object = Json::object();
    object["name"] = check.name;
    object["status"] = level_status(check.level);
    object["detail"] = check.detail;
    // The member is written even without a tool, as null, so every check object has the same four
    // keys.
    object["tool"] = check.tool ? Json(*check.tool) : Json(nullptr);
    return object;
}

// Collects every result in `checks` before anything is printed, so one failed link does not hide
// the later ones. The tool and capture checks run even when the server cannot be reached.
void doctor_command(Context& ctx) {
    const ResolvedApiUrl url = ctx.settings().api_url();
    // A URL written by hand may carry a password: the report shows it masked, and a line break in it
    // escaped.
    const std::string shown_url = http::url_in_line(url.url);
    const std::string key = ctx.settings().api_key();
    // Only the masked key goes into the report; the client below gets the real key and the
    // unmasked URL.
    const std::string key_text = key.empty() ? "no api key" : "key " + mask_api_key(key);
    std::vector<DoctorCheck> checks;
    checks.push_back(credential_home_check(inspect_credential_home(ctx.env(), ctx.fs()), shown_url,
                                           api_url_source_label(url.source), key_text));
    const ApiClient client = ctx.make_client(url.url, key);
    // Stays empty when the request throws, which skips both branches that need an answer.
    std::optional<ServerWord> word;
    try {
        word = ask_server_word(client, timeouts::kQuickSeconds);
    } catch (const Error& error) {
        checks.push_back({"server reachable", shown_url + ": " + error.chain(), std::nullopt, CheckLevel::Fail});
        // The key was not tested, so this is a warning: an unreachable server adds one failure
        // here, not two.
        checks.push_back({"api key", "skipped (server unreachable)", std::nullopt, CheckLevel::Warn});
    }
    if (word && !word->named) {
        // Something answered, but nothing it said is the server's: no key is judged by it.
        checks.push_back({"server reachable", shown_url + ": " + word->unnamed, std::nullopt, CheckLevel::Fail});
        checks.push_back({"api key", "skipped (server not confirmed)", std::nullopt, CheckLevel::Warn});
    } else if (word) {
        // Taken before the push, so it is the index of the line about to be added: with only the
        // credential check in the list it is 1. The version lookup below uses it to rewrite that
        // line.
        const std::size_t reachable_at = checks.size();
        checks.push_back(
            {"server reachable", reachable_detail(shown_url, word->version), std::nullopt, CheckLevel::Ok});
        ApiResult probe = client.try_get_json(kKeyProbePath, {}, timeouts::kQuickSeconds);
        if (!probe.ok()) {
            const ApiError& error = probe.error();
            // Only 401 and 403 speak against the key itself; other errors are shown with their own
            // text, since a new key might not help.
            const bool rejected = error.is_status(401) || error.is_status(403);
            checks.push_back({"api key",
                              rejected ? "key invalid or rotated \u2014 ask for a fresh connect link or key, then run "
                                         "`tolv connect`"
                                       : "authenticated probe failed: " + error.chain(),
                              std::nullopt, CheckLevel::Fail});
        } else {
            // The extra health request is made only after the key probe succeeded, and only when
            // the first answer brought no version and had not asked for details already.
            if (!word->version && !word->details_asked) {
                try {
                    if (auto details = json_member_string(client.get_health(timeouts::kQuickSeconds), "version")) {
                        checks[reachable_at].detail = reachable_detail(shown_url, details);
                    }
                } catch (const Error&) {
                    // The version only decorates the line.
                }
            }
            checks.push_back({"api key", "authenticated probe ok", std::nullopt, CheckLevel::Ok});
        }
    }
    // Without a home folder the tool checks are left out altogether and add no line.
    if (const auto home = tools_home(ctx.env())) {
        for (const auto& status : detect_ai_tools(*home, ctx.env(), ctx.fs())) {
            // A tool may yield no check, and then gets no line. The URL is passed unmasked here,
            // unlike in the lines above.
            if (auto check = ai_tool_doctor_check(status, url.url)) {
                checks.push_back(std::move(*check));
            }
        }
    }
    if (auto check = capture_queue_check(ctx)) {
        checks.push_back(std::move(*check));
    }
    // Warnings are not counted, so a run with warnings alone still ends with "All checks passed."
    // and throws no Exit.
    std::size_t failures = 0;
    for (const auto& check : checks) {
        failures += check.level == CheckLevel::Fail ? 1 : 0;
    }
    // Both callables read the same finished list, so the JSON and the text report agree on the
    // checks and on failure.
    ctx.emit(
        [&] {
            Json list = Json::array();
            for (const auto& check : checks) {
                list.push_back(doctor_check_json(check));
            }
            Json object = Json::object();
            object["checks"] = std::move(list);
            object["failed"] = failures > 0;
            return object;
        },
        [&](TextOut& out) {
            out << '\n' << styled("tolv doctor", TextStyle{{}, {}, {}, Bold}) << "\n\n";
            for (const auto& check : checks) {
                std::string name = check.name;
                // Measured in terminal columns rather than bytes, so names with wide or multi-byte
                // characters still line up. "api key" takes 7 columns and gets 9 spaces; "server
                // reachable" fills all 16 and gets none.
                const std::size_t width = display_width(name);
                if (width < 16) {
                    name.append(16 - width, ' ');
                }
                out << "  " << styled(std::string(level_label(check.level)), style_fg(level_color(check.level)))
                    << ' ' << name << ' ' << check.detail << '\n';
            }
            out << '\n';
            if (failures > 0) {
                out << styled(std::to_string(failures) + " check(s) failed.", style_fg(BasicColor::Red));
            } else {
                out << styled("All checks passed.", style_fg(BasicColor::Green));
            }
            out << "\n\n";
        });
    if (failures > 0) {
        // The report is flushed before the throw, so it is written out before the exception leaves
        // this function.
        ctx.out().flush();
        throw Exit{1};
    }
}

}  // namespace tolv
