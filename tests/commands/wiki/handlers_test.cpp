// `wiki page`, `wiki export` and `wiki topics` against the fake server: paths requested, what is
// printed, the missing page, and where the export lands whatever name the server offers and whatever
// the folder holds under that name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/wiki/wiki.h"
#include "core/env.h"
#include "core/file_system.h"
#include "fake_server/run_against.h"
#include "support/planted_leftovers.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

TEST(WikiPageTest, RequestsTheEncodedPathAndPrintsTheBody) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::string body;
        std::string out;
    };
    // A page longer than the pieces it is printed in, its bad bytes decoded where they arrived.
    std::string long_page;
    std::string long_text;
    std::string long_json;
    while (long_page.size() < 200 * 1024) {
        long_page += "caf\xC3\xA9 \xFF\xE2\x82 \x1B\n";
        long_text += "caf\u00E9 \uFFFD\uFFFD \uFFFD\n";
        long_json += "caf\u00E9 \uFFFD\uFFFD \\u001b\\n";
    }
    const Case cases[] = {
        {{"wiki", "page", "entity", "a b"}, "/library/wiki-page/entity/a%20b", "# A b", "# A b\n"},
        {{"w", "page", "crystal", "x/.."}, "/library/wiki-page/crystal/x%2F..", "", "\n"},
        {{"wiki", "page", "topic", ".."}, "/library/wiki-page/topic/%2E%2E", "bad \xff byte\n", "bad \uFFFD byte\n\n"},
        {{"wiki", "page", "topic", "7", "--json"}, "/library/wiki-page/topic/7", "# T\n\xc3",
         "{\n  \"kind\": \"topic\",\n  \"id_or_name\": \"7\",\n  \"markdown\": \"# T\\n\uFFFD\"\n}\n"},
        {{"wiki", "page", "topic", "8"}, "/library/wiki-page/topic/8", long_page, long_text + "\n"},
        {{"wiki", "page", "topic", "8", "--json"}, "/library/wiki-page/topic/8", long_page,
         "{\n  \"kind\": \"topic\",\n  \"id_or_name\": \"8\",\n  \"markdown\": \"" + long_json + "\"\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", c.path, FakeReply::text(200, c.body, "text/markdown"));
        const auto result = run_against(server, c.args);
        ASSERT_EQ(result.code, 0) << c.path << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.path;
        EXPECT_EQ(server.only_request().target, c.path);
    }
}

TEST(WikiPageTest, AMissingPageIsDecidedByItsStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        FakeReply reply;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"wiki", "page", "entity", "a b"}, "/library/wiki-page/entity/a%20b", FakeReply::json(404, {{"detail", "Entity not found"}}), "",
         "Not found: entity a b\n"},
        {{"wiki", "page", "entity", "a b", "--json"}, "/library/wiki-page/entity/a%20b", FakeReply::json(404, {{"detail", "gone"}}),
         "{\n  \"error\": \"not_found\",\n  \"kind\": \"entity\",\n  \"id_or_name\": \"a b\"\n}\n", ""},
        // A message that merely mentions 404 is an ordinary failure.
        {{"wiki", "page", "topic", "1"}, "/library/wiki-page/topic/1", FakeReply::json(500, {{"detail", "upstream returned 404"}}), "",
         "error: /library/wiki-page/topic/1 returned 500: upstream returned 404\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", c.path, c.reply);
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 1) << c.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(WikiExportTest, NameFromContentDisposition) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"(attachment; filename="wiki-2024.zip")", "wiki-2024.zip"},
        {R"(attachment; filename=wiki.zip)", std::nullopt},
        {R"(attachment; filename*=UTF-8''wiki.zip)", std::nullopt},
        {R"(attachment; filename="wiki.zip)", std::nullopt},
        {R"(attachment; FILENAME="a.zip"; filename="b.zip")", "b.zip"},
        {R"(filename="")", ""},
        {R"(filename=" a%20b.zip ")", " a%20b.zip "},
    };
    for (const auto& [header, name] : cases) {
        EXPECT_EQ(file_name_from_content_disposition(header), name) << header;
    }
}

