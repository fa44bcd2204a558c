// A step run where no file can grow, as on a full disk, in a child process of the test so that the
// limit never reaches the test itself.
#pragma once

#include <functional>
#include <string>

namespace tolv::test {

// The error chain `step` throws in a child process whose files cannot grow (RLIMIT_FSIZE 0 with
// SIGXFSZ ignored: a write fails with EFBIG, "File too large"); "no error" when it throws none. A file
// can still be created there, empty; only its content cannot be written.
std::string error_without_room(const std::function<void()>& step);

}  // namespace tolv::test
