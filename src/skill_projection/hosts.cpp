/*
 * Builds the table of agent hosts with the root and skills folder of each, and reads, plans,
 * writes and undoes the per-host folder overrides that shift them. Overrides come from
 * "skillHostDirs" in the desktop settings file, or from skill-hosts.json when that member is
 * absent; the two are not merged. A change goes from plan to record to restore: the plan holds the
 * override maps before and after, the record holds the file texts before and after the write, and
 * the restore compares the file with both. Settings are rewritten token by token, so members other
 * than the edited one keep their order and the spelling of their values.
 */
#include "skill_projection/hosts.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <span>

#include <nlohmann/json.hpp>

#include "core/application_file.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"
#include "skill_projection/control.h"

namespace tolv {
namespace {

// Settings and override files are small documents; a huge one is not what it claims to be.
constexpr std::size_t kSettingsFileCap = 16 << 20;

// How a row's skills folder follows from its root. OwnRoot moves with the root; the others name
// folders that stay put when an environment variable moves the root, several of them shared by
// more than one host. An override replaces the rule altogether.
enum class Skills : std::uint8_t { OwnRoot, Agents, Gemini, ConfigAgents, Fixed };

// The views point at string literals, so rows can be constexpr and need no ownership. A row using
// `Skills::Fixed` must give `fixed_skills`: an empty one falls through to the alma folder under
// the config folder.
struct HostRow {
    std::string_view id;
    std::string_view display_name;
    std::string_view env_var;  // a variable that moves the root, or empty
    enum Base : std::uint8_t { Home, Config, Alma } base;
    std::string_view root;  // under the base
    Skills skills;
    std::string_view fixed_skills = {};  // under the home folder, for `Skills::Fixed`
};

// The order here is the order of the hosts that `known_skill_hosts` returns. The id is the key
// under which an override is stored, so changing one cuts existing settings off from their host.
constexpr HostRow kHosts[] = {
    {"codex", "Codex", "CODEX_HOME", HostRow::Home, ".codex", Skills::Agents},
    {"claude", "Claude Code", "CLAUDE_CONFIG_DIR", HostRow::Home, ".claude", Skills::OwnRoot},
    {"cursor", "Cursor", "", HostRow::Home, ".cursor", Skills::OwnRoot},
    {"gemini-cli", "Gemini CLI", "", HostRow::Home, ".gemini", Skills::Gemini},
    {"github-copilot", "GitHub Copilot", "", HostRow::Home, ".copilot", Skills::OwnRoot},
    {"opencode", "OpenCode", "", HostRow::Config, "opencode", Skills::OwnRoot},
    {"openclaw", "OpenClaw", "", HostRow::Home, ".openclaw", Skills::OwnRoot},
    {"alma", "Alma", "", HostRow::Alma, "", Skills::Fixed},
    {"hermes-agent", "Hermes Agent", "", HostRow::Home, ".hermes", Skills::OwnRoot},
    {"proma", "Proma", "", HostRow::Home, ".proma", Skills::Fixed, ".proma/agent-workspaces/default/skills"},
    {"pi", "Pi", "", HostRow::Home, ".pi/agent", Skills::OwnRoot},
    {"droid", "Droid", "", HostRow::Home, ".factory", Skills::OwnRoot},
    {"kimi-cli", "Kimi Code CLI", "", HostRow::Home, ".kimi", Skills::ConfigAgents},
    {"amp", "Amp", "", HostRow::Config, "amp", Skills::ConfigAgents},
    {"cline", "Cline", "", HostRow::Home, ".cline", Skills::Agents},
    {"dexto", "Dexto", "", HostRow::Home, ".dexto", Skills::Agents},
    {"warp", "Warp", "", HostRow::Home, ".warp", Skills::Agents},
    {"zed", "Zed", "", HostRow::Config, "zed", Skills::Agents},
    {"continue", "Continue", "", HostRow::Home, ".continue", Skills::OwnRoot},
    {"roo", "Roo Code", "", HostRow::Home, ".roo", Skills::OwnRoot},
    {"kilo", "Kilo Code", "", HostRow::Home, ".kilocode", Skills::OwnRoot},
    {"windsurf", "Windsurf", "", HostRow::Home, ".codeium/windsurf", Skills::OwnRoot},
    {"goose", "Goose", "", HostRow::Config, "goose", Skills::OwnRoot},
    {"aider-desk", "AiderDesk", "", HostRow::Home, ".aider-desk", Skills::OwnRoot},
    {"augment", "Augment", "", HostRow::Home, ".augment", Skills::OwnRoot},
    {"antigravity", "Antigravity", "", HostRow::Home, ".gemini/antigravity", Skills::Gemini},
    {"qwen-code", "Qwen Code", "", HostRow::Home, ".qwen", Skills::OwnRoot},
    {"iflow-cli", "iFlow CLI", "", HostRow::Home, ".iflow", Skills::OwnRoot},
    {"qoder", "Qoder", "", HostRow::Home, ".qoder", Skills::OwnRoot},
    {"openhands", "OpenHands", "", HostRow::Home, ".openhands", Skills::OwnRoot},
    {"deepagents", "Deep Agents", "", HostRow::Home, ".deepagents", Skills::Fixed, ".deepagents/agent/skills"},
    {"tabnine-cli", "Tabnine CLI", "", HostRow::Home, ".tabnine", Skills::Fixed, ".tabnine/agent/skills"},
    {"crush", "Crush", "", HostRow::Config, "crush", Skills::OwnRoot},
    {"mistral-vibe", "Mistral Vibe", "VIBE_HOME", HostRow::Home, ".vibe", Skills::OwnRoot},
    {"devin", "Devin for Terminal", "", HostRow::Config, "devin", Skills::OwnRoot},
    {"firebender", "Firebender", "", HostRow::Home, ".firebender", Skills::OwnRoot},
    {"forgecode", "ForgeCode", "", HostRow::Home, ".forge", Skills::OwnRoot},
    {"junie", "Junie", "", HostRow::Home, ".junie", Skills::OwnRoot},
    {"kiro-cli", "Kiro CLI", "", HostRow::Home, ".kiro", Skills::OwnRoot},
    {"kode", "Kode", "", HostRow::Home, ".kode", Skills::OwnRoot},
    {"mcpjam", "MCPJam", "", HostRow::Home, ".mcpjam", Skills::OwnRoot},
    {"mux", "Mux", "", HostRow::Home, ".mux", Skills::OwnRoot},
    {"rovodev", "Rovo Dev", "", HostRow::Home, ".rovodev", Skills::OwnRoot},
    {"zencoder", "Zencoder", "", HostRow::Home, ".zencoder", Skills::OwnRoot},
    {"neovate", "Neovate", "", HostRow::Home, ".neovate", Skills::OwnRoot},
    {"pochi", "Pochi", "", HostRow::Home, ".pochi", Skills::OwnRoot},
    {"adal", "AdaL", "", HostRow::Home, ".adal", Skills::OwnRoot},
    {"bob", "IBM Bob", "", HostRow::Home, ".bob", Skills::OwnRoot},
    {"codebuddy", "CodeBuddy", "", HostRow::Home, ".codebuddy", Skills::OwnRoot},
    {"codemaker", "Codemaker", "", HostRow::Home, ".codemaker", Skills::OwnRoot},
    {"codestudio", "Code Studio", "", HostRow::Home, ".codestudio", Skills::OwnRoot},
    {"codearts-agent", "CodeArts Agent", "", HostRow::Home, ".codeartsdoer", Skills::OwnRoot},
    {"command-code", "Command Code", "", HostRow::Home, ".commandcode", Skills::OwnRoot},
    {"cortex", "Cortex Code", "", HostRow::Home, ".snowflake/cortex", Skills::OwnRoot},
    {"trae", "Trae", "", HostRow::Home, ".trae", Skills::OwnRoot},
    {"trae-cn", "Trae CN", "", HostRow::Home, ".trae-cn", Skills::OwnRoot},
};

// Takes the first folder that exists, links followed, with the lower-case name tried first.
// Without either, the path under the config folder is returned whether or not it exists, so the
// result is never empty because of a missing folder.
std::string alma_root(const FileSystem& fs, const std::string& home, const std::string& config) {
    const std::string support = path_join(path_join(home, "Library"), "Application Support");
    for (const char* name : {"alma", "Alma"}) {
        const std::string candidate = path_join(support, name);
        if (fs.info_following(candidate).exists()) {
            return candidate;
        }
    }
    return path_join(config, "alma");
}

// Expands only "~" alone and a leading "~/": with home "/h", " ~/a " gives "/h/a" and "~bob/a"
// stays as it is. A relative path from a hand-edited file also passes unchanged; `plan_host_dir`
// makes typed ones absolute before they are stored.
std::string override_folder(std::string_view typed, const std::string& home) {
    const std::string_view trimmed = trim_white_space(typed);
    if (trimmed == "~") {
        return home;
    }
    if (trimmed.starts_with("~/")) {
        return path_join(home, trimmed.substr(2));
    }
    return std::string(trimmed);
}

// `text`, read from `path`, when it is UTF-8.
void refuse_invalid_utf8(const std::string& path, std::string_view text) {
    if (!is_valid_utf8(text)) {
        throw Error("stream did not contain valid UTF-8").context("reading " + path);
    }
}

// The text of the file `path`, none when there is none: as it stands, or, given the run's projection
// io, read once it is quiet (application_file.h), as the desktop application's settings file is, which
// that application may be rewriting in place.
std::optional<std::string> read_optional_text(const FileSystem& fs, const std::string& path,
                                              ProjectionIo* quiet = nullptr) {
    std::optional<std::string> text;
    try {
        text = quiet != nullptr ? read_application_file(fs, quiet->clock, path, kSettingsFileCap, &quiet->quiet_files)
                                : fs.read_all(path, kSettingsFileCap);
    } catch (FileError& error) {
        // ENOTDIR means that a parent in the path is a file, so the settings file cannot exist
        // either. Other failures must not count as "no file", or a later write would start from an
        // empty document and drop the user's settings.
        if (error.code() == ENOENT || error.code() == ENOTDIR) {
            return std::nullopt;
        }
        // The error was caught by reference, so the bare rethrow carries the added context and
        // keeps the `FileError` type and its code.
        error.context("reading " + path);
        throw;
    }
    if (text) {
        refuse_invalid_utf8(path, *text);
    }
    return text;
}

// The top-level object of the text of the file `path`. Throws `Error` ("reading {path}", "{path} must
// contain a JSON object").
Json json_object_of(const std::string& path, const std::string& text) {
    // Only the parse runs under the "reading" context. The object check stands outside it because
    // its message already begins with the path.
    Json value = with_context([&] { return "reading " + path; }, [&] { return parse_outside_json(text); });
    if (!value.is_object()) {
        throw Error(path + " must contain a JSON object");
    }
    return value;
}

// All or nothing: one value that is no string fails the whole map, so no caller acts on half of
// the overrides. Ids are not checked against the host table; an unknown one has no effect on the
// hosts and survives later rewrites of the map.
HostDirOverrides overrides_of(const Json& value) {
    if (!value.is_object()) {
        throw Error("invalid type: expected a map of host ids to folder strings");
    }
    HostDirOverrides overrides;
    for (const auto& [host, folder] : value.items()) {
        if (!folder.is_string()) {
            throw Error("invalid type for `" + host + "`: expected a string");
        }
        overrides[host] = folder.get<std::string>();
    }
    return overrides;
}

// The fallback file is read more leniently in one way and more strictly in another than the
// settings member: a null "skillHostDirs" counts as no overrides here, where `settings_host_dirs`
// throws, but a repeated one is an error.
HostDirOverrides read_client_host_config(const FileSystem& fs, const std::string& path) {
    const auto text = read_optional_text(fs, path);
    if (!text) {
        return {};
    }
    return with_context([&] { return "reading " + path; },
                        [&] {
                            Json members = Json::array();
                            const Json root = parse_outside_json(*text, members);
                            if (!root.is_object()) {
                                throw Error("invalid type: expected struct ClientHostConfig");
                            }
                            // The repeat is looked for in the separate member list because a
                            // lookup in the parsed object finds one value per key and cannot show
                            // that there were two.
                            int seen = 0;
                            for (const Json& member : members) {
                                if (member[0] == "skillHostDirs" && ++seen > 1) {
                                    throw Error("duplicate field `skillHostDirs`");
                                }
                            }
                            const auto it = root.find("skillHostDirs");
                            return it == root.end() || it->is_null() ? HostDirOverrides{} : overrides_of(*it);
                        });
}

// A JSON text cut into its tokens: punctuation, and strings, numbers and literals kept as written.
std::vector<std::string_view> json_tokens(std::string_view text) {
    // The tokens are views into `text`, which must outlive them. Nothing is validated here:
    // callers pass text that a JSON parser has already accepted or that `dump` produced.
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':') {
            tokens.push_back(text.substr(i, 1));
            ++i;
        } else if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') {
                // A backslash takes the next byte with it, so an escaped quote does not end the
                // string: "a\"b" stays one token.
                end += text[end] == '\\' ? 2 : 1;
            }
            // Steps past the closing quote. The clamp matters for a string without one, or with a
            // backslash as its last byte, where `end` would pass the end of the text.
            end = std::min(end + 1, text.size());
            tokens.push_back(text.substr(i, end - i));
            i = end;
        } else {
            // Numbers and literals run up to the next delimiter and are copied as written, so 1.0,
            // 1e5 or an integer too large for a machine type comes out of a rewrite unchanged.
            std::size_t end = i;
            while (end < text.size() && std::string_view(" \t\n\r{}[],:").find(text[end]) == std::string_view::npos) {
                ++end;
            }
            tokens.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

// Two spaces for each level, the layout shared by the kept members and the new one.
void new_line(std::string& out, std::size_t depth) {
    out.push_back('\n');
    out.append(2 * depth, ' ');
}

// Pretty prints the tokens of one value, its lines indented from `depth`.
void pretty_value(std::string& out, std::span<const std::string_view> tokens, std::size_t depth) {
    // `depth` is the level of the line the value starts on. At depth 1, {"a":1} puts its member at
    // depth 2, four spaces in, and its closing brace back at depth 1, two spaces in. The brackets
    // must balance, or the unsigned depth would wrap below zero.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token == "{" || token == "[") {
            // An empty object or array stays on one line. Its closing bracket is consumed here, so
            // the depth is not touched for it.
            if (i + 1 < tokens.size() && (tokens[i + 1] == "}" || tokens[i + 1] == "]")) {
                out.append(token).append(tokens[++i]);
                continue;
            }
            out.append(token);
            new_line(out, ++depth);
        } else if (token == "}" || token == "]") {
            new_line(out, --depth);
            out.append(token);
        } else if (token == ",") {
            out.push_back(',');
            new_line(out, depth);
        } else if (token == ":") {
            out.append(": ");
        } else {
            out.append(token);
        }
    }
}

}  // namespace

