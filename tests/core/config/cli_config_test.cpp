#include "core/config/cli_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "core/config/config_dir.h"
#include "core/env.h"
#include "core/error.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/lock_held_elsewhere.h"
#include "support/process_variable.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// After the file's path: the refusal of a config.json that starts with a byte-order mark, and its fix.
const std::string kByteOrderMarkRefusal =
    " starts with a byte-order mark; not overwriting it. Save it as UTF-8 without a byte-order mark (remove its "
    "first three bytes), then try again";
// After the line of a connect that ends before it redeems a one-time link.
const std::string kLinkStillGood =
    " \u2014 this run did not use the connect link: unless an earlier run did, it stays good until it expires";

struct ConfigDirCase {
    std::map<std::string, std::string, std::less<>> env;
    std::optional<std::string> expected;
};

TEST(CliConfigDirTest, FirstVariableThatGivesAFolderWins) {
    const std::vector<ConfigDirCase> cases = {
        {{{"TOLV_CLI_CONFIG_DIR", "/cfg"}, {"HOME", "/home/u"}}, "/cfg"},
        {{{"TOLV_CLI_CONFIG_DIR", ""}, {"HOME", "/home/u"}}, "/home/u/.vantorel-orvane"},
        {{{"HOME", "/home/u"}, {"USERPROFILE", "/profile"}}, "/home/u/.vantorel-orvane"},
        // An empty HOME would give a folder relative to the current one: it counts as unset.
        {{{"HOME", ""}, {"USERPROFILE", "/profile"}}, "/profile/.vantorel-orvane"},
        {{{"HOME", ""}, {"USERPROFILE", ""}}, std::nullopt},
        // Folder names are bytes: one that is not UTF-8 is still the user's folder.
        {{{"HOME", "/home/\xFFu"}, {"USERPROFILE", "/profile"}}, "/home/\xFFu/.vantorel-orvane"},
        {{{"TOLV_CLI_CONFIG_DIR", "/c\xFF"}, {"HOME", "/home/u"}}, "/c\xFF"},
        {{{"USERPROFILE", "/pr\xC3ofile"}}, "/pr\xC3ofile/.vantorel-orvane"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        MapEnv env(c.env);
        auto dir = cli_config_dir(env);
        if (c.expected) {
            ASSERT_TRUE(dir.has_value()) << *c.expected;
            EXPECT_EQ(dir->string(), *c.expected);
        } else {
            EXPECT_FALSE(dir.has_value()) << (dir ? dir->string() : "");
        }
    }
}

class CliConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_temp.file("conf");
        m_env.set("TOLV_CLI_CONFIG_DIR", m_dir);
    }
    std::string path() const { return m_dir + "/config.json"; }

    test::TempDir m_temp;
    std::string m_dir;
    MapEnv m_env;
};

