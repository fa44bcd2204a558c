// Records of the `spaces` verbs: the shared memory-space profiles. The verbs are declared by name so
// far; each record gains its fields with the verb's arguments.
#pragma once

namespace tolv::cli {

// list, enable and disable carry no arguments.
struct SpacesList {
    bool operator==(const SpacesList&) const = default;
};
struct SpacesShowArgs {
    bool operator==(const SpacesShowArgs&) const = default;
};
struct SpacesCreateArgs {
    bool operator==(const SpacesCreateArgs&) const = default;
};
struct SpacesUpdateArgs {
    bool operator==(const SpacesUpdateArgs&) const = default;
};
struct SpacesMergeArgs {
    bool operator==(const SpacesMergeArgs&) const = default;
};
struct SpacesDeleteArgs {
    bool operator==(const SpacesDeleteArgs&) const = default;
};
struct SpacesEnable {
    bool operator==(const SpacesEnable&) const = default;
};
struct SpacesDisable {
    bool operator==(const SpacesDisable&) const = default;
};

}  // namespace tolv::cli
