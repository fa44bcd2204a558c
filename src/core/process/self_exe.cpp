/*
 * Asks the kernel for the link behind the running process, growing the buffer until the whole path
 * fits.
 */
#include "core/process/self_exe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/error.h"

namespace tolv {

std::string current_executable_path() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            throw Error(std::string("cannot resolve current executable: ") + std::strerror(errno));
        }
        // readlink cuts a long path without an error and adds no terminator, so a completely
        // filled buffer may hold only part of it: 4096 bytes returned means another try with 8192.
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

}  // namespace tolv