TEST(WikiExportTest, OnlyAPlainNameIsTaken) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {R"(attachment; filename="wiki-2024.zip")", "wiki-2024.zip"},
        {std::nullopt, "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="../../evil.zip")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="/etc/evil.zip")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="a\\b.zip")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="..")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename=".bashrc")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="")", "vantorel-orvane-wiki.zip"},
    };
    for (const auto& [header, name] : cases) {
        EXPECT_EQ(wiki_export_file_name(header), name) << header.value_or("(none)");
    }
}

TEST(WikiExportTest, HomePrefix) {
    const MapEnv home{{"HOME", "/h"}, {"USERPROFILE", "/u"}};
    const MapEnv profile{{"USERPROFILE", "/u"}};
    const MapEnv empty_home{{"HOME", ""}, {"USERPROFILE", "/u"}};
    const MapEnv none;
    const struct {
        const Env& env;
        std::string dir;
        std::string expanded;
    } cases[] = {
        {home, "~/wiki", "/h/wiki"},   {home, "~wiki", "/hwiki"},       {home, "~", "/h"},
        {home, "a/~", "a/~"},          {home, "", ""},                  {profile, "~/x", "/u/x"},
        {empty_home, "~/x", "/u/x"},   {none, "~/x", "~/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand_home_prefix(c.env, c.dir), c.expanded) << c.dir;
    }
}

TEST(WikiExportTest, SavesInsideTheFolderAndReplacesWhole) {
    const std::string dir = test::make_temp_dir();
    const std::string out = dir + "/out";
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, std::string("PK\x03\x04zip", 7), "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="../../evil.zip")"));
    const auto result = run_against(server, {"wiki", "export", out});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Saved 7 bytes to " + out +
                              "/vantorel-orvane-wiki.zip\nOpen the folder in Obsidian, Logseq, or any markdown "
                              "reader; wikilinks resolve in all of them.\n");
    EXPECT_EQ(test::read_file(out + "/vantorel-orvane-wiki.zip"), std::string("PK\x03\x04zip", 7));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.push_back(entry.path().string().substr(dir.size()));
    }
    EXPECT_EQ(names.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "evil.zip"));
}

