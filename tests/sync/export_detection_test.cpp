// Which files are chat exports: archive names, extensions, and the JSON documents that hold one
// conversation rather than many.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "sync/export_detection.h"

namespace tolv {
namespace {

// Splits a JSON array into its elements, the form is_message_list takes. Text that is not JSON, or
// not an array, throws and fails the test.
std::vector<Json> elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

const std::string kConversationsExport = R"({"conversations": [{"uuid": "a"}, {"uuid": "b"}, {"uuid": "c"}]})";

// Case does not matter. "chatwise" may stand inside the name, as in my-chatwise.tar, but "takeout"
// may not follow just any prefix: google_takeout passes and mytakeout.zip does not.
TEST(BulkExportTest, KnownArchiveNames) {
    for (const char* name : {"data-export-batch-1.zip", "Takeout-mail.zip", "google_takeout", "ChatWise-backup.zip",
                             "my-chatwise.tar", "alma_backup_1.zip", "Alma-Backup-2"}) {
        EXPECT_TRUE(is_known_export_archive_name(name)) << name;
    }
    for (const char* name : {"data-export.zip", "notes.zip", "data-x-batch-1.tar", "", "mytakeout.zip"}) {
        EXPECT_FALSE(is_known_export_archive_name(name)) << name;
    }
}

TEST(BulkExportTest, WhichFilesAreExports) {
    test::MemoryFileSystem fs;
    fs.add_file("/d/empty-array.json", "[]");
    fs.add_file("/d/string.JSON", "\"text\"");
    fs.add_file("/d/export.json", kConversationsExport);
    fs.add_file("/d/list.json", R"([{"role": "user", "content": "hi"}])");
    fs.add_file("/d/partial-list.json", R"([{"role": "user", "content": "hi"}, {"role": "user"}])");
    fs.add_file("/d/object.json", R"({"messages": []})");
    fs.add_file("/d/broken.json", "{");
    // The lone byte E9 is not valid UTF-8, so the document does not parse and is treated like
    // broken.json.
    fs.add_file("/d/latin1.json", "\"caf\xe9\"");
    fs.add_file("/d/page.HTML", "<html>");
    fs.add_file("/d/notes.zip", "PK");
    fs.add_file("/d/Takeout-1.zip", "PK");
    // A name that is only a dot and letters has no extension by the rules of std::filesystem, so
    // its content does not matter.
    fs.add_file("/d/.json", "[]");
    fs.add_file("/d/notes.md", "[]");
    struct Case {
        std::string path;
        std::optional<BulkExportKind> kind;
        bool bulk;
    };
    // Kind and bulk differ for notes.zip: it is an archive, but a zip counts as bulk only under a
    // known export name. Archives are judged by name alone, so missing.htm passes, while
    // missing.json has no content to judge. A JSON list is one conversation only if each element
    // is a message; partial-list.json has one without content and so is an export.
    const std::vector<Case> cases = {
        {"/d/empty-array.json", BulkExportKind::Json, true},
        {"/d/string.JSON", BulkExportKind::Json, true},
        {"/d/export.json", BulkExportKind::Json, true},
        {"/d/partial-list.json", BulkExportKind::Json, true},
        {"/d/list.json", std::nullopt, false},
        {"/d/object.json", std::nullopt, false},
        {"/d/broken.json", std::nullopt, false},
        {"/d/latin1.json", std::nullopt, false},
        {"/d/missing.json", std::nullopt, false},
        {"/d/page.HTML", BulkExportKind::Archive, true},
        {"/d/notes.zip", BulkExportKind::Archive, false},
        {"/d/Takeout-1.zip", BulkExportKind::Archive, true},
        {"/d/missing.htm", BulkExportKind::Archive, true},
        {"/d/.json", std::nullopt, false},
        {"/d/notes.md", std::nullopt, false},
        {"/d/export.json/", BulkExportKind::Json, true},
        {"/d/..", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_bulk_export_kind(c.path, fs), c.kind) << c.path;
        EXPECT_EQ(is_bulk_export_path(c.path, fs), c.bulk) << c.path;
    }
}

TEST(IsMessageList, EveryElementNeedsAStringRoleAndContent) {
    struct Case {
        const char* values;
        bool list;
    };
    // Empty strings still count as a role and content, but null does not. The empty list is no
    // message list, which is why empty-array.json above is an export.
    const std::vector<Case> cases = {
        {R"([{"role": "user", "content": "hi"}])", true},
        {R"([{"role": "user", "content": "hi", "extra": 1}, {"role": "", "content": ""}])", true},
        {"[]", false},
        {R"([{"role": "user", "content": "hi"}, {"role": "user"}])", false},
        {R"([{"role": "user", "content": null}])", false},
        {R"([["role", "content"]])", false},
        {R"(["hi"])", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_message_list(elements(c.values)), c.list) << c.values;
    }
}

}  // namespace
}  // namespace tolv
