#include "capture/session_checkpoint.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tolv {
namespace {

namespace fs = std::filesystem;

TEST(SessionCheckpointFields, KnowsExactlyTheTwentyKeys) {
    EXPECT_EQ(session_checkpoint_field_from_name("version"), 0u);
    EXPECT_EQ(session_checkpoint_field_from_name("committed_offset"), 8u);
    EXPECT_EQ(session_checkpoint_field_from_name("replaying_history"), 19u);
    EXPECT_EQ(session_checkpoint_field_from_name("Version"), std::nullopt);
    EXPECT_EQ(session_checkpoint_field_from_name("lease_token"), std::nullopt);
    for (std::size_t i = 0; i < kSessionCheckpointFieldNames.size(); ++i) {
        EXPECT_EQ(session_checkpoint_field_from_name(kSessionCheckpointFieldNames[i]), i);
    }
}

struct LeaseTest : ::testing::Test {
    fs::path dir;
    fs::path lock;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tolv-lease-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        lock = dir / "abc123.lock";
    }
    void TearDown() override { fs::remove_all(dir); }
    void write_lock(const std::string& text) const { std::ofstream(lock, std::ios::binary) << text; }
};

TEST_F(LeaseTest, DropDeletesTheFileThatStillNamesTheHolder) {
    write_lock("tok-1 4242 1700000000\n");
    {
        SessionCheckpointLease lease(lock, "tok-1");
        EXPECT_TRUE(session_checkpoint_lease_still_owned(lease));
    }
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(LeaseTest, OwnershipIsTheFirstWordComparedExactly) {
    struct Case {
        std::string content;
        bool owned;
    };
    const Case cases[] = {
        {"tok-1 rest", true},
        {"\n\n  \t tok-1 rest", true},
        {"\xE3\x80\x80tok-1\xE3\x80\x80rest", true},  // Unicode white space separates words too
        {"tok-1", true},
        {"tok-2 tok-1", false},
        {"tok-10 rest", false},
        {"TOK-1 rest", false},
        {"", false},
        {"   \n\t", false},
        {"tok-1 \xFF", false},  // not UTF-8
    };
    for (const auto& c : cases) {
        write_lock(c.content);
        SessionCheckpointLease lease(lock, "tok-1");
        EXPECT_EQ(session_checkpoint_lease_still_owned(lease), c.owned) << c.content;
        release_session_checkpoint_lease(lease);
        EXPECT_EQ(fs::exists(lock), !c.owned) << c.content;
        EXPECT_FALSE(lease.held());
    }
}

TEST_F(LeaseTest, LeavesAnotherHoldersLockInPlace) {
    write_lock("tok-1 first\n");
    {
        SessionCheckpointLease lease(lock, "tok-1");
        // The lease went stale and another process took it over.
        write_lock("tok-2 second\n");
    }
    ASSERT_TRUE(fs::exists(lock));
    std::ifstream file(lock);
    std::string first_word;
    file >> first_word;
    EXPECT_EQ(first_word, "tok-2");
}

TEST_F(LeaseTest, MissingFileIsNoErrorAndMovedFromGuardsDoNothing) {
    {
        SessionCheckpointLease lease(lock, "tok-1");
        EXPECT_FALSE(session_checkpoint_lease_still_owned(lease));
    }
    EXPECT_FALSE(fs::exists(lock));

    write_lock("tok-1\n");
    SessionCheckpointLease outer(dir / "other.lock", "tok-x");
    {
        SessionCheckpointLease inner(lock, "tok-1");
        outer = std::move(inner);
        EXPECT_FALSE(inner.held());
    }
    EXPECT_TRUE(fs::exists(lock));  // the moved-from guard released nothing
    release_session_checkpoint_lease(outer);
    EXPECT_FALSE(fs::exists(lock));
}

}  // namespace
}  // namespace tolv