TEST_F(CliConfigTest, ReadingIsLenient) {
    EXPECT_TRUE(read_cli_config(m_env).is_null()) << "missing file";
    const std::vector<std::pair<std::string, Json>> cases = {
        {R"({"apiUrl": "http://a"})", Json{{"apiUrl", "http://a"}}},
        {"  [1, 2]\n\t", Json::array({1, 2})},
        {"{\"a\": 1} x", nullptr},
        {"\xEF\xBB\xBF{\"a\": 1}", nullptr},
        {"{\"a\": \"\xFF\"}", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        write_file(path(), text);
        EXPECT_EQ(read_cli_config(m_env), expected) << text;
    }
    MapEnv nowhere;
    EXPECT_TRUE(read_cli_config(nowhere).is_null());
}

TEST_F(CliConfigTest, UpdateKeepsOrderAndOtherKeysAndWritesPrivately) {
    write_file(path(), R"({"b": 1, "a": "old", "keep": {"x": [true]}})");
    ::chmod(path().c_str(), 0644);
    const fs::path written = update_cli_config(m_env, {{"a", "new"}, {"c", "value"}}, process_is_running);
    EXPECT_EQ(written.string(), path());
    EXPECT_EQ(read_file(path()),
              "{\n  \"b\": 1,\n  \"a\": \"new\",\n  \"keep\": {\n    \"x\": [\n      true\n    ]\n  },\n"
              "  \"c\": \"value\"\n}");
    struct stat info {};
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only config.json is left: the temporary sibling was renamed over it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST_F(CliConfigTest, UpdateCreatesAPrivateFolder) {
    update_cli_config(m_env, {{"apiUrl", "http://x"}}, process_is_running);
    EXPECT_EQ(read_file(path()), "{\n  \"apiUrl\": \"http://x\"\n}");
    struct stat info {};
    ASSERT_EQ(::stat(m_dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CliConfigTest, FileThatIsNotAnObjectIsNeverOverwritten) {
    for (const std::string text : {"not json", "[1, 2]", "\xEF\xBB\xBF{}", "{\"a\": 1"}) {
        write_file(path(), text);
        try {
            update_cli_config(m_env, {{"apiKey", "k"}}, process_is_running);
            ADD_FAILURE() << "update succeeded over " << text;
        } catch (const Error& error) {
            EXPECT_NE(error.chain().find(path()), std::string::npos) << error.chain();
        }
        EXPECT_EQ(read_file(path()), text);
    }
}

// A home folder named in another encoding (Latin-1 here) holds the configuration like any other.
TEST(CliConfigBytesTest, FolderThatIsNotUtf8IsReadAndWritten) {
    test::TempDir temp;
    const std::string home = temp.file("m\xFCller");
    fs::create_directories(home + "/.vantorel-orvane");
    write_file(home + "/.vantorel-orvane/config.json", R"({"apiKey": "k"})");
    MapEnv env({{"HOME", home}});
    EXPECT_EQ(read_cli_config(env), Json({{"apiKey", "k"}}));
    EXPECT_EQ(update_cli_config(env, {{"apiUrl", "http://x"}}, process_is_running).string(), home + "/.vantorel-orvane/config.json");
    EXPECT_EQ(read_file(home + "/.vantorel-orvane/config.json"), "{\n  \"apiKey\": \"k\",\n  \"apiUrl\": \"http://x\"\n}");
}

TEST_F(CliConfigTest, WithoutAFolderWritersFail) {
    MapEnv nowhere;
    for (auto write : {+[](const Env& env) {
                           update_cli_config(env, {{"a", "b"}}, process_is_running);
                       },
                       +[](const Env& env) { remove_cli_config_keys(env, {"a"}, process_is_running); }}) {
        try {
            write(nowhere);
            ADD_FAILURE();
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "cannot resolve CLI config path");
        }
    }
}

// A relative HOME or USERPROFILE would put config.json, key included, under whatever folder a command
// runs in: it counts as unset, as an empty one does.
TEST(CliConfigDirTest, ARelativeHomeGivesNoFolder) {
    const std::vector<ConfigDirCase> cases = {
        {{{"HOME", "relhome"}}, std::nullopt},
        {{{"HOME", "./h"}, {"USERPROFILE", "~/p"}}, std::nullopt},
        {{{"HOME", "relhome"}, {"USERPROFILE", "/profile"}}, "/profile/.vantorel-orvane"},
        {{{"HOME", "/home/u"}, {"USERPROFILE", "relprofile"}}, "/home/u/.vantorel-orvane"},
        {{{"TOLV_CLI_CONFIG_DIR", "/cfg"}, {"HOME", "relhome"}}, "/cfg"},
    };
    for (const auto& c : cases) {
        MapEnv env(c.env);
        const auto dir = cli_config_dir(env);
        EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.expected)
            << c.env.begin()->second;
        const auto cache = home_app_data_dir(env);
        EXPECT_EQ(cache ? std::optional<std::string>(cache->string()) : std::nullopt,
                  c.env.contains("TOLV_CLI_CONFIG_DIR") ? std::nullopt : c.expected);
    }
}

// The commands that write config.json, on a write that fails: the folder cannot be made (HOME is a
// link to a folder that is gone, a drive not mounted), or the temporary file cannot be written (a file
// size limit of 0, refused as a full disk refuses it). The error line names config.json, nothing is
// printed on stdout and nothing is left behind.
TEST(CliConfigWriteFailureTest, EveryWriterNamesTheFile) {
    const std::vector<std::vector<std::string>> commands = {
        {"config", "set", "--api-key", "tvk_secret"},
        {"config", "client", "set", "url", "http://h"},
        {"connect", "--url", "https://remote.example", "--api-key", "tvk_secret", "--skip-tools"},
    };
    for (const auto& command : commands) {
        const std::string shown = command[0] + " " + command[1];
        test::TempDir temp;

        const std::string gone = temp.file("gone");
        ASSERT_EQ(::symlink(temp.file("unmounted").c_str(), gone.c_str()), 0);
        test::RunOptions options;
        options.env = {{"HOME", gone}, {"USERPROFILE", "\x01unset"}, {"TOLV_CLI_CONFIG_DIR", "\x01unset"}};
        options.cwd = temp.path();
        auto run = test::run_tolv(command, options);
        EXPECT_EQ(run.err, "error: writing " + gone + "/.vantorel-orvane/config.json: No such file or directory\n")
            << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.code, 1) << shown;
        EXPECT_EQ(test::names_in(temp.path()), std::vector<std::string>{"gone"}) << shown;

        const std::string home = temp.file("home");
        fs::create_directories(home);
        options.env["HOME"] = home;
        options.program = "/bin/sh";
        // SIGXFSZ ignored by the caller, and at its default as a shell leaves it.
        for (const std::string script : {"trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"",
                                         "ulimit -f 0; exec \"$0\" \"$@\""}) {
            const test::NoCoreDumps no_core_dumps;
            std::vector<std::string> limited = {"-c", script, TOLV_BINARY};
            limited.insert(limited.end(), command.begin(), command.end());
            run = test::run_tolv(limited, options);
            EXPECT_EQ(run.err, "error: writing " + home + "/.vantorel-orvane/config.json: File too large\n")
                << shown << ", " << script;
            EXPECT_EQ(run.out, "") << shown << ", " << script;
            EXPECT_EQ(run.code, 1) << shown << ", " << script;
            EXPECT_EQ(test::names_in(home + "/.vantorel-orvane"), std::vector<std::string>{}) << shown << ", " << script;
        }
    }
}

// A config.json that is there but holds no JSON object may hold the very key a command clears or
// replaces: every command that writes the file fails naming it, leaves its bytes as they were, prints
// nothing on stdout (no "Cleared" or "Updated" line) and sends nothing, not even the redemption of a
// one-time link whose key could not be kept.
TEST(CliConfigUnwritableTest, EveryWriterFailsAndLeavesTheFile) {
    const std::string not_an_object = " does not hold a JSON object; not overwriting it";
    const struct {
        const char* kind;
        std::string text;
        std::string refusal;  // after the path
    } files[] = {
        {"not UTF-8", "{\n  \"apiUrl\": \"http://old\",\n  \"apiKey\": \"tvk_old\",\n  \"note\": \"\xFF\"\n}",
         not_an_object},
        {"not JSON", "{\n  \"apiUrl\": \"http://old\",\n  \"apiKey\": \"tvk_old\",\n", not_an_object},
        {"JSON that is not an object", "[\"apiUrl\", \"http://old\", \"apiKey\", \"tvk_old\"]", not_an_object},
        // An editor shows the object and hides the mark: the refusal names the mark.
        {"an object after a byte-order mark",
         "\xEF\xBB\xBF{\n  \"apiUrl\": \"http://old\",\n  \"apiKey\": \"tvk_old\"\n}",
         kByteOrderMarkRefusal},
    };
    const std::vector<std::string> commands[] = {
        {"config", "client", "clear", "url"},
        {"config", "client", "clear", "key"},
        {"config", "client", "clear", "all"},
        {"config", "client", "clear"},
        {"--json", "config", "client", "clear", "api-key"},
        {"config", "set", "--api-key", "tvk_new"},
        {"config", "set", "--url", "http://new", "--api-key", "tvk_new", "--json"},
        {"config", "client", "set", "url", "http://new"},
        {"connect", "--skip-tools", "--url", "https://remote.example", "--api-key", "tvk_new"},
        {"connect", "--skip-tools", "https://remote.example/app?tolv_api_key=tvk_new"},
        {"connect", "--skip-tools", "{server}/app?tolv_connect=T1"},
        {"--json", "connect", "--skip-tools", "{server}/app?tolv_connect=T1"},
    };
    for (const auto& [kind, text, refusal] : files) {
        for (auto args : commands) {
            test::FakeServer server;
            for (auto& arg : args) {
                if (arg.starts_with("{server}")) {
                    arg.replace(0, std::string_view("{server}").size(), server.base_url());
                }
            }
            std::string shown = kind;
            for (const auto& arg : args) {
                shown += " [" + arg + "]";
            }
            const std::string dir = test::make_temp_dir();
            const std::string file = dir + "/config.json";
            write_file(file, text);
            test::LineOptions options;
            options.env = {{"TOLV_CLI_CONFIG_DIR", dir}};
            options.transport = server.transport();
            const auto run = test::run_line(args, options);
            // A one-time link the run never sent is said to be still good.
            const bool one_time_link = args.back().find("tolv_connect=") != std::string::npos;
            EXPECT_EQ(run.err, "error: " + file + refusal + (one_time_link ? kLinkStillGood : "") + "\n") << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(read_file(file), text) << shown;
            EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.json"}) << shown;
            EXPECT_TRUE(server.requests().empty()) << shown << ": " << server.requests().front().target;
        }
    }
}

// The user whose files the rows below are: an ordinary user's rights, where root's would let every
// mode bit pass (tests run as root in CI). As root the files are handed to "nobody", and the run
// reaches the disk with its file-system identity (setfsuid, this thread only).
constexpr uid_t kNobody = 65534;

bool running_as_root() {
    return ::geteuid() == 0;
}

// A folder of that user with `mode`, as a user makes one.
void user_folder(const std::string& path, mode_t mode) {
    fs::create_directories(path);
    if (running_as_root()) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void user_file(const std::string& path, const std::string& text) {
    write_file(path, text);
    if (running_as_root()) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0) << path;
}

// While this lives, this thread reaches files with the rights of the user above.
class AsTheUser {
public:
    explicit AsTheUser(bool wanted, uid_t user = kNobody) : m_switched(wanted && running_as_root()) {
        if (m_switched) {
            ::setfsgid(user);
            ::setfsuid(user);
        }
    }
    ~AsTheUser() {
        if (m_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsTheUser(const AsTheUser&) = delete;
    AsTheUser& operator=(const AsTheUser&) = delete;

private:
    bool m_switched;
};

// Steps that put things back, run in reverse order at the end of a case (before its folder goes).
class Undo {
public:
    ~Undo() {
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
            (*step)();
        }
    }
    void add(std::function<void()> step) { m_steps.push_back(std::move(step)); }

private:
    std::vector<std::function<void()>> m_steps;
};

// While this lives, no file of this process grows past `bytes` (refused as a full disk refuses a
// write, SIGXFSZ ignored); none: no change.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::optional<rlim_t> bytes) : m_set(bytes.has_value()) {
        if (m_set) {
            EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_before), 0);
            m_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = m_before;
            limit.rlim_cur = *bytes;
            EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
    }
    ~FileSizeLimit() {
        if (m_set) {
            EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &m_before), 0);
            std::signal(SIGXFSZ, m_handler);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    bool m_set;
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

// Sets the attribute `flag` (FS_IMMUTABLE_FL, FS_APPEND_FL: what `chattr +i` and `+a` set) on a file
// until `undo` runs; false where the file system or the process's rights do not allow it.
bool mark_file(const std::string& path, int flag, Undo& undo) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        return false;
    }
    const int before = flags;
    flags |= flag;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(fd);
        return false;
    }
    undo.add([fd, before] {
        int restored = before;
        EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &restored), 0);
        ::close(fd);
    });
    return true;
}

// Everything under `root`: each entry with its kind and mode, a file's bytes, a link's target.
std::map<std::string, std::string> tree_of(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        struct stat info {};
        EXPECT_EQ(::lstat(it->path().c_str(), &info), 0) << name;
        const std::string mode = std::to_string(info.st_mode & 07777) + " ";
        if (S_ISLNK(info.st_mode)) {
            tree[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            tree[name] = mode + "folder";
        } else {
            tree[name] = mode + "file " + read_file(it->path().string());
        }
    }
    return tree;
}

