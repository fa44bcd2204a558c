// Records of `fs`: the file-system view of the store for agents and scripts. The verbs are declared
// by name only so far; their arguments come with their handlers.
#pragma once

namespace tolv::cli {

// `capabilities`: no arguments.
struct FsCapabilities {
    bool operator==(const FsCapabilities&) const = default;
};
struct FsLsArgs {
    bool operator==(const FsLsArgs&) const = default;
};
struct FsCatArgs {
    bool operator==(const FsCatArgs&) const = default;
};
struct FsStatArgs {
    bool operator==(const FsStatArgs&) const = default;
};
struct FsFindArgs {
    bool operator==(const FsFindArgs&) const = default;
};
struct FsGrepArgs {
    bool operator==(const FsGrepArgs&) const = default;
};
struct FsRecallArgs {
    bool operator==(const FsRecallArgs&) const = default;
};
struct FsWriteArgs {
    bool operator==(const FsWriteArgs&) const = default;
};
struct FsRmArgs {
    bool operator==(const FsRmArgs&) const = default;
};

}  // namespace tolv::cli