TEST(WikiExportTest, JsonReportAndReplacingAnExistingFile) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/wiki.zip", "old content that is longer");
    ::chmod((dir + "/wiki.zip").c_str(), 0640);
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="wiki.zip")"));
    const auto result = run_against(server, {"wiki", "export", dir + "/", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"saved_to\": \"" + dir + "/wiki.zip\",\n  \"size_bytes\": 0\n}\n");
    EXPECT_EQ(test::read_file(dir + "/wiki.zip"), "");
    struct stat st{};
    ASSERT_EQ(::stat((dir + "/wiki.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// What a tree holds, entry by entry (links not followed): its kind, a file's bytes or a link's target,
// and its permission bits. Nothing is opened but regular files.
struct Seen {
    std::filesystem::file_type type;
    std::string bytes;
    unsigned mode;
    bool operator==(const Seen&) const = default;
};

std::map<std::string, Seen> seen_under(const std::string& root) {
    std::map<std::string, Seen> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat st{};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        Seen item{std::filesystem::symlink_status(path).type(), "", static_cast<unsigned>(st.st_mode & 07777)};
        if (S_ISLNK(st.st_mode)) {
            item.bytes = std::filesystem::read_symlink(path).string();
        } else if (S_ISREG(st.st_mode)) {
            item.bytes = test::read_file(path);
        }
        seen[path.substr(root.size())] = item;
    }
    return seen;
}

// The one name in `folder` that starts with `prefix` ("" when there is none or more than one).
std::string only_name_starting(const std::string& folder, std::string_view prefix) {
    std::string found;
    for (const std::string& name : test::names_in(folder)) {
        if (name.starts_with(prefix)) {
            if (!found.empty()) {
                return "";
            }
            found = name;
        }
    }
    return found;
}

// Whether the tree under `root` holds exactly `expected`, each entry as it is there.
void expect_tree(const std::string& root, const std::map<std::string, Seen>& expected, const std::string& label) {
    const std::map<std::string, Seen> found = seen_under(root);
    EXPECT_EQ(found.size(), expected.size()) << label;
    for (const auto& [path, item] : expected) {
        const auto at = found.find(path);
        if (at == found.end()) {
            ADD_FAILURE() << label << ": " << path << " is missing";
            continue;
        }
        EXPECT_TRUE(at->second == item) << label << ": " << path << " changed";
    }
    for (const auto& [path, item] : found) {
        if (!expected.contains(path)) {
            ADD_FAILURE() << label << ": " << path << " is not expected";
        }
    }
}

// Whatever the server names, the export lands only as a new file or over a regular file of that name
// in the folder asked for (a link the user names as that folder is followed). A link, a FIFO, a
// socket or a folder of that name stays as it is and the run fails naming it, at once, writing
// nothing anywhere: every entry of the folder and of the folder beside it is as before, but the one
// file saved.
TEST(WikiExportTest, AServersNameGetsOnlyANewOrRegularFile) {
    const std::string longest(251, 'w');
    const struct Case {
        std::optional<std::string> name;  // offered in Content-Disposition
        bool through_linked_folder;       // the folder given as a link to it
        std::string saved;                // the file saved; empty: refused
        unsigned mode;                    // of the file saved
        std::string refusal;              // what the entry is
    } cases[] = {
        {std::nullopt, false, "vantorel-orvane-wiki.zip", 0644, ""},
        {"new.zip", false, "new.zip", 0644, ""},
        {"wiki.zip", false, "wiki.zip", 0640, ""},
        {"wiki.zip", true, "wiki.zip", 0640, ""},
        {longest + ".zip", false, longest + ".zip", 0644, ""},
        {"link.zip", false, "", 0, "is a symbolic link"},
        {"link.zip", true, "", 0, "is a symbolic link"},
        {"dangling.zip", false, "", 0, "is a symbolic link"},
        {"fifo.zip", false, "", 0, "is a FIFO"},
        {"socket.zip", false, "", 0, "is a socket"},
        {"folder.zip", false, "", 0, "is a directory"},
    };
    const std::string zip("PK\x03\x04zip", 7);
    for (const Case& c : cases) {
        const std::string root = test::make_temp_dir();
        const std::string folder = root + "/out";
        std::filesystem::create_directories(folder + "/folder.zip");
        std::filesystem::create_directories(root + "/elsewhere");
        test::write_file(root + "/elsewhere/notes.txt", "the user's notes");
        test::write_file(folder + "/folder.zip/inside.txt", "inside");
        test::write_file(folder + "/wiki.zip", "the old export");
        ::chmod((folder + "/wiki.zip").c_str(), 0640);
        std::filesystem::create_symlink("../elsewhere/notes.txt", folder + "/link.zip");
        std::filesystem::create_symlink("../elsewhere/none.txt", folder + "/dangling.zip");
        std::filesystem::create_directory_symlink("out", root + "/via");
        ASSERT_EQ(::mkfifo((folder + "/fifo.zip").c_str(), 0600), 0);
        {
            const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string at = folder + "/socket.zip";
            ASSERT_LT(at.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
            ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(sock);
        }
        // Both ends of the FIFO held open, without waiting: a run that wrongly opened it would not
        // block the suite, and what it wrote would be found there.
        const int fifo = ::open((folder + "/fifo.zip").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        std::map<std::string, Seen> expected = seen_under(root);

        FakeServer server;
        FakeReply reply = FakeReply::text(200, zip, "application/zip");
        if (c.name) {
            reply = reply.with_header("Content-Disposition", "attachment; filename=\"" + *c.name + "\"");
        }
        server.on("GET", "/library/wiki-export", reply);
        const std::string dir = c.through_linked_folder ? root + "/via" : folder;
        const std::string label = c.name.value_or("(none)").substr(0, 20) + (c.through_linked_folder ? " via" : "");
        const auto result = run_against(server, {"wiki", "export", dir});

        char buffer[64];
        EXPECT_EQ(::read(fifo, buffer, sizeof buffer), -1) << label;
        EXPECT_EQ(errno, EAGAIN) << label;
        ::close(fifo);
        if (c.saved.empty()) {
            EXPECT_EQ(result.code, 1) << label;
            EXPECT_EQ(result.out, "") << label;
            EXPECT_EQ(result.err, "error: " + dir + "/" + *c.name + " " + c.refusal + "; not replacing it\n") << label;
        } else {
            EXPECT_EQ(result.code, 0) << label << ": " << result.err;
            EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "Saved 7 bytes to " + dir + "/" + c.saved)
                << label;
            EXPECT_EQ(result.err, "") << label;
            expected["/out/" + c.saved] = Seen{std::filesystem::file_type::regular, zip, c.mode};
        }
        expect_tree(root, expected, label);
    }
}

// `wiki export {folder}` of a "wiki.zip", run as a process into which the tests' library is preloaded,
// told `what` (its variable) with `value` (tests/tools/preload_shim.cpp).
test::RunResult export_with_shim(const std::string& folder, const std::string& what, const std::string& value) {
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "zip", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="wiki.zip")"));
    test::RunOptions options;
    options.env = test::preload_shim_env();
    options.env[what] = value;
    return test::run_against_process(server, {"wiki", "export", folder}, options);
}

// Another process replaces the export's temporary file just before it is moved into place (a file of
// its own, or a link to a file elsewhere): what it put there is not moved into the file's place and
// told as saved. The run fails naming the temporary file; the place holds what it held (nothing, or the
// old export), and the entry that replaced the temporary file is kept under a name no sweep takes, and
// told, as whatever a failed export names.
TEST(WikiExportTest, ATemporaryFileReplacedBeforeItsMoveIsNotSaved) {
    const struct Case {
        const char* label;
        bool old_export;  // a regular file is in the place: the exchanging move
        bool link;        // what replaces the temporary file is a link to the user's notes
    } cases[] = {
        {"new file, replaced by a file", false, false},
        {"new file, replaced by a link", false, true},
        {"old export, replaced by a file", true, false},
        {"old export, replaced by a link", true, true},
    };
    for (const Case& c : cases) {
        const std::string root = test::make_temp_dir();
        const std::string folder = root + "/out";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(root + "/elsewhere");
        test::write_file(root + "/elsewhere/notes.txt", "the user's notes");
        if (c.old_export) {
            test::write_file(folder + "/wiki.zip", "the old export");
            ::chmod((folder + "/wiki.zip").c_str(), 0640);
        }
        const std::string replacement = root + "/elsewhere/replacement";
        if (c.link) {
            std::filesystem::create_symlink("../elsewhere/notes.txt", replacement);
        } else {
            test::write_file(replacement, "another process's file");
            ::chmod(replacement.c_str(), 0600);
        }
        std::map<std::string, Seen> expected = seen_under(root);
        const Seen replacing = expected.at("/elsewhere/replacement");
        expected.erase("/elsewhere/replacement");

        const auto result = export_with_shim(folder, "PRELOAD_SHIM_REPLACE_TEMP", replacement);

        const std::string kept = only_name_starting(folder, ".tolv-kept-");
        ASSERT_FALSE(kept.empty()) << c.label;
        EXPECT_EQ(result.code, 1) << c.label;
        EXPECT_EQ(result.out, "") << c.label;
        // The temporary file's name is the one the run drew, of the writer's own pattern.
        const std::string before = "error: " + folder + "/wiki.zip was not saved: its temporary file " + folder + "/";
        const std::string after =
            " was replaced before it was moved into place; what took its place is now " + folder + "/" + kept + "\n";
        ASSERT_TRUE(result.err.starts_with(before) && result.err.ends_with(after)) << c.label << ": " << result.err;
        const std::string temp = result.err.substr(before.size(), result.err.size() - before.size() - after.size());
        EXPECT_TRUE(offered_temp_name_pid(temp).has_value()) << c.label << ": " << temp;
        expected["/out/" + kept] = replacing;
        expect_tree(root, expected, c.label);
    }
}

// An entry that took the place of the file being replaced between the two steps of the exchange (here:
// a link put there, then, as the link was taken back out, a file of the user's moved over the new
// export) is what the failed run tells of: "what was there is now ...". It holds what was at the user's
// path, so it is kept under a name of its own that no later export's sweep takes, however old it is and
// though the run that named it has ended.
TEST(WikiExportTest, WhatARacedReplacementLeftIsKeptFromLaterSweeps) {
    const std::string root = test::make_temp_dir();
    const std::string folder = root + "/out";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(root + "/elsewhere");
    test::write_file(root + "/elsewhere/notes.txt", "the user's notes");
    test::write_file(folder + "/wiki.zip", "the old export");
    const std::string users = root + "/elsewhere/users-file";
    test::write_file(users, "the user's newest work");
    ::chmod(users.c_str(), 0600);
    // Modified long before: only its age would keep a sweep from taking it.
    const struct timespec long_ago[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, users.c_str(), long_ago, 0), 0);
    std::map<std::string, Seen> expected = seen_under(root);
    const Seen users_file = expected.at("/elsewhere/users-file");
    expected.erase("/elsewhere/users-file");
    expected["/out/wiki.zip"] = Seen{std::filesystem::file_type::symlink, "../elsewhere/notes.txt", 0777};

    const auto raced = export_with_shim(folder, "PRELOAD_SHIM_SWAP_AT_EXCHANGE", "../elsewhere/notes.txt:" + users);

    const std::string kept = only_name_starting(folder, ".tolv-kept-");
    ASSERT_FALSE(kept.empty()) << test::names_in(folder).size();
    EXPECT_EQ(raced.code, 1);
    EXPECT_EQ(raced.out, "");
    EXPECT_EQ(raced.err, "error: " + folder + "/wiki.zip changed while it was being replaced; what was there is now " +
                             folder + "/" + kept + "\n");
    expected["/out/" + kept] = users_file;
    expect_tree(root, expected, "raced");

    // A later export into the folder, of another name, sweeps what killed runs left and nothing else.
    FakeServer later;
    later.on("GET", "/library/wiki-export",
             FakeReply::text(200, "zip", "application/zip")
                 .with_header("Content-Disposition", R"(attachment; filename="other.zip")"));
    const auto next = test::run_against_process(later, {"wiki", "export", folder});
    ASSERT_EQ(next.code, 0) << next.err;
    expected["/out/other.zip"] = Seen{std::filesystem::file_type::regular, "zip", 0644};
    expect_tree(root, expected, "later");
}

// The folder of the process's own descriptors, as the user named it (through /dev/fd, a link), holds
// links only: a descriptor's number as the offered name is refused, and standard output stays empty.
TEST(WikiExportTest, ADescriptorsNumberOfferedIsRefused) {
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "zip", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="1")"));
    const auto result = test::run_against_process(server, {"wiki", "export", "/dev/fd"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /dev/fd/1 is a symbolic link; not replacing it\n");
}

// A run killed before its rename left a temporary file in the folder: the next export removes those
// of ended runs, this writer's short names and the longer ones the file's name once gave them, and
// leaves a running process's and every other name.
TEST(WikiExportTest, TemporaryFilesOfKilledExportsAreRemoved) {
    using test::kDeadPid;
    using test::kLivePid;
    const std::string dir = test::make_temp_dir();
    const test::PlantedLeftovers planted{
        dir,
        {".tolv-tmp-" + kDeadPid + "-0a1b2c", "wiki.zip.tmp-" + kDeadPid + "-0a1b2c"},
        {".tolv-tmp-" + kLivePid + "-0a1b2c", ".tolv-tmp-" + kDeadPid + "-0A1B2C", ".tolv-tmp-" + kDeadPid,
         "tolv-tmp-" + kDeadPid + "-0a1b2c", "notes.zip.tmp-" + kDeadPid + "-0a1b2c",
         "wiki.zip.tmp-" + kLivePid + "-0a1b2c"}};
    planted.plant();
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "zip", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="wiki.zip")"));
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.process_running = test::only_live_writer_runs;
    const auto result = test::run_line({"wiki", "export", dir}, std::move(options));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(test::read_file(dir + "/wiki.zip"), "zip");
    EXPECT_EQ(planted.remaining(), planted.kept);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                     std::filesystem::directory_iterator())),
              1 + planted.kept.size());
}

