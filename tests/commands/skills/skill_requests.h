// What the `skills` handler tests share: the capabilities document that grants or lacks a feature,
// and a line run over the fake server with a file system of the test's own.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "support/request_lines.h"
#include "support/run_line.h"

namespace tolv::test {

// A deployment that names `feature` with `granted`, and is not the local server (so nothing else
// grants it).
inline void script_feature(FakeServer& server, const std::string& feature, bool granted) {
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "remote"}, {"features", {{feature, granted}}}}));
}

inline RunResult run_with_files(FakeServer& server, const std::vector<std::string>& args, FileSystem& fs,
                                std::string stdin_text = {}) {
    LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.fs = &fs;
    options.stdin_text = std::move(stdin_text);
    return run_line(args, std::move(options));
}

}  // namespace tolv::test