// A config.json that can be read, or is not there, but cannot be written: a one-time link is not
// redeemed, since the key it gives could not be kept and the link could never be used again. Each
// kind fails with the write's own error line before any request, in text and in JSON, and leaves
// every file and folder as it was.
TEST(CliConfigUnwritableTest, AOneTimeLinkIsNotSpentWhereItsKeyCannotBeKept) {
    const std::string saved = "{\n  \"apiUrl\": \"http://old\",\n  \"apiKey\": \"tvk_old\"\n}";
    struct Made {
        std::map<std::string, std::string> env;
        std::string error;     // the line after "error: "
        // The run reaches the disk as the user whose files these are, not as root (whose run would not
        // write in that user's folders at all).
        bool as_user = false;
        std::optional<rlim_t> file_size_limit = std::nullopt;  // of the run
    };
    struct Kind {
        const char* what;
        // Makes the case under `root`; none where this machine cannot (said in the output).
        std::function<std::optional<Made>(const std::string& root, Undo& undo)> make;
    };
    // A file system of its own at `conf` holding config.json, until `undo` runs; false where this
    // process may not mount one.
    const auto mount_conf = [&](const std::string& conf, const char* options, Undo& undo) {
        fs::create_directories(conf);
        if (::mount("tmpfs", conf.c_str(), "tmpfs", 0, options) != 0) {
            return false;
        }
        undo.add([conf] { EXPECT_EQ(::umount2(conf.c_str(), MNT_DETACH), 0) << conf; });
        write_file(conf + "/config.json", saved);
        ::chmod((conf + "/config.json").c_str(), 0600);
        return true;
    };
    const auto conf_env = [](const std::string& conf) {
        return std::map<std::string, std::string>{{"TOLV_CLI_CONFIG_DIR", conf}};
    };
    // A config.json that no rename may replace, whoever asks (`chattr +i`, `+a`).
    const auto marked_file = [&](int flag) {
        return [&, flag](const std::string& root, Undo& undo) -> std::optional<Made> {
            const std::string conf = root + "/conf";
            user_folder(conf, 0700);
            user_file(conf + "/config.json", saved);
            if (!mark_file(conf + "/config.json", flag, undo)) {
                return std::nullopt;
            }
            return Made{conf_env(conf), "writing " + conf + "/config.json: Operation not permitted", true};
        };
    };
    const std::vector<Kind> kinds = {
        {"a dangling link (a dotfile not yet made)",
         [&](const std::string& root, Undo&) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             user_folder(conf, 0700);
             fs::create_symlink(root + "/dotfiles/tolv/config.json", conf + "/config.json");
             return Made{conf_env(conf), conf + "/config.json is a dangling symbolic link; not replacing it", true};
         }},
        {"an immutable file", marked_file(FS_IMMUTABLE_FL)},
        {"an append-only file", marked_file(FS_APPEND_FL)},
        {"a link to an immutable file",
         [&](const std::string& root, Undo& undo) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             user_folder(conf, 0700);
             user_folder(root + "/dotfiles", 0700);
             user_file(root + "/dotfiles/config.json", saved);
             fs::create_symlink(root + "/dotfiles/config.json", conf + "/config.json");
             if (!mark_file(root + "/dotfiles/config.json", FS_IMMUTABLE_FL, undo)) {
                 return std::nullopt;
             }
             return Made{conf_env(conf), "writing " + conf + "/config.json: Operation not permitted", true};
         }},
        {"a read-only mount",
         [&](const std::string& root, Undo& undo) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             if (!mount_conf(conf, "size=64k,mode=0700", undo)) {
                 return std::nullopt;
             }
             EXPECT_EQ(::mount(nullptr, conf.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << conf;
             return Made{conf_env(conf), "writing " + conf + "/config.json: Read-only file system"};
         }},
        {"a file size limit of 0",
         [&](const std::string& root, Undo&) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             user_folder(conf, 0700);
             user_file(conf + "/config.json", saved);
             return Made{conf_env(conf), "writing " + conf + "/config.json: File too large", true, 0};
         }},
        {"a full disk",
         [&](const std::string& root, Undo& undo) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             if (!mount_conf(conf, "size=16k,mode=0700", undo)) {
                 return std::nullopt;
             }
             // What room is left, taken.
             const int fd = ::open((conf + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             const std::string block(4096, 'f');
             while (::write(fd, block.data(), block.size()) > 0) {
             }
             ::close(fd);
             return Made{conf_env(conf), "writing " + conf + "/config.json: No space left on device"};
         }},
        {"a config folder the user cannot write (0500)",
         [&](const std::string& root, Undo& undo) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             user_folder(conf, 0700);
             user_file(conf + "/config.json", saved);
             ::chmod(conf.c_str(), 0500);
             undo.add([conf] { ::chmod(conf.c_str(), 0700); });
             return Made{conf_env(conf), "writing " + conf + "/config.json: Permission denied", true};
         }},
        {"a read-only home with no config folder yet",
         [&](const std::string& root, Undo& undo) -> std::optional<Made> {
             const std::string home = root + "/home";
             user_folder(home, 0500);
             undo.add([home] { ::chmod(home.c_str(), 0700); });
             return Made{{{"HOME", home}, {"TOLV_CLI_CONFIG_DIR", "\x01unset"}},
                         "writing " + home + "/.vantorel-orvane/config.json: Permission denied",
                         true};
         }},
        {"a link to a file in a folder the user cannot write",
         [&](const std::string& root, Undo& undo) -> std::optional<Made> {
             const std::string conf = root + "/conf";
             const std::string dotfiles = root + "/dotfiles";
             user_folder(conf, 0700);
             user_folder(dotfiles, 0700);
             user_file(dotfiles + "/config.json", saved);
             ::chmod(dotfiles.c_str(), 0500);
             undo.add([dotfiles] { ::chmod(dotfiles.c_str(), 0700); });
             fs::create_symlink(dotfiles + "/config.json", conf + "/config.json");
             return Made{conf_env(conf), "writing " + conf + "/config.json: Permission denied", true};
         }},
    };
    for (const auto& kind : kinds) {
        for (const bool json : {false, true}) {
            const std::string shown = std::string(kind.what) + (json ? " (--json)" : "");
            test::TempDir temp;
            // The user's folders lie in it: it must let them be reached.
            ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
            Undo undo;
            const auto made = kind.make(temp.path(), undo);
            if (!made) {
                std::cout << "[ NOTE     ] " << shown << ": this machine cannot make it here; not run\n";
                continue;
            }
            test::FakeServer server;
            std::vector<std::string> args = {"connect", "--skip-tools", server.base_url() + "/app?tolv_connect=T1"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            test::LineOptions options;
            options.env = made->env;
            options.transport = server.transport();
            const auto before = tree_of(temp.path());
            test::RunResult run;
            {
                const AsTheUser as_user(made->as_user);
                const FileSizeLimit limit(made->file_size_limit);
                run = test::run_line(args, options);
            }
            EXPECT_EQ(run.err, "error: " + made->error + kLinkStillGood + "\n") << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(tree_of(temp.path()), before) << shown;
            EXPECT_TRUE(server.requests().empty()) << shown << ": " << server.requests().front().target;
        }
    }
}

// The temporary files of config.json writes in `conf`, by path.
std::vector<std::string> temporary_files_in(const std::string& conf) {
    std::vector<std::string> temps;
    for (const auto& name : test::names_in(conf)) {
        if (name.starts_with("config.json.tmp-")) {
            temps.push_back(conf + "/" + name);
        }
    }
    return temps;
}

// `connect` of a one-time link (in JSON where `json`), config.json in `conf`, against `server`, whose
// redemption runs `meanwhile` (on the run's own thread) and then gives `key`; with the rights of the
// user above where `as_user`.
test::RunResult connect_redeeming(test::FakeServer& server, const std::string& conf, bool json,
                                  const std::string& key, const std::function<void()>& meanwhile,
                                  bool as_user = false) {
    server.on_each("POST", "/api/remote-access/redeem-connect-token", [&](const test::RecordedRequest&) {
        meanwhile();
        return test::FakeReply::json(200, {{"api_key", key}});
    });
    std::vector<std::string> args = {"connect", "--skip-tools", server.base_url() + "/app?tolv_connect=T1"};
    if (json) {
        args.insert(args.begin(), "--json");
    }
    test::LineOptions options;
    options.env = {{"TOLV_CLI_CONFIG_DIR", conf}};
    options.transport = server.transport();
    const AsTheUser user(as_user);
    return test::run_line(args, options);
}

