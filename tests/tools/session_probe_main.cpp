/*
 * Runs the session probe on the real disk, process environment and standard streams and returns
 * its exit code.
 */
#include <iostream>

#include "core/env.h"
#include "core/file_system.h"
#include "tools/session_probe.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tolv::DiskFileSystem fs;
    tolv::ProcessEnv env;
    tolv::test::ProbeIo io{fs, env, std::cout, std::cerr};
    return tolv::test::run_session_probe(args, io);
}
