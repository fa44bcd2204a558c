// The fuzz targets' entries an executable of the replay driver (fuzz_replay.cpp) holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolv::test {

struct FuzzEntry {
    std::string_view target;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Written by the build for each executable.
std::span<const FuzzEntry> fuzz_replay_entries();

}  // namespace tolv::test
