// A step run where no file can grow, as on a full disk, or where no descriptor is left, in a child
// process of the test so that the limit never reaches the test itself.
#pragma once

#include <functional>
#include <string>

namespace tolv::test {

// The error chain `step` throws in a child process whose files cannot grow (RLIMIT_FSIZE 0 with
// SIGXFSZ ignored: a write fails with EFBIG, "File too large"); "no error" when it throws none. A file
// can still be created there, empty; only its content cannot be written.
std::string error_without_room(const std::function<void()>& step);

// Takes every descriptor the calling process may still open (its soft RLIMIT_NOFILE lowered first, so
// that they are few): each open from here on fails with EMFILE, "Too many open files". For a child
// process of the test only.
void use_up_descriptors();

// The error chain `step` throws in a child process that ran `prepare` and then used up its
// descriptors (`use_up_descriptors`); "no error" when it throws none, and the error of `prepare` when
// that throws (`step` then does not run).
std::string error_without_descriptors(const std::function<void()>& prepare, const std::function<void()>& step);

}  // namespace tolv::test
