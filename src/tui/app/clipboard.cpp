/*
 * Gives the text to the first copy program whose session variable is set and which is found on
 * PATH. Once a program has been tried, its result is final and the next one is not used.
 */
#include "tui/app/clipboard.h"

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/process/child_process.h"

namespace tolv::tui {
namespace {

struct CopyProgram {
    const char* session_variable;
    std::vector<std::string> argv;
};

}  // namespace

bool copy_to_clipboard(std::string_view text, const Env& env, const FileSystem& fs, ProcessRunner& runner) {
    // A Wayland session may also run an X server for older programs; its own clipboard comes first.
    const CopyProgram programs[] = {
        {"WAYLAND_DISPLAY", {"wl-copy"}},
        {"DISPLAY", {"xclip", "-selection", "clipboard"}},
    };
    for (const CopyProgram& program : programs) {
        if (!env.is_set(program.session_variable)) {
            continue;
        }
        // A session without its program falls through: with both variables set and only `xclip`
        // installed, `xclip` is used.
        const std::optional<std::string> path = find_on_path(program.argv.front(), env, fs);
        if (!path) {
            continue;
        }
        try {
            return runner.run_with_input(*path, program.argv, text).success();
        } catch (const SpawnError&) {
            // Only a failed start becomes false here; other exceptions reach the caller.
            return false;
        }
    }
    return false;
}

}  // namespace tolv::tui
