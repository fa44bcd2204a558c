// What a library that cannot be loaded is told as: memory run out where the loader's reason is memory,
// its own reason otherwise; and the limit on memory the process runs under.
#include "core/shared_library.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/memory_reserve.h"

namespace tolv {
namespace {

TEST(SharedLibraryTest, TheLoadersReasonsOfMemory) {
    struct Case {
        std::string reason;
        bool limited;
        bool memory;
    };
    const Case cases[] = {
        // Its own allocations, with and without the errno it sometimes keeps.
        {"libffi.so.8: cannot create shared object descriptor", false, true},
        {"libcurl.so.4: cannot allocate dependency buffer: Cannot allocate memory", false, true},
        {"libcurl.so.4: cannot allocate symbol search list", false, true},
        {"libcurl.so.4: out of memory", false, true},
        // A mapping that failed: memory under a limit; without one, maybe a folder that may not run code.
        {"libcrypto.so.3: failed to map segment from shared object", true, true},
        {"libcrypto.so.3: cannot map zero-fill pages", true, true},
        {"libcrypto.so.3: failed to map segment from shared object", false, false},
        // Not memory, limit or none.
        {"libcurl.so.4: cannot open shared object file: No such file or directory", true, false},
        {"libcurl.so.4: cannot allocate memory in static TLS block", true, false},
        {"libcurl.so.4: invalid ELF header", true, false},
        {"/usr/lib/libcurl.so.4: undefined symbol: nghttp2_session_callbacks_new", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_failed_for_want_of_memory(c.reason, c.limited), c.memory) << c.reason << " / " << c.limited;
    }
}

TEST(SharedLibraryTest, ALibraryThatIsNotThereIsToldByName) {
    const SharedLibrary missing("libtolv-not-there.so.1");
    EXPECT_EQ(missing.failure().rfind("loading libtolv-not-there.so.1: ", 0), 0u) << missing.failure();
}

// In a child, under the limits a test sets there: what `memory_limit` says, in MiB (0: none), as its
// exit code.
int limit_in_child(const rlimit* address_space, const rlimit* data) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if ((address_space != nullptr && ::setrlimit(RLIMIT_AS, address_space) != 0) ||
            (data != nullptr && ::setrlimit(RLIMIT_DATA, data) != 0)) {
            ::_exit(255);
        }
        const auto limit = memory_limit();
        ::_exit(limit ? static_cast<int>(*limit >> 20) : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MemoryLimitTest, TheSmallerOfTheAddressSpaceAndDataLimits) {
    rlimit address_space{};
    rlimit data{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &address_space), 0);
    ASSERT_EQ(::getrlimit(RLIMIT_DATA, &data), 0);
    if (address_space.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY) {
        GTEST_SKIP() << "the tests run under a limit on memory already";
    }
    // Soft limits only, far above what the child uses: it can still exit.
    const rlimit large{rlim_t{200} << 20, address_space.rlim_max};
    const rlimit larger{rlim_t{240} << 20, data.rlim_max};
    EXPECT_EQ(limit_in_child(nullptr, nullptr), 0);
    EXPECT_EQ(limit_in_child(&large, nullptr), 200);
    EXPECT_EQ(limit_in_child(nullptr, &larger), 240);
    const rlimit larger_space{rlim_t{240} << 20, address_space.rlim_max};
    const rlimit large_data{rlim_t{200} << 20, data.rlim_max};
    EXPECT_EQ(limit_in_child(&larger_space, &large_data), 200);
}

}  // namespace
}  // namespace tolv