// Should the write still fail once the link is redeemed (its temporary file taken away meanwhile, as
// a sweep of another machine might), the error says the link is used up so the user asks for a new
// one; the key is shown nowhere and the file and folder are as they were.
TEST(CliConfigUnwritableTest, AKeyLostAfterTheRedemptionSaysTheLinkIsUsed) {
    const std::string key = "tvk_redeemed_secret_0123456789";
    for (const bool existing : {true, false}) {
        for (const bool json : {false, true}) {
            const std::string shown = std::string(existing ? "a config.json" : "no config folder") +
                                      (json ? " (--json)" : "");
            test::TempDir temp;
            const std::string conf = temp.file("conf");
            const std::string file = conf + "/config.json";
            if (existing) {
                fs::create_directories(conf);
                ::chmod(conf.c_str(), 0700);
                write_file(file, "{\"apiKey\": \"tvk_old\"}");
            }
            const auto before = tree_of(temp.path());
            test::FakeServer server;
            std::vector<std::string> taken;
            const auto run = connect_redeeming(server, conf, json, key, [&] {
                taken = temporary_files_in(conf);
                for (const auto& path : taken) {
                    fs::remove(path);
                }
            });
            ASSERT_EQ(taken.size(), 1u) << shown << ": the temporary file was made before the redemption";
            EXPECT_EQ(run.err,
                      "error: the connect link has been used, but the key it gave could not be saved (writing " +
                          file + ": moving " + taken[0] +
                          " into place: No such file or directory). Connect links are single-use: ask for a fresh "
                          "link \u2014 on the server that is `tolv key --show-login`, or a new invite from the "
                          "workspace \u2014 then run tolv connect again.\n")
                << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(run.err.find("0123456789"), std::string::npos) << shown;
            EXPECT_EQ(tree_of(temp.path()), before) << shown;
            ASSERT_EQ(server.requests().size(), 1u) << shown;
            EXPECT_EQ(server.requests()[0].json(), Json({{"token", "T1"}})) << shown;
        }
    }
}

// The config folder made read-only while the link is redeemed: the key can neither be put in place nor
// its temporary file taken away. The line names that file, where the key now is (readable by its owner
// alone, the whole document in it), and the file it was to replace; config.json is as it was.
TEST(CliConfigUnwritableTest, AKeyLeftInItsTemporaryFileIsNamed) {
    const std::string key = "tvk_redeemed_secret_9876543210";
    const std::string saved = "{\n  \"apiKey\": \"tvk_old\"\n}";
    for (const bool json : {false, true}) {
        const std::string shown = json ? "--json" : "text";
        test::TempDir temp;
        // The user's folders lie in it: it must let them be reached.
        ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
        const std::string conf = temp.file("conf");
        const std::string file = conf + "/config.json";
        user_folder(conf, 0700);
        user_file(file, saved);
        Undo undo;
        undo.add([conf] { ::chmod(conf.c_str(), 0700); });
        test::FakeServer server;
        const auto run = connect_redeeming(
            server, conf, json, key, [&] { EXPECT_EQ(::chmod(conf.c_str(), 0500), 0); }, true);
        const std::vector<std::string> temps = temporary_files_in(conf);
        ASSERT_EQ(temps.size(), 1u) << shown;
        EXPECT_EQ(run.err,
                  "error: the connect link has been used, but the key it gave could not be saved (writing " + file +
                      ": Permission denied). The key is kept in " + temps[0] +
                      ", which could not be removed: to keep it, move that file over " + file +
                      " once its folder can be written (a later tolv run may clear it away once it is 15 minutes "
                      "old). Connect links are single-use: ask for a fresh link \u2014 on the server that is `tolv "
                      "key --show-login`, or a new invite from the workspace \u2014 then run tolv connect again.\n")
            << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.code, 1) << shown;
        EXPECT_EQ(run.err.find("9876543210"), std::string::npos) << shown;
        EXPECT_EQ(read_file(file), saved) << shown;
        struct stat info {};
        ASSERT_EQ(::stat(temps[0].c_str(), &info), 0) << shown;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << shown;
        const Json kept = Json::parse(read_file(temps[0]));
        EXPECT_EQ(kept, Json({{"apiKey", key}, {"apiUrl", server.base_url()}})) << shown;
    }
}

TEST_F(CliConfigTest, RemoveMovesTheLastKeyIntoTheGap) {
    write_file(path(), R"({"a": 1, "b": 2, "c": 3})");
    remove_cli_config_keys(m_env, {"a", "missing"}, process_is_running);
    EXPECT_EQ(read_file(path()), "{\n  \"c\": 3,\n  \"b\": 2\n}");
    remove_cli_config_keys(m_env, {"b"}, process_is_running);
    EXPECT_EQ(read_file(path()), "{\n  \"c\": 3\n}");
    remove_cli_config_keys(m_env, {"x"}, process_is_running);
    EXPECT_EQ(read_file(path()), "{\n  \"c\": 3\n}");
}

TEST_F(CliConfigTest, RemoveLeavesOtherFilesAlone) {
    EXPECT_EQ(remove_cli_config_keys(m_env, {"a"}, process_is_running).string(), path());
    EXPECT_FALSE(fs::exists(path())) << "no file is created";
    EXPECT_FALSE(fs::exists(m_dir)) << "nor its folder";

    // Whatever such a file holds, the key may be in it: removing it cannot be told as done.
    const std::string not_an_object = " does not hold a JSON object; not overwriting it";
    const std::pair<std::string, std::string> cases[] = {
        {"[1]", not_an_object},
        {"not json", not_an_object},
        {"{\"a\": \"\xFF\"}", not_an_object},
        {"\xEF\xBB\xBF{\"a\": 1}", kByteOrderMarkRefusal},
    };
    for (const auto& [text, refusal] : cases) {
        write_file(path(), text);
        try {
            remove_cli_config_keys(m_env, {"a"}, process_is_running);
            ADD_FAILURE() << "removal succeeded over " << text;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), path() + refusal) << text;
        }
        EXPECT_EQ(read_file(path()), text);
    }
}

// What stands at config.json may be anything: none of it may hang, exhaust memory or be replaced.
TEST_F(CliConfigTest, HostileFilesReadAsNoConfigurationAndAreNeverReplaced) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string write_error;  // after "reading {path}: " unless it names the file itself
    };
    const std::string deep = "{\"apiKey\":\"k\",\"x\":" + std::string(600, '[') + std::string(600, ']') + "}";
    const std::string huge = "{\"apiKey\":\"k\",\"pad\":\"" + std::string(1024 * 1024, 'x') + "\"}";
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
        {"over 1 MiB", [&](const std::string& p) { write_file(p, huge); }, "File too large"},
        {"nested past the bound", [&](const std::string& p) { write_file(p, deep); }, ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        c.make(path());
        EXPECT_TRUE(read_cli_config(m_env).is_null()) << c.what;
        const auto before = fs::symlink_status(path()).type();
        try {
            update_cli_config(m_env, {{"apiKey", "new"}}, process_is_running);
            ADD_FAILURE() << c.what << ": the update went through";
        } catch (const Error& error) {
            const std::string expected = c.write_error.empty()
                                             ? path() + " does not hold a JSON object; not overwriting it"
                                             : "reading " + path() + ": " + c.write_error;
            EXPECT_EQ(error.chain(), expected) << c.what;
        }
        try {
            remove_cli_config_keys(m_env, {"apiKey"}, process_is_running);
            ADD_FAILURE() << c.what << ": the removal went through";
        } catch (const Error& error) {
            const std::string expected = c.write_error.empty()
                                             ? path() + " does not hold a JSON object; not overwriting it"
                                             : "reading " + path() + ": " + c.write_error;
            EXPECT_EQ(error.chain(), expected) << c.what;
        }
        EXPECT_EQ(fs::symlink_status(path()).type(), before) << c.what;
    }
    EXPECT_EQ(read_file(path()), deep);
}

// Another run's hold on config.json, as this test process takes it: the configuration folder locked.
class HeldFolder {
public:
    explicit HeldFolder(const std::string& dir) : m_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << dir;
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0) << dir;
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { let_go(); }
    void let_go() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

// Whether another run could take the lock of `dir` now.
bool folder_free(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return free;
}