std::vector<KnownSkillHost> known_skill_hosts(const FileSystem& fs, const Env& env, const std::string& home,
                                              const std::string& config, const HostDirOverrides& overrides) {
    // These shared folders are computed once and do not depend on a row's root. With CODEX_HOME
    // set to "/x", codex gets the root "/x" while its skills folder remains ".agents/skills" under
    // the home folder.
    const std::string agents = path_join(path_join(home, ".agents"), "skills");
    const std::string gemini = path_join(path_join(path_join(home, ".gemini"), "config"), "skills");
    const std::string config_agents = path_join(path_join(config, "agents"), "skills");
    const std::string alma = alma_root(fs, home, config);
    std::vector<KnownSkillHost> hosts;
    hosts.reserve(std::size(kHosts));
    for (const HostRow& row : kHosts) {
        KnownSkillHost host;
        host.id = row.id;
        host.display_name = row.display_name;
        const std::optional<std::string> from_env =
            row.env_var.empty() ? std::nullopt : env.get_raw(row.env_var);
        // A variable that is set but empty counts as unset. Its value is used as it stands,
        // without the "~" expansion that overrides get.
        if (from_env && !from_env->empty()) {
            host.root_dir = *from_env;
        } else {
            switch (row.base) {
                case HostRow::Home: host.root_dir = path_join(home, row.root); break;
                case HostRow::Config: host.root_dir = path_join(config, row.root); break;
                case HostRow::Alma: host.root_dir = alma; break;
            }
        }
        switch (row.skills) {
            case Skills::OwnRoot: host.skills_dir = path_join(host.root_dir, "skills"); break;
            case Skills::Agents: host.skills_dir = agents; break;
            case Skills::Gemini: host.skills_dir = gemini; break;
            case Skills::ConfigAgents: host.skills_dir = config_agents; break;
            case Skills::Fixed:
                host.skills_dir = row.fixed_skills.empty() ? path_join(path_join(config, "alma"), "skills")
                                                           : path_join(home, row.fixed_skills);
                break;
        }
        // A blank entry can only come from a hand-edited file; it would point the host at the
        // current folder, so it is left out.
        if (const auto it = overrides.find(std::string(row.id)); it != overrides.end() && !is_blank(it->second)) {
            // The override is applied last, so it wins over both the table and the environment
            // variable, and it takes the host off a shared skills folder: "~/z" for zed gives
            // "z/skills" under the home folder. `override_dir` keeps the text as recorded, not the
            // expanded path.
            host.root_dir = override_folder(it->second, home);
            host.skills_dir = path_join(host.root_dir, "skills");
            host.override_dir = it->second;
        }
        hosts.push_back(std::move(host));
    }
    return hosts;
}

