/*
 * Stands in for the `fs` handlers with bodies that do no work of their own. The parameters are
 * unnamed because none is read: each handler passes its full command name, such as "fs ls", to
 * `handler_not_built`. No request is made here and nothing is written to the given streams.
 */
#include "commands/fs/fs.h"

#include "commands/pending.h"

namespace tolv {

void fs_capabilities(const ApiClient&, bool, Streams&) {
    handler_not_built("fs capabilities");
}

void fs_ls(const cli::FsLsArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs ls");
}

void fs_cat(const cli::FsCatArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs cat");
}

void fs_stat(const cli::FsStatArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs stat");
}

void fs_find(const cli::FsFindArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs find");
}

void fs_grep(const cli::FsGrepArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs grep");
}

void fs_recall(const cli::FsRecallArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs recall");
}

void fs_write(const cli::FsWriteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs write");
}

void fs_rm(const cli::FsRmArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("fs rm");
}

}  // namespace tolv
