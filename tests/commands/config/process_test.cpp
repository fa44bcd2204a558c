// The one run of the built program for the `config` family: a setting written by one run is the
// next run's URL.
#include <gtest/gtest.h>

#include "support/run_tolv.h"

namespace tolv {
namespace {

TEST(ConfigProcessTest, SetThenGetUrl) {
    const std::string dir = test::make_temp_dir();
    const test::RunOptions options{.env = {{"TOLV_CLI_CONFIG_DIR", dir}}};
    const auto set = test::run_tolv({"config", "set", "--url", " http://mem.test:7/// "}, options);
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.out, "Updated client config: " + dir + "/config.json\n  apiUrl: http://mem.test:7\n");

    const auto get = test::run_tolv({"config", "get-url"}, options);
    EXPECT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out, "http://mem.test:7\n");
}

}  // namespace
}  // namespace tolv
