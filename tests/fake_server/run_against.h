// Runs the built program against a fake server: TOLV_API_URL points at it, everything else as
// `run_tolv` sets it up.
#pragma once

#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv::test {

inline RunResult run_against(const FakeServer& server, const std::vector<std::string>& args,
                             RunOptions options = {}) {
    options.env["TOLV_API_URL"] = server.base_url();
    return run_tolv(args, options);
}

}  // namespace tolv::test
