/*
 * Checks the file searches that session readers rest on, mostly against an in-memory tree and,
 * where links and file metadata matter, against the real disk. The recursive collector appends
 * matching paths to a caller's list. The encoded path search rebuilds a folder path from pieces
 * whose separators were lost, sharing a set of visited states between its branches. The last test
 * covers how a session id is chosen from a record or, failing that, from the path.
 */
#include "sessions/common/file_search.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "fake_server/temp_dir.h"
#include "sessions/common/paths.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

using Texts = std::vector<std::string>;

bool is_jsonl(const std::string& path) {
    return has_jsonl_extension(path);
}

TEST(CollectFilesRecursive, DepthFirstWithoutEnteringLinks) {
    test::MemoryFileSystem fs;
    fs.add_file("/root/a.jsonl", "");
    fs.add_file("/root/sub/b.jsonl", "");
    fs.add_file("/root/c.txt", "");
    fs.add_file("/root/z.jsonl", "");
    fs.add_file("/elsewhere/hidden.jsonl", "");
    // Three kinds of link: one to a folder outside the root, one to a file, and one back to the
    // root, which would recurse without end if links were entered.
    fs.add_symlink("/root/link", "/elsewhere");
    fs.add_symlink("/root/link.jsonl", "/elsewhere/hidden.jsonl");
    fs.add_symlink("/root/sub/loop", "/root");
    // The earlier entry must survive, since results are appended to the list and do not replace
    // it.
    Texts found = {"kept"};
    collect_files_recursive(fs, "/root", found, is_jsonl);
    // A link is offered to the filter by its own name: `link.jsonl` passes, `link` does not, and
    // nothing below `/elsewhere` or through `loop` appears.
    EXPECT_EQ(found, (Texts{"kept", "/root/a.jsonl", "/root/link.jsonl", "/root/sub/b.jsonl", "/root/z.jsonl"}));

    Texts none;
    // A root that is missing, or that is a file, yields nothing, even when the file's own name
    // would match.
    collect_files_recursive(fs, "/missing", none, is_jsonl);
    collect_files_recursive(fs, "/root/a.jsonl", none, is_jsonl);
    EXPECT_TRUE(none.empty());
}