// Ids are compared exactly, case included. The reference points into `hosts`, so the vector must
// outlive it and must not be changed while it is in use.
const KnownSkillHost& find_known_host(const std::vector<KnownSkillHost>& hosts, std::string_view id) {
    for (const auto& host : hosts) {
        if (host.id == id) {
            return host;
        }
    }
    throw Error("unknown host: '" + std::string(id) + "'");
}

// None stands for a missing file alone. A file that cannot be read, is no UTF-8, does not parse or
// holds something other than an object throws, so callers can tell "nothing there" from
// "unusable".
std::optional<Json> read_optional_json_object(const FileSystem& fs, const std::string& path) {
    const auto text = read_optional_text(fs, path);
    if (!text) {
        return std::nullopt;
    }
    return json_object_of(path, *text);
}

namespace {

// What the files of folder overrides say: a file another user could change is not read.
constexpr std::string_view kSkillFoldersPurpose = "where your skills are written";

// The overrides the settings document `settings` of `paths` holds; none when it has no "skillHostDirs".
std::optional<HostDirOverrides> settings_host_dirs(const ProjectionPaths& paths, const Json& settings) {
    // An absent member and an empty map differ: absent lets skill-hosts.json decide, while an
    // empty map is an answer of its own, "no overrides", and keeps that file out.
    const auto it = settings.find("skillHostDirs");
    if (it == settings.end()) {
        return std::nullopt;
    }
    return with_context([&] { return "reading skillHostDirs from " + paths.desktop_settings_file; },
                        [&] { return overrides_of(*it); });
}

// The overrides in force where the settings file holds `in_file` (none: no "skillHostDirs", or no file).
HostDirOverrides overrides_in_force(const FileSystem& fs, const ProjectionPaths& paths,
                                    std::optional<HostDirOverrides> in_file) {
    // The settings file wins as a whole. If it holds only cursor and skill-hosts.json only zed,
    // zed has no override.
    if (in_file) {
        return std::move(*in_file);
    }
    const std::string file = path_join(paths.skills_home, "skill-hosts.json");
    // The check comes before the read, so content from a file that it refuses never decides where
    // skills are written.
    refuse_settings_others_can_change(fs, file, kSkillFoldersPurpose, kSkillsHomeVariable);
    return read_client_host_config(fs, file);
}

}  // namespace