TEST_F(CliConfigTest, AWriterThatWaitedItsTimeGivesUpNamingTheFile) {
    fs::create_directories(m_dir);
    write_file(path(), "{\"apiKey\": \"tvk_old\"}");
    const HeldFolder other_run(m_dir);
    const std::pair<std::chrono::milliseconds, std::string> waits[] = {
        {std::chrono::milliseconds(100), "100 milliseconds"},
        {std::chrono::seconds(1), "1 second"},
    };
    for (const auto& [wait, said] : waits) {
        try {
            const CliConfigWriteLock lock(path(), true, wait);
            ADD_FAILURE() << said << ": the lock was taken while another run held it";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), path() + " is being changed by another tolv run, which still held it after " +
                                         said + "; nothing was changed. Try again once that run has ended");
        }
    }
    EXPECT_EQ(read_file(path()), "{\"apiKey\": \"tvk_old\"}");
    EXPECT_EQ(test::names_in(m_dir), std::vector<std::string>{"config.json"});
}

TEST_F(CliConfigTest, AWriterTakesTheFileOnceTheOtherRunLetsGo) {
    fs::create_directories(m_dir);
    HeldFolder other_run(m_dir);
    std::atomic<bool> let_go{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        let_go = true;
        other_run.let_go();
    });
    {
        const CliConfigWriteLock lock(path(), false, std::chrono::seconds(20));
        EXPECT_TRUE(let_go);
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(folder_free(m_dir));
    }
    other.join();
    EXPECT_TRUE(folder_free(m_dir)) << "let go with the lock";
}

// A run that gave up removed the folder it had made for nothing, and another made one there since:
// the lock taken is the new folder's, which the write goes into.
TEST_F(CliConfigTest, AWriterLocksTheFolderThatIsThereOnceItMayWrite) {
    fs::create_directories(m_dir);
    HeldFolder other_run(m_dir);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fs::rename(m_dir, m_dir + ".gone");
        fs::create_directories(m_dir);
        other_run.let_go();
    });
    const CliConfigWriteLock lock(path(), false, std::chrono::seconds(20));
    other.join();
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(folder_free(m_dir));
    EXPECT_TRUE(folder_free(m_dir + ".gone"));
}

// A missing folder is made only by a writer that makes it anyway; the lock is none where it cannot be
// had, and the write then fails as it would have.
TEST_F(CliConfigTest, TheLockMakesTheFolderOnlyForAWriterThatWould) {
    {
        const CliConfigWriteLock lock(path(), false);
        EXPECT_FALSE(lock.held());
        EXPECT_FALSE(fs::exists(m_dir));
    }
    {
        const CliConfigWriteLock lock(path(), true);
        EXPECT_TRUE(lock.held());
        struct stat info {};
        ASSERT_EQ(::stat(m_dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    const std::string file = m_temp.file("plain");
    write_file(file, "x");
    const CliConfigWriteLock lock(file + "/config.json", true);
    EXPECT_FALSE(lock.held());
}

TEST_F(CliConfigTest, WritingTightensThisUsersFolder) {
    const auto mode_of = [](const std::string& p) {
        struct stat info {};
        EXPECT_EQ(::stat(p.c_str(), &info), 0);
        return info.st_mode & 07777;
    };
    fs::create_directories(m_dir);
    ::chmod(m_dir.c_str(), 0755);
    update_cli_config(m_env, {{"a", "b"}}, process_is_running);
    EXPECT_EQ(mode_of(m_dir), 0700u);

    ::chmod(m_dir.c_str(), 0775);
    remove_cli_config_keys(m_env, {"a"}, process_is_running);
    EXPECT_EQ(mode_of(m_dir), 0700u);

    // A shared folder named by mistake keeps its mode.
    ::chmod(m_dir.c_str(), 01777);
    update_cli_config(m_env, {{"a", "b"}}, process_is_running);
    EXPECT_EQ(mode_of(m_dir), 01777u);
    EXPECT_EQ(mode_of(path()), 0600u);
}

// The lock of config.json's writers is a file of this user's alone in a folder of this user's alone,
// taken away with the lock.
TEST_F(CliConfigTest, TheLockIsAFileOnlyThisUserCanOpen) {
    const std::string lock_file = m_dir + "/config.json.lock";
    {
        const CliConfigWriteLock lock(path(), true);
        ASSERT_TRUE(lock.held());
        struct stat info {};
        ASSERT_EQ(::lstat(lock_file.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        ASSERT_EQ(::stat(m_dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "another run took it meanwhile";
        ::close(fd);
    }
    EXPECT_EQ(test::names_in(m_dir), std::vector<std::string>{});
}

// A configuration folder kept elsewhere behind a link of this user's is locked where it lies.
TEST_F(CliConfigTest, AFolderBehindALinkIsLockedWhereItLies) {
    const std::string elsewhere = m_temp.file("dotfiles");
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere, m_dir);
    {
        const CliConfigWriteLock lock(path(), true, std::chrono::seconds(5));
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(folder_free(elsewhere));
        EXPECT_EQ(test::names_in(elsewhere), std::vector<std::string>{"config.json.lock"});
    }
    EXPECT_TRUE(folder_free(elsewhere));
    EXPECT_EQ(test::names_in(elsewhere), std::vector<std::string>{});
}

// A writer that gives up while this one waits takes its folder away, lock file and all: the lock is
// taken where the write will be, not skipped.
TEST_F(CliConfigTest, AFolderTakenAwayWhileWaitingIsMadeAgainAndLocked) {
    static std::string folder;
    static int calls;
    folder = m_dir;
    calls = 0;
    const auto gives_up_meanwhile = +[](int fd, int operation) {
        if (calls++ == 0) {
            ::unlink((folder + "/config.json.lock").c_str());
            ::rmdir(folder.c_str());
            errno = EWOULDBLOCK;
            return -1;
        }
        return ::flock(fd, operation);
    };
    const CliConfigWriteLock lock(path(), true, std::chrono::seconds(5), {}, gives_up_meanwhile);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(test::names_in(m_dir), std::vector<std::string>{"config.json.lock"});
    EXPECT_FALSE(folder_free(m_dir));
}

// Where the file system keeps no locks, the writer goes on and says so, once.
TEST_F(CliConfigTest, AFileSystemWithoutLocksIsSaidOnce) {
    std::vector<std::string> said;
    const auto no_locks = +[](int, int) {
        errno = ENOLCK;
        return -1;
    };
    {
        const CliConfigWriteLock lock(path(), true, std::chrono::seconds(1),
                                      [&](const std::string& message) { said.push_back(message); }, no_locks);
        EXPECT_FALSE(lock.held());
    }
    EXPECT_EQ(said, std::vector<std::string>{path() + " could not be locked against other tolv runs (No locks "
                                                      "available); changing it all the same"});
    // Another run may hold it where its lock worked: it stays, as it would under any holder.
    EXPECT_EQ(test::names_in(m_dir), std::vector<std::string>{"config.json.lock"});
}

// Where /proc cannot name the holder's user (here: the process that took the lock handed it on and
// ended; hidepid and another PID namespace alike), a lock file of this user's alone is waited for, and
// at the bound the writer says that the holder cannot be seen; the folder lock of earlier builds is
// not waited for: the lock file keeps this user's runs apart.
TEST_F(CliConfigTest, AHolderThisRunCannotSeeIsSaidToBe) {
    fs::create_directories(m_dir);
    write_file(path(), "{\"apiKey\": \"tvk_old\"}");
    {
        const test::LockHeldElsewhere folder_holder(m_dir, ::geteuid(), true);
        ASSERT_TRUE(folder_holder.held());
        const CliConfigWriteLock lock(path(), true, std::chrono::milliseconds(200));
        EXPECT_TRUE(lock.held());
    }
    write_file(m_dir + "/config.json.lock", "");
    ASSERT_EQ(::chmod((m_dir + "/config.json.lock").c_str(), 0600), 0);
    const test::LockHeldElsewhere holder(m_dir + "/config.json.lock", ::geteuid(), true);
    ASSERT_TRUE(holder.held());
    try {
        const CliConfigWriteLock lock(path(), true, std::chrono::milliseconds(200));
        ADD_FAILURE() << "the lock was taken while another process held it";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), path() + " is being changed by a process this run cannot see (process " +
                                     std::to_string(holder.pid()) +
                                     " took the lock), which still held it after 200 milliseconds; nothing was "
                                     "changed. Try again once it has ended");
    }
    EXPECT_EQ(read_file(path()), "{\"apiKey\": \"tvk_old\"}");
}

// A process of another user, or of root, that holds a lock of `path` (opened for reading) from its
// start until this is let go.
using NeighbourHolding = test::LockHeldElsewhere;

// A neighbour who opened the configuration folder while it was 0755 holds its lock as long as it
// likes: the lock of earlier builds. The owner's write is not held by it, and leaves the folder 0700.
TEST(CliConfigNeighbourTest, AFolderLockOfAnotherUserHoldsNoWrite) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root, to run a process of another user";
    }
    test::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
    const std::string conf = temp.file("conf");
    fs::create_directories(conf);
    ASSERT_EQ(::chmod(conf.c_str(), 0755), 0);
    const NeighbourHolding neighbour(conf, kNobody);
    ASSERT_TRUE(neighbour.held());
    test::LineOptions options;
    options.env = {{"TOLV_CLI_CONFIG_DIR", conf}};
    const auto run = test::run_line({"config", "set", "--api-key", "tvk_mine"}, options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Updated client config: " + conf + "/config.json\n  apiKey: ********\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Json::parse(read_file(conf + "/config.json")), Json({{"apiKey", "tvk_mine"}}));
    struct stat info {};
    ASSERT_EQ(::stat(conf.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(test::names_in(conf), std::vector<std::string>{"config.json"});
}

// A neighbour who opened the lock file while an earlier build left it open to them (0644 in a 0755
// folder) holds it as long as they like: after the process that took it handed it on and ended, and
// after the file was made 0600 where it was. The owner's write is held by none of it, and leaves
// nothing beside config.json.
TEST(CliConfigNeighbourTest, ALockFileOpenedWhileItWasOpenToOthersHoldsNoWrite) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root, to run a process of another user";
    }
    const struct {
        const char* what;
        bool handed_on;
        bool closed_since;  // made 0600 once the neighbour held it
    } rows[] = {
        {"held", false, false},
        {"held by a process that handed it on and ended", true, false},
        {"held, and made 0600 since", false, true},
    };
    for (const auto& row : rows) {
        test::TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
        const std::string conf = temp.file("conf");
        fs::create_directories(conf);
        ASSERT_EQ(::chmod(conf.c_str(), 0755), 0);
        write_file(conf + "/config.json.lock", "");
        ASSERT_EQ(::chmod((conf + "/config.json.lock").c_str(), 0644), 0);
        const NeighbourHolding neighbour(conf + "/config.json.lock", kNobody, row.handed_on);
        ASSERT_TRUE(neighbour.held()) << row.what;
        if (row.closed_since) {
            ASSERT_EQ(::chmod((conf + "/config.json.lock").c_str(), 0600), 0);
        }
        test::LineOptions options;
        options.env = {{"TOLV_CLI_CONFIG_DIR", conf}};
        const auto run = test::run_line({"config", "set", "--api-key", "tvk_mine"}, options);
        EXPECT_EQ(run.err, "") << row.what;
        EXPECT_EQ(run.out, "Updated client config: " + conf + "/config.json\n  apiKey: ********\n") << row.what;
        EXPECT_EQ(run.code, 0) << row.what;
        EXPECT_EQ(Json::parse(read_file(conf + "/config.json")), Json({{"apiKey", "tvk_mine"}})) << row.what;
        EXPECT_EQ(test::names_in(conf), std::vector<std::string>{"config.json"}) << row.what;
    }
}

// The lock file can be held by root besides its owner: a writer that waited its time says whose run
// holds it.
TEST(CliConfigNeighbourTest, ALockHeldByAnotherUserIsSaidToBe) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root, to hold a lock of another user's file";
    }
    test::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
    const std::string conf = temp.file("conf");
    user_folder(conf, 0700);
    user_file(conf + "/config.json.lock", "");
    const NeighbourHolding root_run(conf + "/config.json.lock", 0);
    ASSERT_TRUE(root_run.held());
    const AsTheUser user(true);
    try {
        const CliConfigWriteLock lock(conf + "/config.json", true, std::chrono::milliseconds(200));
        ADD_FAILURE() << "the lock was taken while root's run held it";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), conf + "/config.json is being changed by process " + std::to_string(root_run.pid()) +
                                     " of another user (root), which still held it after 200 milliseconds; nothing "
                                     "was changed. Try again once it has ended");
    }
}

