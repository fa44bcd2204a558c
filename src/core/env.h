// The process environment behind a narrow interface, so handlers and tests can swap it, and what else
// the process was given: the descriptors its caller handed over, its standard streams and the path of
// its executable.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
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
    // Whether descriptor `fd` was open when the process started, handed over by its caller: the only
    // descriptors a name such as /dev/stdout or /dev/fd/N may be written into. Any other is one of the
    // process's own (a connection, a file it reads) or a standard stream that came closed.
    virtual bool descriptor_handed_over(int fd) const = 0;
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
    // As `take_handed_over_descriptors` found them.
    bool descriptor_handed_over(int fd) const override;
};

// An environment held in memory, for tests.
class MapEnv final : public Env {
public:
    MapEnv() = default;
    MapEnv(std::initializer_list<std::pair<const std::string, std::string>> values) : m_values(values) {}
    explicit MapEnv(std::map<std::string, std::string, std::less<>> values) : m_values(std::move(values)) {}
    void set(std::string name, std::string value) { m_values[std::move(name)] = std::move(value); }
    // Counts `fd` as handed over; none is unless a test says so.
    void hand_over(int fd) { m_handed_over.insert(fd); }
    std::optional<std::string> get(std::string_view name) const override;
    bool is_set(std::string_view name) const override;
    std::optional<std::string> get_raw(std::string_view name) const override;
    bool descriptor_handed_over(int fd) const override { return m_handed_over.contains(fd); }

private:
    std::map<std::string, std::string, std::less<>> m_values;
    std::set<int> m_handed_over;
};

// Takes note of the descriptors the process's caller handed over; the first thing the process does,
// before anything of its own opens a descriptor, which would take the number of one that came closed.
// A standard stream (0, 1, 2) that came closed gets a stand-in that keeps its number from the
// process's own files and sockets and fails as a closed stream does: /dev/null opened for reading
// where the process writes (standard output and error), for writing where it reads (standard input).
// Descriptors from 256 up are not looked at (one call looks at all below), and none of them counts
// as handed over.
void take_handed_over_descriptors();

// The streams of this process: standard output through C stdio's buffer as std::cout writes it, kept
// by a `CheckedStreambuf` that tells why a write failed (streams.h); std::cerr, and standard input
// read from descriptor 0 by another that tells why a read failed, both tied to that output; with the
// colour decision made from `NO_COLOR` (any value, even empty, turns colour off) and isatty, the
// width from TIOCGWINSZ, and whether standard input is a terminal.
Streams process_streams(const Env& env);

// The full path of the running program's executable (readlink of /proc/self/exe). Where its file
// has been replaced since the start (an upgrade renames the new program over it), the same path,
// which now holds the program to start; a path that holds no executable regular file any more is a
// failure. Throws Error "cannot resolve current executable: {cause}" ("the program file was deleted").
std::string current_executable_path();

}  // namespace tolv
