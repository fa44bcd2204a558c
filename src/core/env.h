// The process environment behind a narrow interface, so handlers and tests can swap it, and what else
// the process was given: its standard streams and the path of its executable.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

struct Streams;

class Env {
public:
    virtual ~Env() = default;
    // The variable's value; a value that is not valid UTF-8 counts as absent.
    virtual std::optional<std::string> get(std::string_view name) const = 0;
    // Whether the variable is set at all, whatever its bytes.
    virtual bool is_set(std::string_view name) const = 0;
    // The variable's bytes as they are, valid UTF-8 or not; none when it is not set.
    virtual std::optional<std::string> get_raw(std::string_view name) const = 0;
};

// The variable's bytes when it is set and not empty: how folder variables are read, a folder name
// needing no valid text and an empty value never naming the current folder.
std::optional<std::string> non_empty_raw(const Env& env, std::string_view name);

// The user's home folder: `HOME`, else `USERPROFILE`, each taken only when it is an absolute path (its
// bytes as they are, valid UTF-8 or not). An empty or relative one counts as unset: a home relative to
// the current folder would put the program's own files, a key among them, wherever a command runs.
std::optional<std::string> home_folder(const Env& env);

// The real environment of this process.
class ProcessEnv final : public Env {
public:
    std::optional<std::string> get(std::string_view name) const override;
    bool is_set(std::string_view name) const override;
    std::optional<std::string> get_raw(std::string_view name) const override;
};

// An environment held in memory, for tests.
class MapEnv final : public Env {
public:
    MapEnv() = default;
    MapEnv(std::initializer_list<std::pair<const std::string, std::string>> values) : m_values(values) {}
    explicit MapEnv(std::map<std::string, std::string, std::less<>> values) : m_values(std::move(values)) {}
    void set(std::string name, std::string value) { m_values[std::move(name)] = std::move(value); }
    std::optional<std::string> get(std::string_view name) const override;
    bool is_set(std::string_view name) const override;
    std::optional<std::string> get_raw(std::string_view name) const override;

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

// The streams of this process: std::cout, std::cerr and std::cin, with the colour decision made
// from `NO_COLOR` (any value, even empty, turns colour off) and isatty, and the width from
// TIOCGWINSZ.
Streams process_streams(const Env& env);

// The full path of the running program's executable (readlink of /proc/self/exe). Throws Error
// "cannot resolve current executable: {cause}"; a path whose file was deleted counts as a failure.
std::string current_executable_path();

}  // namespace tolv
