// The requests a fake server saw, each as "METHOD target", for comparing whole request sequences.
#pragma once

#include <string>
#include <vector>

#include "fake_server/fake_server.h"

namespace tolv::test {

inline std::vector<std::string> methods_and_targets(const FakeServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
        seen.push_back(request.method + " " + request.target);
    }
    return seen;
}

}  // namespace tolv::test