// A lock file of another user holds none of the owner's writes: root's, left by an earlier build's run
// under sudo (open to the owner or not even readable, held by a run of root's or not), is replaced by
// one of the owner's alone, which goes with the write. Where the folder does not let the owner replace
// it (a configuration folder shared with the sticky bit), the write is refused before anything is
// written, naming what clears it; and that clears it.
TEST(CliConfigNeighbourTest, ALockFileOfAnotherUserHoldsNoneOfTheOwnersWrites) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root, to hand a lock file to another user";
    }
    constexpr uid_t kNeighbour = 4242;
    const std::string refused = "error: the lock file {conf}/config.json.lock is owned by another user ({user}) and "
                                "cannot be replaced in {conf}, a folder with the sticky bit: ask {user} to remove it, "
                                "or set TOLV_CLI_CONFIG_DIR to a folder of your own\n";
    const struct {
        const char* what;
        uid_t lock_owner;
        mode_t lock_mode;
        bool held;    // by a process of root's
        bool shared;  // the configuration folder is root's, 1777
        bool replaced;
    } rows[] = {
        {"root's, open to the owner", 0, 0644, false, false, true},
        {"root's, held by a run of root's", 0, 0644, true, false, true},
        {"root's, unreadable to the owner", 0, 0600, false, false, true},
        {"root's, unreadable, held by a run of root's", 0, 0600, true, false, true},
        {"a neighbour's in a shared folder", kNeighbour, 0644, false, true, false},
        {"a neighbour's, unreadable, in a shared folder", kNeighbour, 0600, false, true, false},
        {"root's in a shared folder, held by a run of root's", 0, 0644, true, true, false},
    };
    for (const auto& row : rows) {
        test::TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
        const std::string conf = temp.file("conf");
        if (row.shared) {
            fs::create_directories(conf);
            ASSERT_EQ(::chmod(conf.c_str(), 01777), 0);
        } else {
            user_folder(conf, 0700);
        }
        user_file(conf + "/config.json", "{\"apiKey\": \"tvk_old\"}");
        const std::string lock = conf + "/config.json.lock";
        write_file(lock, "");
        ASSERT_EQ(::chown(lock.c_str(), row.lock_owner, row.lock_owner), 0);
        ASSERT_EQ(::chmod(lock.c_str(), row.lock_mode), 0);
        std::optional<test::LockHeldElsewhere> root_run;
        if (row.held) {
            root_run.emplace(lock, 0);
            ASSERT_TRUE(root_run->held()) << row.what;
        }
        test::LineOptions options;
        options.env = {{"TOLV_CLI_CONFIG_DIR", conf}};
        const std::vector<std::string> set_key = {"config", "set", "--api-key", "tvk_mine"};
        test::RunResult run;
        {
            const AsTheUser user(true);
            run = test::run_line(set_key, options);
        }
        const std::string updated = "Updated client config: " + conf + "/config.json\n  apiKey: ********\n";
        if (row.replaced) {
            EXPECT_EQ(run.err, "") << row.what;
            EXPECT_EQ(run.out, updated) << row.what;
            EXPECT_EQ(run.code, 0) << row.what;
            EXPECT_EQ(Json::parse(read_file(conf + "/config.json")), Json({{"apiKey", "tvk_mine"}})) << row.what;
            EXPECT_EQ(test::names_in(conf), std::vector<std::string>{"config.json"}) << row.what;
            continue;
        }
        std::string expected = refused;
        const std::string user = row.lock_owner == 0 ? "root" : std::to_string(row.lock_owner);
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"{conf}", conf}, {"{user}", user}}) {
            for (auto at = expected.find(name); at != std::string::npos; at = expected.find(name)) {
                expected.replace(at, name.size(), value);
            }
        }
        EXPECT_EQ(run.err, expected) << row.what;
        EXPECT_EQ(run.out, "") << row.what;
        EXPECT_EQ(run.code, 1) << row.what;
        EXPECT_EQ(read_file(conf + "/config.json"), "{\"apiKey\": \"tvk_old\"}") << row.what;
        EXPECT_EQ(test::names_in(conf), (std::vector<std::string>{"config.json", "config.json.lock"})) << row.what;
        // What the refusal names clears it: its owner removes it.
        root_run.reset();
        ASSERT_EQ(::unlink(lock.c_str()), 0);
        {
            const AsTheUser user(true);
            run = test::run_line(set_key, options);
        }
        EXPECT_EQ(run.out, updated) << row.what << ": " << run.err;
        EXPECT_EQ(run.code, 0) << row.what;
    }
}

