// Entry points of the `fs` handlers. Each gets its parsed record (`capabilities` has none), the run's
// client, the --json flag and the run's streams.
#pragma once

#include "cli/grammar/fs.h"

namespace tolv {

class ApiClient;
struct Streams;

void fs_capabilities(const ApiClient& client, bool json, Streams& io);
void fs_ls(const cli::FsLsArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_cat(const cli::FsCatArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_stat(const cli::FsStatArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_find(const cli::FsFindArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_grep(const cli::FsGrepArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_recall(const cli::FsRecallArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_write(const cli::FsWriteArgs& args, const ApiClient& client, bool json, Streams& io);
void fs_rm(const cli::FsRmArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