TEST(WikiExportTest, HomeFolderFromUserProfileAndFoldersCreated) {
    const std::string profile = test::make_temp_dir();
    FakeServer server;
    server.on("GET", "/library/wiki-export", FakeReply::text(200, "zip", "application/zip"));
    const auto result = run_against(server, {"wiki", "export", "~/exports/wiki"},
                                    {.env = {{"HOME", "\x01unset"}, {"USERPROFILE", profile}}});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(test::read_file(profile + "/exports/wiki/vantorel-orvane-wiki.zip"), "zip");
}

TEST(WikiExportTest, FailuresLeaveTheFileSystemAlone) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/vantorel-orvane-wiki.zip", "kept");
    {
        FakeServer server;
        server.on("GET", "/library/wiki-export", FakeReply::json(404, {{"detail", "no wiki"}}));
        const auto result = run_against(server, {"wiki", "export", dir});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, "error: /library/wiki-export returned 404: no wiki\n");
    }
    {
        // The name is taken by a folder: the write fails, and the file beside it is untouched.
        std::filesystem::create_directory(dir + "/taken.zip");
        FakeServer server;
        server.on("GET", "/library/wiki-export",
                  FakeReply::text(200, "new", "application/zip")
                      .with_header("Content-Disposition", R"(attachment; filename="taken.zip")"));
        const auto result = run_against(server, {"wiki", "export", dir});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    }
    EXPECT_EQ(test::read_file(dir + "/vantorel-orvane-wiki.zip"), "kept");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"taken.zip", "vantorel-orvane-wiki.zip"}));
}

