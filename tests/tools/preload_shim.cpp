// A library the tests preload into a run of the built program (LD_PRELOAD) to act at a chosen moment
// of the run, as another process or the system would. The environment says what it does:
// - PRELOAD_SHIM_QUIT_AT_LOAD=1: raises SIGQUIT while the libraries are initialised, before any static
//   initialiser of the program's own and long before main;
// - PRELOAD_SHIM_REPLACE_TEMP={file}: at the program's first move of a temporary file of its own
//   (".tolv-tmp-..."), moves {file} over that temporary file just before, as another process would;
// - PRELOAD_SHIM_SWAP_AT_EXCHANGE={link target}:{file}: at the program's first exchange of its
//   temporary file with the entry it replaces, first puts a symbolic link to {link target} in that
//   entry's place; at the exchange back, first moves {file} over what is in the place then (the
//   program's new file), as a process changing the entry twice in a row would.
// Every path it is given is absolute.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);

bool names_own_temp(const char* path) {
    const std::string_view text(path);
    const auto slash = text.find_last_of('/');
    return text.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(".tolv-tmp-");
}

[[gnu::constructor]] void quit_at_load() {
    if (const char* quit = ::getenv("PRELOAD_SHIM_QUIT_AT_LOAD"); quit != nullptr && std::string_view(quit) == "1") {
        ::raise(SIGQUIT);
    }
}

bool g_replaced = false;
int g_exchanges = 0;

void act_before(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    if (!names_own_temp(old_path)) {
        return;
    }
    if (const char* file = ::getenv("PRELOAD_SHIM_REPLACE_TEMP"); file != nullptr && !g_replaced) {
        g_replaced = true;
        (void)::renameat(AT_FDCWD, file, old_dir, old_path);
    }
    const char* swap = ::getenv("PRELOAD_SHIM_SWAP_AT_EXCHANGE");
    if (swap == nullptr || (flags & RENAME_EXCHANGE) == 0) {
        return;
    }
    const std::string_view text(swap);
    const auto colon = text.find(':');
    const std::string link_target(text.substr(0, colon));
    const std::string file(text.substr(colon + 1));
    ++g_exchanges;
    if (g_exchanges == 1) {
        const std::string link = std::string(new_path) + ".shim-link";
        if (::symlinkat(link_target.c_str(), new_dir, link.c_str()) == 0) {
            (void)::renameat(new_dir, link.c_str(), new_dir, new_path);
        }
    } else if (g_exchanges == 2) {
        // The exchange back swaps the temporary name and the place: the place holds the new file now.
        (void)::renameat(AT_FDCWD, file.c_str(), new_dir, new_path);
    }
}

}  // namespace

extern "C" int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    static const auto real = reinterpret_cast<RenameAt2>(::dlsym(RTLD_NEXT, "renameat2"));
    act_before(old_dir, old_path, new_dir, new_path, flags);
    return real(old_dir, old_path, new_dir, new_path, flags);
}
