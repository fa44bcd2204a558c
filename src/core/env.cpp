// What the process was given: its environment, its standard streams and the path of its executable.
#include "core/env.h"
#include "core/streams.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::optional<std::string> ProcessEnv::get(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

bool ProcessEnv::is_set(std::string_view name) const {
    return std::getenv(std::string(name).c_str()) != nullptr;
}

std::optional<std::string> ProcessEnv::get_raw(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> MapEnv::get(std::string_view name) const {
    auto it = m_values.find(name);
    if (it == m_values.end() || !is_valid_utf8(it->second)) {
        return std::nullopt;
    }
    return it->second;
}

bool MapEnv::is_set(std::string_view name) const { return m_values.find(name) != m_values.end(); }

std::optional<std::string> MapEnv::get_raw(std::string_view name) const {
    auto it = m_values.find(name);
    return it != m_values.end() ? std::optional<std::string>(it->second) : std::nullopt;
}

Streams process_streams(const Env& env) {
    const bool no_color = env.is_set("NO_COLOR");
    Streams streams{std::cout, std::cerr, std::cin};
    streams.out_color = !no_color && isatty(STDOUT_FILENO) == 1;
    streams.err_terminal = isatty(STDERR_FILENO) == 1;
    streams.err_color = !no_color && streams.err_terminal;
    if (isatty(STDOUT_FILENO) == 1) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            streams.out_width = size.ws_col;
        }
    }
    return streams;
}

std::string current_executable_path() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            throw Error(std::string("cannot resolve current executable: ") + std::strerror(errno));
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            static constexpr std::string_view deleted = " (deleted)";
            if (path.size() >= deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
                throw Error("cannot resolve current executable: the program file was deleted");
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> non_empty_raw(const Env& env, std::string_view name) {
    auto value = env.get_raw(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> home_folder(const Env& env) {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        auto value = non_empty_raw(env, name);
        if (value && std::filesystem::path(*value).is_absolute()) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace tolv
