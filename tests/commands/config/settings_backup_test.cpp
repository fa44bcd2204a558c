/*
 * Checks the context texts for reading and writing a settings backup, and that with_context puts
 * such a text, a colon and a space before the message of an Error thrown inside it.
 */
#include "commands/config/settings_backup.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tolv {
namespace {

TEST(SettingsBackupContextTest, TemplatesWithTheirValues) {
    EXPECT_EQ(context::reading_settings_backup("/tmp/b.json"), "reading settings backup from /tmp/b.json");
    EXPECT_EQ(context::writing_settings_backup("b.json"), "writing settings backup to b.json");
}

TEST(SettingsBackupContextTest, MessageGoesOverTheUnderlyingError) {
    try {
        with_context([] { return context::reading_settings_backup("/nope.json"); },
                     []() -> int { throw Error("No such file or directory (os error 2)"); });
        // Without this line, a call that threw nothing would pass.
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "reading settings backup from /nope.json: No such file or directory (os error 2)");
    }
}

}  // namespace
}  // namespace tolv
