// A library the tests preload into a run of the built program (LD_PRELOAD) to act at a chosen moment
// of the run, as another process or the system would. The environment says what it does:
// - PRELOAD_SHIM_QUIT_AT_LOAD=1: raises SIGQUIT while the libraries are initialised, before any static
//   initialiser of the program's own and long before main;
// - PRELOAD_SHIM_REPLACE_TEMP={file}: at the program's first move of a temporary file of its own
//   (".tolv-tmp-..."), moves {file} over that temporary file just before, as another process would;
// - PRELOAD_SHIM_SWAP_AT_EXCHANGE={link target}:{file}: at the program's first exchange of its
//   temporary file with the entry it replaces, first puts a symbolic link to {link target} in that
//   entry's place; at the exchange back, first moves {file} over what is in the place then (the
//   program's new file), as a process changing the entry twice in a row would;
// - PRELOAD_SHIM_LISTINGS={file}: appends to {file} a line for every folder the program lists, once it
//   closes it: "{path} {entries}", the path it was opened by (opendir, fdopendir) and how many entries
//   the program read of it (readdir), "." and ".." included;
// - PRELOAD_SHIM_FSYNC_FAILS={text}: an fsync of a file whose path holds {text} fails with EIO, as on
//   a disk that lost the write;
// - PRELOAD_SHIM_NO_PROC_EXE=1: the program's own path cannot be read at /proc/self/exe (readlink
//   fails with ENOENT), as where /proc is not mounted;
// - PRELOAD_SHIM_NETWORK_HOME={kind}:{folder}: every file under {folder} says it lies on a file system
//   of {kind} (fstatfs), whose leases answer as there: "nfs" refuses every lease with EAGAIN though
//   nobody writes, as an NFSv4 client without a delegation does; "fuse" grants every lease and holds
//   none, so that no write breaks it, as a FUSE home's lease that another machine's write never breaks.
// Every path it is given is absolute.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The path the descriptor `fd` was opened by, as the system tells it; empty when it cannot.
std::string path_of(int fd) {
    char link[64];
    ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t size = ::readlink(link, path, sizeof path);
    return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

// The folders open for listing: the path each was opened by and the entries read of it so far.
struct Listing {
    DIR* dir;
    std::string folder;
    long entries;
};
std::vector<Listing> g_listings;

bool logs_listings() { return ::getenv("PRELOAD_SHIM_LISTINGS") != nullptr; }

void note_opened(DIR* dir, std::string folder) {
    if (dir != nullptr && logs_listings()) {
        g_listings.push_back(Listing{dir, std::move(folder), 0});
    }
}

void note_read(DIR* dir, const void* entry) {
    if (entry == nullptr) {
        return;
    }
    for (Listing& listing : g_listings) {
        if (listing.dir == dir) {
            ++listing.entries;
        }
    }
}

void note_closed(DIR* dir) {
    for (auto at = g_listings.begin(); at != g_listings.end(); ++at) {
        if (at->dir != dir) {
            continue;
        }
        const int fd = ::open(::getenv("PRELOAD_SHIM_LISTINGS"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string line = at->folder + " " + std::to_string(at->entries) + "\n";
            (void)::write(fd, line.data(), line.size());
            ::close(fd);
        }
        g_listings.erase(at);
        return;
    }
}

// The folder and kind of PRELOAD_SHIM_NETWORK_HOME when `fd` is open on a file under that folder.
struct NetworkHome {
    bool nfs;
};

bool network_home(int fd, NetworkHome& home) {
    const char* given = ::getenv("PRELOAD_SHIM_NETWORK_HOME");
    if (given == nullptr) {
        return false;
    }
    const std::string_view text(given);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string folder = std::string(text.substr(colon + 1)) + "/";
    if (!path_of(fd).starts_with(folder)) {
        return false;
    }
    home.nfs = text.substr(0, colon) == "nfs";
    return true;
}

template <class StatFs>
int network_file_system(int fd, StatFs* buffer, int result) {
    if (NetworkHome home{}; result == 0 && network_home(fd, home)) {
        buffer->f_type = home.nfs ? 0x6969 : 0x65735546;
    }
    return result;
}

// A lease asked for, or asked about, on a file of PRELOAD_SHIM_NETWORK_HOME, answered as there; false
// for any other call, which goes to the system.
bool network_lease(int fd, int command, long argument, int& result) {
    NetworkHome home{};
    if ((command != F_SETLEASE && command != F_GETLEASE) || !network_home(fd, home)) {
        return false;
    }
    if (command == F_GETLEASE) {
        result = home.nfs ? F_UNLCK : F_RDLCK;
    } else if (home.nfs && argument != F_UNLCK) {
        errno = EAGAIN;
        result = -1;
    } else {
        result = 0;
    }
    return true;
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
    static const auto real = reinterpret_cast<int (*)(int, int, ...)>(::dlsym(RTLD_NEXT, "fcntl"));
    // Every command takes one argument at the most, an integer or a pointer, passed alike.
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (int result = 0; network_lease(fd, command, reinterpret_cast<long>(argument), result)) {
        return result;
    }
    return real(fd, command, argument);
}

// The same call under the name a program built for large files asks for.
extern "C" int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));