// `args` with a word's leading "{server}" made the server's base URL; the case as a failure names it.
std::string at_server(std::vector<std::string>& args, const test::FakeServer& server, const std::string& what) {
    std::string shown = what;
    for (auto& arg : args) {
        if (arg.starts_with("{server}")) {
            arg.replace(0, std::string_view("{server}").size(), server.base_url());
        }
        shown += " [" + arg + "]";
    }
    return shown;
}

// A config.json, or its folder, that other users can write says where the key goes as they please: no
// command uses it (no request goes out, no one-time link is spent, nothing is written), and each names
// it and the fix.
TEST(CliConfigNeighbourTest, ASettingsFileOthersCanChangeIsNotUsed) {
    const std::string saved = "{\n  \"apiUrl\": \"{server}\",\n  \"apiKey\": \"tvk_old\"\n}";
    const std::string purpose = ", who could change where your key goes: not using it. ";
    struct Case {
        const char* what;
        mode_t folder_mode;
        mode_t file_mode;
        bool neighbours_file;  // as root: the file handed to another user
        std::string problem;   // {file} and {dir} stand for the paths
    };
    std::vector<Case> cases = {
        {"a file all can write", 0700, 0666, false,
         "{file} is writable by other users" + purpose + "Check what it holds, then make it yours alone: chmod go-w "
                                                          "{file}"},
        {"a folder all can write", 0777, 0600, false,
         "{file} is in {dir}, which other users can write" + purpose + "Make the folder yours alone: chmod go-w {dir}"},
    };
    if (running_as_root()) {
        cases.push_back({"a file of another user", 0700, 0600, true,
                         "{file} is owned by another user (nobody)" + purpose +
                             "Run it as that user, or set TOLV_CLI_CONFIG_DIR to a folder of your own"});
    }
    // A run as root that no sudo started: the way out is the variable that moves the file.
    const test::ProcessVariable no_sudo("SUDO_UID", std::nullopt);
    const std::vector<std::vector<std::string>> commands = {
        {"spaces", "list"},
        {"config", "show"},
        {"config", "set", "--api-key", "tvk_new"},
        {"config", "client", "clear", "url"},
        {"connect", "--skip-tools", "{server}/app?tolv_connect=T1"},
    };
    for (const auto& c : cases) {
        for (auto args : commands) {
            test::FakeServer server;
            const std::string shown = at_server(args, server, c.what);
            test::TempDir temp;
            const std::string dir = temp.file("conf");
            const std::string file = dir + "/config.json";
            fs::create_directories(dir);
            std::string text = saved;
            text.replace(text.find("{server}"), 8, server.base_url());
            write_file(file, text);
            ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
            ASSERT_EQ(::chmod(dir.c_str(), c.folder_mode), 0);
            if (c.neighbours_file) {
                ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
            }
            std::string problem = c.problem;
            for (const auto& [name, value] : {std::pair<std::string, std::string>{"{file}", file}, {"{dir}", dir}}) {
                for (auto at = problem.find(name); at != std::string::npos; at = problem.find(name)) {
                    problem.replace(at, name.size(), value);
                }
            }
            test::LineOptions options;
            options.env = {{"TOLV_CLI_CONFIG_DIR", dir}};
            options.transport = server.transport();
            const auto before = tree_of(temp.path());
            const auto run = test::run_line(args, options);
            const bool one_time_link = args.back().find("tolv_connect=") != std::string::npos;
            EXPECT_EQ(run.err, "error: " + problem + (one_time_link ? kLinkStillGood : "") + "\n") << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(tree_of(temp.path()), before) << shown;
            EXPECT_TRUE(server.requests().empty()) << shown << ": " << server.requests().front().target;
        }
    }
}

// A config.json that is there but cannot be read holds no settings for the run, which says so once,
// naming it: on stderr as it goes on, and in `config show`.
TEST(CliConfigNeighbourTest, AFileThatCannotBeReadIsNamedOnce) {
    test::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
    const std::string dir = temp.file("conf");
    const std::string file = dir + "/config.json";
    user_folder(dir, 0700);
    user_file(file, "{\"apiKey\": \"tvk_unseen\", \"apiUrl\": \"http://127.0.0.1:9\"}");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const std::string warning = "Warning: could not read " + file + ": Permission denied; going on without its settings\n";

    test::FakeServer server;
    server.on("GET", "/spaces", test::FakeReply::json(200, {{"spaces", Json::array()}}));
    test::LineOptions options;
    options.env = {{"TOLV_CLI_CONFIG_DIR", dir}, {"TOLV_API_URL", server.base_url()}};
    options.transport = server.transport();
    const AsTheUser user(true);
    auto run = test::run_line({"spaces", "list"}, options);
    EXPECT_EQ(run.err, warning);
    EXPECT_EQ(run.out, "No spaces found.\n");
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), std::nullopt);

    options.env = {{"TOLV_CLI_CONFIG_DIR", dir}};
    run = test::run_line({"config", "show"}, options);
    EXPECT_EQ(run.err, warning);
    EXPECT_EQ(run.out, "\nClient Connection Settings\n\n"
                       "  Config file:     " + file + " (could not be read: Permission denied)\n"
                       "  Effective URL:   http://127.0.0.1:14242\n"
                       "  URL source:      default\n"
                       "  API key:         not set\n\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_line({"--json", "config", "show"}, options);
    EXPECT_EQ(run.err, warning);
    EXPECT_EQ(Json::parse(run.out), Json::parse(R"({"configFile": ")" + file + R"(",
        "configFileError": "could not be read: Permission denied",
        "effective": {"apiUrl": "http://127.0.0.1:14242", "apiUrlSource": "default", "apiKeyConfigured": false}})"));
}

// A run as root with HOME kept as a user's (sudo keeping HOME) writes nothing of root's through a
// link of that user's, nor into a folder of that user's: each refusal names the link or the folder
// (with its owner), before any request, and every file and folder stays as it was.
TEST(CliConfigNeighbourTest, RootWritesNothingThroughAUsersLinkNorInTheirFolders) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root, to meet the files of another user";
    }
    const test::ProcessVariable sudo("SUDO_UID", "1000");
    const std::string saved = "{\n  \"apiKey\": \"tvk_roots\"\n}";
    struct Made {
        std::map<std::string, std::string> env;
        std::string error;
    };
    const auto home_env = [](const std::string& home) {
        return std::map<std::string, std::string>{{"HOME", home}, {"TOLV_CLI_CONFIG_DIR", "\x01unset"}};
    };
    const struct {
        const char* what;
        std::function<Made(const std::string& root)> make;
    } kinds[] = {
        {"config.json a link of the user's to a file of root's",
         [&](const std::string& root) {
             const std::string conf = root + "/conf";
             fs::create_directories(conf);
             write_file(root + "/roots.json", saved);
             fs::create_symlink(root + "/roots.json", conf + "/config.json");
             EXPECT_EQ(::lchown((conf + "/config.json").c_str(), kNobody, kNobody), 0);
             return Made{{{"TOLV_CLI_CONFIG_DIR", conf}},
                         conf + "/config.json is a symbolic link of another user (nobody); not following it"};
         }},
        {"the config folder a link of the user's to a folder of root's",
         [&](const std::string& root) {
             const std::string home = root + "/home";
             user_folder(home, 0700);
             fs::create_directories(root + "/roots");
             fs::create_symlink(root + "/roots", home + "/.vantorel-orvane");
             EXPECT_EQ(::lchown((home + "/.vantorel-orvane").c_str(), kNobody, kNobody), 0);
             return Made{home_env(home),
                         home + "/.vantorel-orvane is a symbolic link of another user (nobody); not following it"};
         }},
        {"a user's home with no config folder yet",
         [&](const std::string& root) {
             const std::string home = root + "/home";
             user_folder(home, 0700);
             return Made{home_env(home), home + " is owned by another user (nobody): run it as that user, or with "
                                                "sudo -H"};
         }},
        {"a user's config folder",
         [&](const std::string& root) {
             const std::string home = root + "/home";
             user_folder(home, 0700);
             user_folder(home + "/.vantorel-orvane", 0700);
             return Made{home_env(home), home + "/.vantorel-orvane is owned by another user (nobody): run it as "
                                                "that user, or with sudo -H"};
         }},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"config", "set", "--api-key", "tvk_new"},
        {"config", "client", "clear", "all"},
        {"connect", "--skip-tools", "{server}/app?tolv_connect=T1"},
    };
    for (const auto& kind : kinds) {
        for (auto args : commands) {
            test::FakeServer server;
            const std::string shown = at_server(args, server, kind.what);
            test::TempDir temp;
            ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
            const Made made = kind.make(temp.path());
            test::LineOptions options;
            options.env = made.env;
            options.transport = server.transport();
            const auto before = tree_of(temp.path());
            const auto run = test::run_line(args, options);
            const bool one_time_link = args.back().find("tolv_connect=") != std::string::npos;
            EXPECT_EQ(run.err, "error: " + made.error + (one_time_link ? kLinkStillGood : "") + "\n") << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(tree_of(temp.path()), before) << shown;
            EXPECT_TRUE(server.requests().empty()) << shown << ": " << server.requests().front().target;
        }
    }
}

