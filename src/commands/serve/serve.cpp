/*
 * Starts the server executable found beside the program and waits for it, passing the settings
 * through the environment and not through arguments. The path of the running program gives the
 * folder, serve_child_variables works out what the parent's environment lacks, and run_serve_at
 * joins both into a posix_spawn call. Interrupts are ignored in this process from just before the
 * start until the child has ended. The child's end then becomes an exit code, which `serve` throws
 * as Exit.
 */
#include "commands/serve/serve.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/output/ascii_case.h"
#include "core/output/text_out.h"
#include "core/process/child_process.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace tolv {
namespace {

// Adds a slash unless the base ends in one: "/" and "tolv-server" give "/tolv-server", not
// "//tolv-server".
std::string join(const std::string& base, const std::string& name) {
    if (!base.empty() && base.back() == '/') {
        return base + name;
    }
    return base + "/" + name;
}

// HOME when it exists, else USERPROFILE; an empty value means no home (no fall-back past a set
// but empty HOME). Folders are paths, not text: their bytes are taken as they are, so a home whose
// name is not UTF-8 still gives the server its folders.
std::optional<std::string> home_dir(const Env& env) {
    std::optional<std::string> home;
    if (env.is_set("HOME")) {
        home = env.get_raw("HOME");
    } else if (env.is_set("USERPROFILE")) {
        home = env.get_raw("USERPROFILE");
    }
    if (!home || home->empty()) {
        return std::nullopt;
    }
    return home;
}

}  // namespace

bool is_loopback_host_name(const std::string& host) {
    if (host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0) {
        return true;
    }
    return equals_ignoring_ascii_case(host, "localhost");
}

std::map<std::string, std::string> serve_child_variables(const cli::Serve& args, const Env& env, TextOut& err) {
    std::map<std::string, std::string> vars;
    if (!env.is_set("TOLV_SERVER_ADDR")) {
        vars["TOLV_SERVER_ADDR"] = args.host + ":" + std::to_string(args.port);
    }
    if (!env.is_set("TOLV_APP_DATA")) {
        if (auto home = home_dir(env)) {
            auto base = non_empty_raw(env, "LOCALAPPDATA");
            if (!base) {
                base = non_empty_raw(env, "XDG_DATA_HOME");
            }
            // With HOME=/home/u and neither base variable filled, this gives
            // /home/u/.local/share/VantorelGraph.
            vars["TOLV_APP_DATA"] = join(base ? *base : join(join(*home, ".local"), "share"), "VantorelGraph");
        } else {
            err << "tolv serve: TOLV_APP_DATA is unset and the home directory could not be resolved; set "
                      "TOLV_APP_DATA to your VantorelGraph data dir so the server serves your existing data.\n";
        }
    }
    // Same steps as for the data folder, with other base variables. Without a home the variable is
    // left out and no message is written, as the warning above speaks only of the data folder.
    if (!env.is_set("TOLV_APP_CONFIG_DIR")) {
        if (auto home = home_dir(env)) {
            auto base = non_empty_raw(env, "APPDATA");
            if (!base) {
                base = non_empty_raw(env, "XDG_CONFIG_HOME");
            }
            vars["TOLV_APP_CONFIG_DIR"] = join(base ? *base : join(*home, ".config"), "co.vantorel.orvane.desktop");
        }
    }
    if (!env.is_set("VANTOREL_HEADLESS") && !is_loopback_host_name(args.host)) {
        vars.emplace("VANTOREL_HEADLESS", "1");
    }
    return vars;
}

int run_serve_at(const std::string& program_path, const cli::Serve& args, Context& context) {
    const auto slash = program_path.find_last_of('/');
    if (slash == std::string::npos) {
        throw Error("cannot resolve executable directory");
    }
    // For a program directly under the root, substr(0, 0) would be empty, so the root is named
    // outright.
    const std::string dir = slash == 0 ? "/" : program_path.substr(0, slash);
    const std::string server = join(dir, server_executable_name);
    struct stat info {};
    // This tests only that the path exists. A file that cannot be executed gets past it and is
    // reported by the launch error further down.
    if (stat(server.c_str(), &info) != 0) {
        throw Error(std::string("the backend binary `") + server_executable_name +
                    "` was not found next to `tolv` (looked in " + dir +
                    "). `tolv serve` runs the bundled backend; install the full package, not just the CLI.");
    }

    const auto added = serve_child_variables(args, context.env(), context.err());
    std::vector<std::string> env_texts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env_texts.emplace_back(*entry);
    }
    // Names the parent already has were skipped when `added` was made, so appending does not put a
    // second entry for a name in the list.
    for (const auto& [name, value] : added) {
        env_texts.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    // Pointers are taken only once env_texts has stopped growing, since a later push_back could
    // move the strings and leave them dangling.
    for (auto& text : env_texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    // argv wants writable characters, hence the copy. It holds the name alone, because host and
    // port travel in TOLV_SERVER_ADDR.
    std::string argv0 = server;
    char* argv[] = {argv0.data(), nullptr};

    // The child writes to the same streams, so text still buffered here has to go out first or it
    // would appear after the server's.
    context.out().flush();
    context.err().flush();
    // The terminal's interrupt reaches the server too; the server decides how to end, and this
    // process reports the code it ended with.
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    // Set before the spawn, so there is no moment when the child runs and an interrupt would end
    // this process without waiting for it.
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // An ignored signal stays ignored across exec. The attribute puts the signals of this set back
    // to their default action in the child, which would otherwise inherit the SIG_IGN set above
    // for those among them.
    const sigset_t defaults = child_default_signals();
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error number and does not report through errno, so rc itself goes to
    // strerror below.
    const int rc = posix_spawn(&pid, server.c_str(), nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    int status = 0;
    int wait_error = 0;
    if (rc == 0) {
        while (waitpid(pid, &status, 0) < 0) {
            // A signal handled during the wait is no failure, so the wait is repeated. Other
            // errors are saved at once, as later calls may change errno.
            if (errno != EINTR) {
                wait_error = errno;
                break;
            }
        }
    }
    // Restored before the throw below, so a failed launch does not leave the process deaf to
    // interrupts.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (rc != 0 || wait_error != 0) {
        throw Error("failed to launch " + server + ": " + std::strerror(rc != 0 ? rc : wait_error));
    }
    // A server ended by SIGTERM, signal 15, gives 143.
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

void serve(const cli::Serve& args, Context& context) {
    // Thrown and not passed to exit(), so the stack unwinds and destructors on the way run.
    throw Exit{run_serve_at(current_executable_path(), args, context)};
}

}  // namespace tolv