TEST(WikiTopicsTest, SendsTheLimitAndPrintsTheBlock) {
    FakeServer server;
    server.on("GET", "/library/wiki-index", FakeReply::text(200, R"({"communities":[
        {"community_id":"7f3a","name":"Release work","member_count":12,"top_entities":[1,2],"top_crystals":[1]},
        {"community_id":42,"member_count":3.5},
        {"name":"Neg","member_count":-4,"top_entities":{},"extra":true},
        {"community_id":null,"name":5}
      ]})", "application/json"));
    const auto result = run_against(server, {"wiki", "topics", "-n", "3"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "\n"
              "Wiki topics  (4 found)\n"
              "\n"
              "  Release work  (12 members \u00b7 1 crystals \u00b7 2 entities)\n"
              "    tolv wiki page topic 7f3a\n"
              "  Unnamed  (0 members \u00b7 0 crystals \u00b7 0 entities)\n"
              "    tolv wiki page topic 42\n"
              "  Neg  (-4 members \u00b7 0 crystals \u00b7 0 entities)\n"
              "    tolv wiki page topic ?\n"
              "  Unnamed  (0 members \u00b7 0 crystals \u00b7 0 entities)\n"
              "    tolv wiki page topic null\n"
              "\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.query, (test::HeaderPairs{{"community_limit", "3"}, {"top_per_community", "5"}}));
}

TEST(WikiTopicsTest, NoTopicsAndJson) {
    const std::string none =
        "\nNo topics yet. Run community detection (or `tolv c detect`) to populate them.\n\n";
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", none},
        {R"({"communities":{}})", none},
        {R"({"communities":[]})", none},
    };
    for (const auto& [reply, out] : cases) {
        FakeServer server;
        server.on("GET", "/library/wiki-index", FakeReply::text(200, reply, "application/json"));
        const auto result = run_against(server, {"wiki", "topics"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, out) << reply;
        EXPECT_EQ(server.only_request().query_value("community_limit"), "20");
    }
    FakeServer server;
    server.on("GET", "/library/wiki-index", FakeReply::json(200, {{"communities", Json::array()}, {"x", 1}}));
    const auto result = run_against(server, {"--json", "wiki", "topics"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"communities\": [],\n  \"x\": 1\n}\n");
}

}  // namespace
}  // namespace tolv