// Root in a home another user owns leaves it working: where sudo kept a user's HOME or
// XDG_CONFIG_HOME, or where the home is a volume of a user with no account (a container), root's run
// refuses before it makes anything there, naming the folder and a way that works where it runs (sudo
// -H under sudo, else the variable that moves what was refused); the owner's files stay theirs, and
// their own run goes on as before. With the URL and the key both from the environment, the run needs
// nothing of the owner's config.json: it goes on, with a warning.
TEST(CliConfigNeighbourTest, RootInAHomeOfAnotherUserLeavesItWorking) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root, to meet the files of another user";
    }
    constexpr uid_t kNoAccount = 4242;
    const std::string purpose = ", who could change where your key goes: not using it. ";
    const std::string config_dir_way = "or set TOLV_CLI_CONFIG_DIR to a folder of your own";
    struct Row {
        const char* what;
        uid_t owner;
        std::optional<std::string> sudo_uid;
        bool environment_connection;  // TOLV_API_URL and TOLV_API_KEY set
        bool xdg_only;                // only XDG_CONFIG_HOME is the user's (sudo -E -H)
        std::vector<std::string> args;
        std::string err;  // {home} and {root} stand for the folders
        int code;
    };
    const Row rows[] = {
        {"sudo keeping HOME", kNobody, "1000", false, false, {"memories", "list"},
         "error: {home}/.vantorel-orvane/config.json is owned by another user (nobody)" + purpose +
             "Run it as that user, or with sudo -H\n",
         1},
        {"sudo keeping HOME", kNobody, "1000", false, false, {"config", "set", "--api-key", "tvk_roots"},
         "error: {home}/.vantorel-orvane is owned by another user (nobody): run it as that user, or with sudo -H\n",
         1},
        {"sudo -H keeping XDG_CONFIG_HOME", kNobody, "1000", false, true,
         {"skills", "connect", "claude", "--path", "{root}/skills"},
         "error: {home}/.config is owned by another user (nobody): run it as that user, or with sudo -H\n", 1},
        {"a volume of a user with no account", kNoAccount, std::nullopt, false, false, {"memories", "list"},
         "error: {home}/.vantorel-orvane/config.json is owned by another user (4242)" + purpose +
             "Run it as that user, " + config_dir_way + "\n",
         1},
        {"a volume of a user with no account", kNoAccount, std::nullopt, false, false,
         {"config", "set", "--api-key", "tvk_roots"},
         "error: {home}/.vantorel-orvane is owned by another user (4242): run it as that user, " + config_dir_way +
             "\n",
         1},
        {"the same with the URL and key from the environment", kNoAccount, std::nullopt, true, false,
         {"skills", "connect", "claude"},
         "Warning: {home}/.vantorel-orvane/config.json is owned by another user (4242)" + purpose +
             "Run it as that user, " + config_dir_way + "\nerror: locking {home}/.vantorel-orvane/skill-projection-control.lock: {home}/.vantorel-orvane is owned by "
         "another user (4242): run it as that user, or set TOLV_CLIENT_SKILLS_HOME to a folder of your own\n",
         1},
        {"the same with the URL and key from the environment", kNoAccount, std::nullopt, true, false,
         {"memories", "list"},
         "Warning: {home}/.vantorel-orvane/config.json is owned by another user (4242)" + purpose +
             "Run it as that user, " + config_dir_way + "\n",
         0},
    };
    const auto filled = [](std::string text, const std::string& home, const std::string& root) {
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"{home}", home}, {"{root}", root}}) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    };
    // Every entry under `folder` and the user it belongs to.
    const auto owners_in = [](const std::string& folder) {
        std::map<std::string, uid_t> owners;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            struct stat info {};
            EXPECT_EQ(::lstat(it->path().c_str(), &info), 0);
            owners[it->path().string()] = info.st_uid;
        }
        return owners;
    };
    for (const Row& row : rows) {
        const std::string shown = row.what + std::string(": ") + row.args[0] + " " + row.args[1];
        test::FakeServer server;
        server.allow_unused_replies();
        server.on("GET", "/memories", test::FakeReply::json(200, Json::parse(R"({"memories":[]})")));
        test::TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
        const std::string home = temp.file("home");
        const std::string root = temp.file("roots");
        // Root's own folder, where `--path` names a host that is there: only then is its folder recorded.
        fs::create_directories(root + "/skills");
        // The user's home as they left it: their config.json, their configuration folder.
        const std::string text = "{\n  \"apiUrl\": \"" + server.base_url() + "\",\n  \"apiKey\": \"tvk_owners\"\n}";
        fs::create_directories(home + "/.vantorel-orvane");
        fs::create_directories(home + "/.config");
        write_file(home + "/.vantorel-orvane/config.json", text);
        ASSERT_EQ(::chmod((home + "/.vantorel-orvane/config.json").c_str(), 0600), 0);
        for (const auto& path : {home, home + "/.vantorel-orvane", home + "/.vantorel-orvane/config.json",
                                 home + "/.config"}) {
            ASSERT_EQ(::chown(path.c_str(), row.owner, row.owner), 0);
        }
        const test::ProcessVariable sudo("SUDO_UID", row.sudo_uid);
        test::LineOptions options;
        options.env = {{"HOME", row.xdg_only ? root : home},
                       {"XDG_CONFIG_HOME", home + "/.config"},
                       {"TOLV_CLI_CONFIG_DIR", "\x01unset"},
                       {"TOLV_CLIENT_SKILLS_HOME", "\x01unset"},
                       {"TOLV_APP_SETTINGS", "\x01unset"}};
        options.env["TOLV_API_URL"] = server.base_url() + (row.args[0] == "skills" ? "/remote-api" : "");
        if (row.environment_connection) {
            options.env["TOLV_API_KEY"] = "tvk_environment";
        } else {
            options.env["TOLV_API_URL"] = "\x01unset";
            if (row.args[0] == "skills") {
                options.env["TOLV_API_URL"] = server.base_url() + "/remote-api";
            }
        }
        options.transport = server.transport();
        const auto tree = tree_of(home);
        const auto owners = owners_in(home);
        std::vector<std::string> args = row.args;
        for (auto& arg : args) {
            arg = filled(arg, home, root);
        }
        const auto run = test::run_line(args, options);
        EXPECT_EQ(run.err, filled(row.err, home, root)) << shown;
        EXPECT_EQ(run.code, row.code) << shown;
        EXPECT_EQ(tree_of(home), tree) << shown;
        EXPECT_EQ(owners_in(home), owners) << shown;
        if (row.environment_connection && row.code == 0) {
            ASSERT_EQ(server.requests().size(), 1u) << shown;
            EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tvk_environment") << shown;
        } else {
            EXPECT_TRUE(server.requests().empty()) << shown;
        }

        // The owner's own run reads their file and goes on as before.
        test::LineOptions owners_options;
        owners_options.env = {{"HOME", home}, {"TOLV_CLI_CONFIG_DIR", "\x01unset"}};
        owners_options.transport = server.transport();
        {
            const AsTheUser user(true, row.owner);
            const auto owners_run = test::run_line({"memories", "list"}, owners_options);
            EXPECT_EQ(owners_run.err, "") << shown;
            EXPECT_EQ(owners_run.code, 0) << shown;
        }
        EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tvk_owners") << shown;

        // The way named works without sudo: the configuration in a folder of root's own.
        if (!row.sudo_uid && row.args[0] == "config") {
            options.env["TOLV_CLI_CONFIG_DIR"] = root + "/conf";
            const auto moved = test::run_line(args, options);
            EXPECT_EQ(moved.code, 0) << shown << ": " << moved.err;
            EXPECT_EQ(tree_of(home), tree) << shown;
        }
    }
}

}  // namespace
}  // namespace tolv
