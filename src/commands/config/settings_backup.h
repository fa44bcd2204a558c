// `config backup` and `config restore`: the handlers, and the context put over a failed write, read or
// parse of the backup file the user named (the path in display form).
#pragma once

#include <string>
#include <string_view>

#include "commands/config/args_server.h"
#include "core/context_messages.h"

namespace tolv {

class Context;

// GET /settings/backup into a new file (an existing one only with --overwrite), written whole.
void settings_backup(const cli::SettingsBackupArgs& args, Context& context);
// The file's JSON to the server's validation preview, or with --force to the restore itself.
void settings_restore(const cli::SettingsRestoreArgs& args, Context& context);

}  // namespace tolv

namespace tolv::context {

inline std::string writing_settings_backup(std::string_view path) {
    return "writing settings backup to " + display_path(path);
}
inline std::string reading_settings_backup(std::string_view path) {
    return "reading settings backup from " + display_path(path);
}
inline std::string parsing_settings_backup(std::string_view path) {
    return "parsing settings backup from " + display_path(path);
}

}  // namespace tolv::context