namespace {

// `load_skill_host_dirs`, the settings file read as it stands or, given the run's projection io, once
// it is quiet.
HostDirOverrides load_host_dirs(const FileSystem& fs, const ProjectionPaths& paths, ProjectionIo* quiet) {
    // As with the fallback file, the ownership check precedes the read. A missing settings file
    // and one without "skillHostDirs" both end up at skill-hosts.json.
    const std::string& path = paths.desktop_settings_file;
    refuse_settings_others_can_change(fs, path, kSkillFoldersPurpose, kAppConfigDirVariable);
    const std::optional<std::string> text = read_optional_text(fs, path, quiet);
    return overrides_in_force(fs, paths, text ? settings_host_dirs(paths, json_object_of(path, *text)) : std::nullopt);
}

}  // namespace

// For callers without a projection io: the file is read at once, without waiting for it to be
// quiet, so it may be caught in the middle of a rewrite by the desktop application.
HostDirOverrides load_skill_host_dirs(const FileSystem& fs, const ProjectionPaths& paths) {
    return load_host_dirs(fs, paths, nullptr);
}

HostDirOverrides load_skill_host_dirs(ProjectionIo& io, const ProjectionPaths& paths) {
    return load_host_dirs(io.fs, paths, &io);
}

std::vector<KnownSkillHost> load_known_skill_hosts(const FileSystem& fs, const Env& env, const ProjectionPaths& paths) {
    return known_skill_hosts(fs, env, paths.home_dir, paths.config_dir, load_skill_host_dirs(fs, paths));
}