extern "C" int fstatfs(int fd, struct statfs* buffer) {
    static const auto real = reinterpret_cast<int (*)(int, struct statfs*)>(::dlsym(RTLD_NEXT, "fstatfs"));
    return network_file_system(fd, buffer, real(fd, buffer));
}

extern "C" int fstatfs64(int fd, struct statfs64* buffer) {
    static const auto real = reinterpret_cast<int (*)(int, struct statfs64*)>(::dlsym(RTLD_NEXT, "fstatfs64"));
    return network_file_system(fd, buffer, real(fd, buffer));
}

extern "C" DIR* opendir(const char* path) {
    static const auto real = reinterpret_cast<DIR* (*)(const char*)>(::dlsym(RTLD_NEXT, "opendir"));
    DIR* dir = real(path);
    note_opened(dir, path);
    return dir;
}

extern "C" DIR* fdopendir(int fd) {
    static const auto real = reinterpret_cast<DIR* (*)(int)>(::dlsym(RTLD_NEXT, "fdopendir"));
    std::string folder = logs_listings() ? path_of(fd) : std::string();
    DIR* dir = real(fd);
    note_opened(dir, std::move(folder));
    return dir;
}

extern "C" dirent* readdir(DIR* dir) {
    static const auto real = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
    dirent* entry = real(dir);
    note_read(dir, entry);
    return entry;
}

extern "C" dirent64* readdir64(DIR* dir) {
    static const auto real = reinterpret_cast<dirent64* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir64"));
    dirent64* entry = real(dir);
    note_read(dir, entry);
    return entry;
}

extern "C" int closedir(DIR* dir) {
    static const auto real = reinterpret_cast<int (*)(DIR*)>(::dlsym(RTLD_NEXT, "closedir"));
    note_closed(dir);
    return real(dir);
}

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (const char* text = ::getenv("PRELOAD_SHIM_FSYNC_FAILS");
        text != nullptr && path_of(fd).find(text) != std::string::npos) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags) {
    static const auto real = reinterpret_cast<RenameAt2>(::dlsym(RTLD_NEXT, "renameat2"));
    act_before(old_dir, old_path, new_dir, new_path, flags);
    return real(old_dir, old_path, new_dir, new_path, flags);
}

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
    static const auto real = reinterpret_cast<ssize_t (*)(const char*, char*, size_t)>(::dlsym(RTLD_NEXT, "readlink"));
    if (const char* hidden = ::getenv("PRELOAD_SHIM_NO_PROC_EXE");
        hidden != nullptr && std::string_view(hidden) == "1" && std::string_view(path) == "/proc/self/exe") {
        errno = ENOENT;
        return -1;
    }
    return real(path, buffer, size);
}