TEST(CollectFilesRecursive, RealTreeWithALinkedFolder) {
    test::TempDir temp;
    const std::string tree = temp.file("tree");
    std::filesystem::copy(std::string(TOLV_FIXTURES) + "/sessions/claude-code/subagent", tree,
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directory(temp.file("outside"));
    std::filesystem::copy_file(tree + "/0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f.jsonl", temp.file("outside/o.jsonl"));
    std::filesystem::create_directory_symlink(temp.file("outside"), tree + "/linked");

    DiskFileSystem fs;
    Texts found;
    collect_files_recursive(fs, tree, found, is_jsonl);
    // The folder comes before the file because its name is a prefix of the file's name, so its
    // contents are listed first.
    EXPECT_EQ(found, (Texts{tree + "/0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f/subagents/agent-a0ad4f44468bdf20d.jsonl",
                            tree + "/0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f.jsonl"}));
    Texts everything;
    collect_files_recursive(fs, tree, everything, [](const std::string&) { return true; });
    EXPECT_EQ(everything.size(), 4u);  // the link itself is offered, never entered
    EXPECT_EQ(everything.back(), tree + "/linked");
}

// What the disk says of a file, asked by path (links followed or not) and of the open file, agrees
// with the operating system's stat.
TEST(DiskFileInfo, AgreesWithStatByPathAndWhenOpened) {
    test::TempDir temp;
    const std::string file = temp.file("t.jsonl");
    std::ofstream(file) << "{\"a\":1}\n";
    ::chmod(file.c_str(), 0640);
    std::filesystem::create_symlink(file, temp.file("link.jsonl"));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Seconds and nanoseconds are joined into one 64-bit count, so a change within the same second
    // still shows.
    const std::int64_t modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;

    DiskFileSystem fs;
    // The size of 8 is the seven characters of the object plus the newline; the mode holds the
    // permission bits alone, without the file type bits that `st_mode` carries.
    const auto expect_file = [&](const FileInfo& info) {
        EXPECT_EQ(info.type, FileType::Regular);
        EXPECT_EQ(info.size, 8u);
        EXPECT_EQ(info.modified_ns, modified_ns);
        EXPECT_EQ(info.device, static_cast<std::uint64_t>(st.st_dev));
        EXPECT_EQ(info.inode, static_cast<std::uint64_t>(st.st_ino));
        EXPECT_EQ(info.mode, 0640u);
    };
    expect_file(fs.info(file));
    expect_file(fs.info_following(temp.file("link.jsonl")));
    EXPECT_EQ(fs.info(temp.file("link.jsonl")).type, FileType::Symlink);
    EXPECT_EQ(fs.info(temp.path()).type, FileType::Directory);
    EXPECT_FALSE(fs.info(temp.file("none")).exists());

    // Opening goes through the link, so the stream must describe the target file and not the link.
    const auto stream = fs.open(temp.file("link.jsonl"));
    const auto opened = opened_file_info(*stream);
    ASSERT_TRUE(opened.has_value());
    expect_file(*opened);
    test::MemoryFileSystem memory;
    memory.add_file("/m.jsonl", "{}\n");
    // A stream from the memory file system has no such information to give, and says so with an
    // empty optional.
    EXPECT_FALSE(opened_file_info(*memory.open("/m.jsonl")).has_value());
}

TEST(SearchEncodedProjectPath, LongestMatchFirstWithBacktracking) {
    test::MemoryFileSystem fs;
    fs.add_dir("/Users/me/my.app");
    fs.add_dir("/Users/me/my");
    fs.add_dir("/a-b");
    fs.add_dir("/a/b/c");
    fs.add_dir("/h/.config/x");
    fs.add_dir("/h/.my_tool");
    fs.add_file("/f/file-x", "");
    fs.add_symlink("/l/linked", "/Users");
    struct Case {
        std::string start;
        Texts pieces;
        std::optional<std::string> found;
    };
    // Pieces may be joined by characters other than a slash: "my", "app" finds `my.app`, though a
    // folder `my` exists too. For "a", "b", "c" the longer match `/a-b` has no `c` below it, so
    // the search goes back and finds `/a/b/c`. An empty piece stands where a name began with a
    // dot, as in `.config`. With no pieces left the start is returned unchanged, provided it
    // exists.
    const Case cases[] = {
        {"/", {"Users", "me", "my", "app"}, "/Users/me/my.app"},
        {"/", {"a", "b", "c"}, "/a/b/c"},
        {"/", {"h", "", "config", "x"}, "/h/.config/x"},
        {"/", {"h", "", "my", "tool"}, "/h/.my_tool"},
        {"/", {"h", "", "my_tool"}, "/h/.my_tool"},
        {"/", {"nothing", "here"}, std::nullopt},
        {"/", {"f", "file", "x"}, std::nullopt},  // files are not folders
        {"/", {"l", "linked", "me"}, std::nullopt},  // links are not entered
        {"/missing", {"a"}, std::nullopt},
        {"/a/b/", {}, "/a/b/"},
        {"/gone", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case needs its own set, because states left by an earlier search would cut this one
        // short.
        SearchStateSet visited;
        EXPECT_EQ(search_encoded_project_path(fs, c.start, c.pieces, visited), c.found) << c.start << " " << c.pieces.size();
    }
}

TEST(SearchEncodedProjectPath, VisitedStatesAreNotSearchedAgain) {
    test::MemoryFileSystem fs;
    fs.add_dir("/a/b");
    SearchStateSet visited;
    // Marks "at /a with b left" as already tried. The search from "/" must pass through that
    // state, so it fails although `/a/b` exists; with a fresh set it succeeds.
    EXPECT_TRUE(insert_seen_search_state(visited, "/a", {"b"}));
    EXPECT_EQ(search_encoded_project_path(fs, "/", {"a", "b"}, visited), std::nullopt);
    EXPECT_EQ(search_encoded_project_path(fs, "/", {"a", "b"}, visited), std::nullopt);
    SearchStateSet fresh;
    EXPECT_EQ(search_encoded_project_path(fs, "/", {"a", "b"}, fresh), "/a/b");
}

TEST(SessionIdFromRecord, IdThenFolderThenUnknown) {
    struct Case {
        std::string path;
        const char* record;
        std::string id;
    };
    // A nonblank string id is taken as it stands, spaces included. A blank or non-string id falls
    // back to the name of the parent folder, and a path with no folder name, with "..", or with
    // bytes that are not UTF-8 gives "unknown".
    const Case cases[] = {
        {"sessions/abc/session.jsonl", R"({"id": "  s-1 "})", "  s-1 "},
        {"sessions/abc/session.jsonl", R"({"id": "   "})", "abc"},
        {"sessions/abc/session.jsonl", R"({"id": 42})", "abc"},
        {"session.jsonl", "{}", "unknown"},
        {"/session.jsonl", "{}", "unknown"},
        {"/w/../session.jsonl", "{}", "unknown"},
        {"/w/\xff/session.jsonl", "{}", "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session_id_from_record(c.path, Json::parse(c.record)), c.id) << c.path;
    }
}

}  // namespace
}  // namespace tolv::sessions