std::vector<KnownSkillHost> load_known_skill_hosts(ProjectionIo& io, const ProjectionPaths& paths) {
    return known_skill_hosts(io.fs, io.env, paths.home_dir, paths.config_dir, load_skill_host_dirs(io, paths));
}

namespace {

// `set_document_member` of a text already read as a JSON object.
std::string set_object_member(std::string_view document, std::string_view name, const Json& value) {
    // The reader skips a byte-order mark; the rewritten file goes without one.
    if (document.starts_with("\xEF\xBB\xBF")) {
        document.remove_prefix(3);
    }
    // The tokens, and the keys in `members` below, are views into `document`, so the caller's text
    // must stay alive until `out` is complete.
    const std::vector<std::string_view> tokens = json_tokens(document);
    if (tokens.empty() || tokens.front() != "{") {
        throw Error("expected a JSON object");
    }
    // The root's members as token ranges: [key, value begin, value end).
    struct Member {
        std::string_view key;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Member> members;
    std::size_t depth = 0;
    // One pass for each member, ending at the root's closing brace. For {"a":1,"b":[2,3]} the key
    // "a" is token 1 with value range [3, 4) and "b" is token 5 with range [7, 12); the comma
    // between 2 and 3 lies at depth 1 and so does not split the member.
    for (std::size_t i = 1; i + 1 < tokens.size();) {
        Member member{tokens[i], i + 2, i + 2};
        std::size_t j = i + 2;
        for (; j < tokens.size(); ++j) {
            const std::string_view token = tokens[j];
            if (token == "{" || token == "[") {
                ++depth;
            } else if (token == "}" || token == "]") {
                // A closing bracket at depth 0 is the root's own and ends the last member. In a
                // valid document the depth is back at 0 whenever a member ends, so it needs no
                // reset between members.
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (token == "," && depth == 0) {
                break;
            }
        }
        member.end = j;
        members.push_back(member);
        i = j + 1;
    }
    std::string replacement;
    // The dumped text is a temporary that the tokens point into. It lives until the end of this
    // statement, so tokens stored in a variable here would dangle.
    pretty_value(replacement, json_tokens(value.dump()), 1);
    std::string out = "{";
    bool placed = false;
    const char* separator = "";
    for (const Member& member : members) {
        // The key is decoded before the comparison, so one written with escapes still matches. The
        // output nevertheless uses the key as it was written.
        const bool named = Json::parse(member.key).get<std::string>() == name;
        if (named && placed) {
            continue;  // a repeated member: its first place holds the new value
        }
        out.append(separator);
        new_line(out, 1);
        out.append(member.key).append(": ");
        if (named) {
            out.append(replacement);
            placed = true;
        } else {
            pretty_value(out, std::span(tokens).subspan(member.begin, member.end - member.begin), 1);
        }
        separator = ",";
    }
    // A new member goes last. With no other members the separator is still empty, so "{}" gains
    // the member without a stray comma.
    if (!placed) {
        out.append(separator);
        new_line(out, 1);
        out.append(Json(std::string(name)).dump()).append(": ").append(replacement);
    }
    out.append("\n}");
    return out;
}

}  // namespace

// The full parse comes first because the tokenizer accepts malformed text; without it, a broken
// document would be rearranged instead of refused. `settings_with_host_dir` calls
// `set_object_member` directly, having parsed the text itself.
std::string set_document_member(std::string_view document, std::string_view name, const Json& value) {
    if (!parse_outside_json(document).is_object()) {
        throw Error("expected a JSON object");
    }
    return set_object_member(document, name, value);
}

namespace {

// Edits the desktop application's settings file, which that application may rewrite meanwhile
// (application_file.h); the folder is made when missing.
void edit_settings_file(ProjectionIo& io, const std::string& path,
                        const std::function<ApplicationFileChange(const std::optional<std::string>& text)>& edit) {
    const std::string dir = path_parent(path);
    // Checked before anything is touched, since both the cleanup of old temporaries and the making
    // of the folder need a directory to work in.
    if (dir.empty()) {
        throw Error(path + " has no parent directory");
    }
    // The temporary files the projection's own writes once made beside it, which killed runs left.
    static constexpr std::string_view kTempPrefix = ".app-settings-";
    remove_dead_hidden_temps(io, dir, kTempPrefix);
    ApplicationFileEdit how{kSettingsFileCap};
    how.quiet = &io.quiet_files;
    how.folder_mode = 0755;
    how.moved_by = kAppConfigDirVariable;
    // Names the step that failed in the error. Backing up belongs to the replacement as far as the
    // user is concerned, so it shares the wording of the write.
    how.word = [&](ApplicationFileStep step, Error& error) {
        switch (step) {
            case ApplicationFileStep::Reading:
                error.context("reading " + path);
                return;
            case ApplicationFileStep::MakingFolder:
                error.context("creating " + dir);
                return;
            case ApplicationFileStep::Removing:
                error.context("removing " + path);
                return;
            case ApplicationFileStep::BackingUp:
            case ApplicationFileStep::Writing:
                break;
        }
        error.context("replacing " + path);
    };
    edit_application_file(io.fs, io.clock, path, how, edit);
}

// The host's override in `dirs`, none when it has none.
std::optional<std::string> override_in(const HostDirOverrides& dirs, const std::string& host) {
    const auto it = dirs.find(host);
    return it == dirs.end() ? std::nullopt : std::optional(it->second);
}

// The text of the settings file holding `settings` (none: no file) with the host's override set to
// `folder` (none: cleared) and every other member as it was; the other overrides are those in force.
std::string settings_with_host_dir(const FileSystem& fs, const ProjectionPaths& paths,
                                   const std::optional<std::string>& settings, const std::string& host,
                                   const std::optional<std::string>& folder) {
    const std::string& path = paths.desktop_settings_file;
    // The document is read once, and let go before its text is rewritten: a settings file of megabytes
    // is never held read twice.
    std::optional<HostDirOverrides> in_file;
    if (settings) {
        refuse_invalid_utf8(path, *settings);
        in_file = settings_host_dirs(paths, json_object_of(path, *settings));
    }
    // Starts from the overrides in force, not just those in the settings file. If skill-hosts.json
    // holds cursor and zed is recorded for the first time, both are written: the new member hides
    // that file from then on, and cursor's override would otherwise be lost.
    HostDirOverrides dirs = overrides_in_force(fs, paths, std::move(in_file));
    if (folder) {
        dirs[host] = *folder;
    } else {
        dirs.erase(host);
    }
    Json members = Json::object();
    for (const auto& [id, dir] : dirs) {
        members[id] = dir;
    }
    // With no file the rewrite starts from "{}". Recording "/z" for zed with no other overrides
    // then gives an object whose "skillHostDirs" holds just zed. The rewritten text has no final
    // line feed, so one is added afterwards.
    std::string text =
        with_context([&] { return "reading " + path; },
                     [&] { return set_object_member(settings.value_or("{}"), "skillHostDirs", members); });
    text.push_back('\n');
    return text;
}

}  // namespace

namespace {

// `plan_skill_host_dir`, the settings file read as `load_host_dirs` reads it.
HostDirChange plan_host_dir(const FileSystem& fs, const Env& env, const ProjectionPaths& paths, ProjectionIo* quiet,
                            std::string_view host, std::string_view folder) {
    // The table is built without overrides because only its ids matter here. An unknown host is
    // thus refused before the settings file is read, and the result of `find_known_host` is
    // dropped: the call is there for its throw.
    const auto table = known_skill_hosts(fs, env, paths.home_dir, paths.config_dir, {});
    if (host == "all") {
        throw Error("unknown host: 'all'");
    }
    find_known_host(table, host);
    HostDirChange change;
    change.host = std::string(host);
    change.before = load_host_dirs(fs, paths, quiet);
    change.after = change.before;
    const std::string_view trimmed = trim_white_space(folder);
    // A blank folder means "clear the override". Forms with "~" are stored as typed and expanded
    // when the table is built, so they follow the home folder. Other relative paths are fixed now:
    // "x" typed in "/work" becomes "/work/x", since a later run may start elsewhere.
    if (trimmed.empty()) {
        change.after.erase(change.host);
    } else if (trimmed == "~" || trimmed.starts_with("~/") || trimmed.starts_with('/')) {
        change.after[change.host] = std::string(trimmed);
    } else {
        change.after[change.host] = path_join(fs.current_dir(), trimmed);
    }
    return change;
}

}  // namespace

HostDirChange plan_skill_host_dir(const FileSystem& fs, const Env& env, const ProjectionPaths& paths,
                                  std::string_view host, std::string_view folder) {
    return plan_host_dir(fs, env, paths, nullptr, host, folder);
}

HostDirChange plan_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                                  std::string_view folder) {
    return plan_host_dir(io.fs, io.env, paths, &io, host, folder);
}

void record_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, const HostDirChange& change,
                           HostDirRecord* record) {
    // Only this host's override is taken from the plan. The rest comes from the text handed to the
    // edit, so settings and overrides of other hosts that changed in the file after planning are
    // kept.
    const std::optional<std::string> folder = override_in(change.after, change.host);
    edit_settings_file(io, paths.desktop_settings_file, [&](const std::optional<std::string>& settings) {
        std::string text = settings_with_host_dir(io.fs, paths, settings, change.host, folder);
        // The record is filled before the replacement is carried out, so it may describe a write
        // that then failed. `restore_skill_host_dirs` allows for this by comparing the file's
        // actual text with the record.
        if (record != nullptr) {
            *record = HostDirRecord{settings, text};
        }
        return ApplicationFileChange::replace(std::move(text));
    });
}

