// The Context's refusals of its own: a blank id is refused before its path is built, in text on stderr
// or as the JSON error object on stdout, and ends the run with code 1.
#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "core/env.h"
#include "support/captured_streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

struct BlankIdRun {
    std::string out;
    std::string err;
    int code = 0;
};

BlankIdRun refuse_blank_id_on(std::string_view id, bool json) {
    test::CapturedStreams captured;
    MapEnv env;
    test::ManualClock clock;
    test::MemoryFileSystem fs;
    Context context(RunParts{&captured.io, &env, &clock, &fs, nullptr}, json, std::nullopt, {"memories", "show"});
    BlankIdRun run;
    try {
        context.refuse_blank_id(id, "No memory ID provided");
    } catch (const Exit& exit) {
        run.code = exit.code;
    }
    run.out = captured.out.str();
    run.err = captured.err.str();
    return run;
}

TEST(ContextRefuseBlankIdTest, BlankIdsAreRefusedAsInvalidInput) {
    // Unicode white space counts as blank: U+3000 and U+00A0 as well as tabs and line ends.
    for (const std::string_view id : {"", " ", "\t\n", "\u3000", "\u00a0 "}) {
        const BlankIdRun text = refuse_blank_id_on(id, false);
        EXPECT_EQ(text.code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "Invalid Input: No memory ID provided\n");
        const BlankIdRun json = refuse_blank_id_on(id, true);
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No memory ID provided\"\n}\n");
        EXPECT_EQ(json.err, "");
    }
}

TEST(ContextRefuseBlankIdTest, AnIdWithTextPassesUntouched) {
    for (const std::string_view id : {"m1", " m1 ", ".", "\u3000x"}) {
        for (const bool json : {false, true}) {
            const BlankIdRun run = refuse_blank_id_on(id, json);
            EXPECT_EQ(run.code, 0) << id;
            EXPECT_EQ(run.out, "") << id;
            EXPECT_EQ(run.err, "") << id;
        }
    }
}

}  // namespace
}  // namespace tolv
