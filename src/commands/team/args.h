// The record of `team whoami`, which carries no arguments.
#pragma once

namespace tolv::cli {

struct TeamWhoami {
    bool operator==(const TeamWhoami&) const = default;
};

}  // namespace tolv::cli