void restore_skill_host_dirs(ProjectionIo& io, const ProjectionPaths& paths, const HostDirChange& change,
                             const HostDirRecord& record) {
    const std::string& path = paths.desktop_settings_file;
    const std::optional<std::string> former = override_in(change.before, change.host);
    const std::optional<std::string> recorded = override_in(change.after, change.host);
    edit_settings_file(io, path, [&](const std::optional<std::string>& settings) {
        // The file is still byte for byte what was recorded, so the former text goes back whole,
        // formatting included, or the file is removed if there was none. This also takes out
        // overrides that the recording copied in from skill-hosts.json.
        if (record.settings_written && settings == *record.settings_written) {
            return record.settings_before ? ApplicationFileChange::replace(*record.settings_before)
                                          : ApplicationFileChange::remove();
        }
        // Another program (the desktop application, another run) wrote the file since: only the host's
        // override goes back, where it still holds the one recorded; one set since is theirs.
        if (!settings || recorded == former) {
            return ApplicationFileChange::keep();
        }
        refuse_invalid_utf8(path, *settings);
        const auto dirs = settings_host_dirs(paths, json_object_of(path, *settings));
        // Say the host had no override before and "/a" was recorded. If the file now holds "/a"
        // among other changes, only that override is cleared; if it holds "/b" or none for this
        // host, the file is left alone.
        if (!dirs || override_in(*dirs, change.host) != recorded) {
            return ApplicationFileChange::keep();
        }
        return ApplicationFileChange::replace(settings_with_host_dir(io.fs, paths, settings, change.host, former));
    });
}

// Plans and records in one call, for callers that will not undo the change: neither the plan nor
// the file texts that `restore_skill_host_dirs` needs are handed back.
void record_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                           std::string_view folder) {
    record_skill_host_dir(io, paths, plan_skill_host_dir(io, paths, host, folder));
}

}  // namespace tolv
