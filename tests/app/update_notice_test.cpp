// The update notice on a run's parts: a manual clock, an in-memory home and a recorded transport
// standing for the package index.
#include "app/update_notice.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/env.h"
#include "core/web_addresses.h"
#include "fake_server/recorded_transport.h"
#include "support/captured_streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::ManualClock;
using test::MemoryFileSystem;
using test::RecordedTransport;

constexpr std::uint64_t kDay = 86'400;
// The folder hangs off the HOME that NoticeRun sets, so the two must change together or seeded
// caches would go unread.
const std::string kCachePath = "/home/me/.vantorel-orvane/cli-update-check.json";
// Holds only while the build under test reports 0.10.83; a version bump changes this text and the
// outcomes of the comparison cases below.
const std::string kHint = "tolv 0.10.83 → 0.11.0 · pipx upgrade tolv-cli\n";

std::string index_document(const std::string& version) {
    return Json{{"info", {{"name", "tolv-cli"}, {"version", version}}}}.dump();
}

// One run's end: the notice over these parts, stderr captured.
struct NoticeRun {
    // These parts outlive a single run, so what one run leaves in the cache and the recorded
    // requests is there for the next.
    MemoryFileSystem fs;
    ManualClock clock;
    MapEnv env{{"HOME", "/home/me"}};
    // Shared so that the test keeps its own handle for queueing replies and counting requests
    // while the run's parts hold the same transport.
    std::shared_ptr<RecordedTransport> transport = std::make_shared<RecordedTransport>();
    // The defaults let a hint through; a suppression case changes one of them and leaves the rest.
    bool err_terminal = true;
    bool err_color = false;
    bool json = false;
    std::optional<std::string> program = "/usr/local/bin/tolv";

    // Builds fresh streams and a fresh Context on every call, so two calls behave like two
    // separate invocations over the same home and clock. Whatever the scenario, stdout must stay
    // empty; the returned text is stderr alone.
    std::string run(bool is_status = false) {
        test::CapturedStreams streams;
        streams.io.err_terminal = err_terminal;
        streams.io.err_color = err_color;
        RunParts parts{&streams.io, &env, &clock, &fs, transport, program};
        Context context(parts, json, std::nullopt, {});
        maybe_print_update_notice(context, is_status);
        EXPECT_EQ(streams.out.str(), "");
        return streams.err.str();
    }

    // Whole seconds since the epoch, the unit of the cache's stamps. It follows the clock, so a
    // value read after an advance differs from the one a previous run stored.
    std::uint64_t now() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
    }
    void seed(const update_check::Cache& cache) { fs.add_file(kCachePath, update_check::cache_text(cache)); }
    // A missing file is parsed as empty text, so a test can call this before anything was stored.
    update_check::Cache cache() const { return update_check::parse_cache(fs.content(kCachePath).value_or("")); }
};

TEST(UpdateNoticeEnvTest, EitherVariableSayingYesTurnsTheNoticeOff) {
    struct Case {
        std::optional<std::string> no_notice;
        std::optional<std::string> ci;
        bool disabled;
    };
    // Unset, empty, "0" and "false" leave the notice on, with case and surrounding blanks ignored,
    // and so does a value that is not UTF-8. Other words count as yes, even "no" and "off". A "0"
    // in the first variable does not outweigh a CI that says yes.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"1", std::nullopt, true},
        {"yes", std::nullopt, true},
        {"no", std::nullopt, true},
        {"off", std::nullopt, true},
        {"", std::nullopt, false},
        {"0", std::nullopt, false},
        {" False ", std::nullopt, false},
        {"FALSE", std::nullopt, false},
        {" 0 ", std::nullopt, false},
        {"\xff", std::nullopt, false},
        {"0", "true", true},
        {std::nullopt, "1", true},
        {std::nullopt, "false", false},
    };
    for (const auto& c : cases) {
        MapEnv env;
        if (c.no_notice) {
            env.set("TOLV_NO_UPDATE_NOTICE", *c.no_notice);
        }
        if (c.ci) {
            env.set("CI", *c.ci);
        }
        EXPECT_EQ(update_notice_disabled_by_env(env), c.disabled)
            << c.no_notice.value_or("(unset)") << " / " << c.ci.value_or("(unset)");
    }
}

TEST(UpdateNoticeTest, ADueCheckAsksTheIndexStoresTheAnswerAndHints) {
    NoticeRun run;
    // The blanks around the version must be gone both from the hint and from the stored release.
    run.transport->reply(200, index_document("  0.11.0 "));
    EXPECT_EQ(run.run(), kHint);

    ASSERT_EQ(run.transport->requests().size(), 1u);
    const auto& request = run.transport->requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, std::string(package_index_url()) + "/pypi/tolv-cli/json");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.timeout_milliseconds, 1500u);
    EXPECT_EQ(run.fs.content(kCachePath), update_check::cache_text({run.now(), "0.11.0", run.now()}));

    // Within the day: neither a request nor a hint, and the file only read.
    run.clock.advance(std::chrono::hours(23));
    EXPECT_EQ(run.run(), "");
    EXPECT_EQ(run.transport->requests().size(), 1u);
    // The clock has moved 82800 seconds since the hint, so subtracting them gives the first run's
    // time: the second run left the stamp alone.
    EXPECT_EQ(run.cache().last_hinted_epoch, run.now() - 23 * 3600);
}

TEST(UpdateNoticeTest, TheHintIsDimmedOnAColouredStderr) {
    NoticeRun run;
    run.err_color = true;
    // A check stamped now is not due, so no reply is queued; a hint stamp of 0 is more than a day
    // old, so the hint is.
    run.seed({run.now(), "0.11.0", 0});
    EXPECT_EQ(run.run(), "\x1b[2mtolv 0.10.83 → 0.11.0 · pipx upgrade tolv-cli\x1b[0m\n");
}

TEST(UpdateNoticeTest, ASuppressedNoticeOutsideStatusReadsAndWritesNothing) {
    struct Case {
        std::string why;
        void (*suppress)(NoticeRun&);
    };
    // The last two cases turn on where the program sits: inside an app bundle, or in the same
    // folder as a tolv-server file.
    const Case cases[] = {
        {"stderr not a terminal", [](NoticeRun& run) { run.err_terminal = false; }},
        {"TOLV_NO_UPDATE_NOTICE", [](NoticeRun& run) { run.env.set("TOLV_NO_UPDATE_NOTICE", "1"); }},
        {"CI", [](NoticeRun& run) { run.env.set("CI", "true"); }},
        {"--json", [](NoticeRun& run) { run.json = true; }},
        {"app folder", [](NoticeRun& run) { run.program = "/Applications/Tolv.app/Contents/app/tolv"; }},
        {"server beside", [](NoticeRun& run) { run.fs.add_file("/usr/local/bin/tolv-server", ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NoticeRun run;
        c.suppress(run);
        // The cache is stale and newer: only the suppression stands between it and a hint.
        run.seed({0, "0.11.0", 0});
        const auto before = run.fs.content(kCachePath);
        EXPECT_EQ(run.run(), "");
        EXPECT_TRUE(run.transport->requests().empty());
        EXPECT_EQ(run.fs.content(kCachePath), before);

        // `status` still refreshes the cache when a check is due, and still prints no hint.
        run.transport->reply(200, index_document("0.12.0"));
        EXPECT_EQ(run.run(true), "");
        EXPECT_EQ(run.transport->requests().size(), 1u);
        // The hint stamp stays 0 because nothing was printed, so the refresh does not use up the
        // day's hint.
        EXPECT_EQ(run.cache(), (update_check::Cache{run.now(), "0.12.0", 0}));
    }
}

TEST(UpdateNoticeTest, AFailedCheckWaitsADayAndKeepsWhatWasKnown) {
    struct Case {
        std::string why;
        void (*answer)(RecordedTransport&);
    };
    // The 503 carries a well-formed newer release, which must be ignored because of the status. In
    // the last case the version sits at the top level instead of under "info" and does not count.
    const Case cases[] = {
        {"no reply", [](RecordedTransport& t) { t.fail("connection refused"); }},
        {"server error", [](RecordedTransport& t) { t.reply(503, index_document("9.0.0")); }},
        {"not JSON", [](RecordedTransport& t) { t.reply(200, "<html>"); }},
        {"blank version", [](RecordedTransport& t) { t.reply(200, index_document("   ")); }},
        {"version not text", [](RecordedTransport& t) { t.reply(200, R"({"info": {"version": 9}})"); }},
        {"no info", [](RecordedTransport& t) { t.reply(200, R"({"version": "9.0.0"})"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NoticeRun run;
        // A stamp of 5 makes the check due, and 0.10.0 is below the running version, so keeping it
        // gives no hint.
        run.seed({5, "0.10.0", 0});
        c.answer(*run.transport);
        EXPECT_EQ(run.run(), "");
        // The check stamp moves to now although the check failed; otherwise every run would ask
        // again while the index is down.
        EXPECT_EQ(run.cache(), (update_check::Cache{run.now(), "0.10.0", 0}));

        run.clock.advance(std::chrono::hours(23));
        EXPECT_EQ(run.run(), "");
        EXPECT_EQ(run.transport->requests().size(), 1u);
    }
}

TEST(UpdateNoticeTest, OnlyAHigherReleaseHints) {
    // Parts compare as numbers: 0.9.99 is below 0.10.83, though as text it would sort above. A
    // leading "v", a missing third part and a pre-release suffix are accepted, while four parts or
    // a plain word never hint.
    const std::pair<std::string, bool> cases[] = {
        {"0.10.84-beta.1", true}, {"0.11", true},     {"v0.11.0", true},    {"0.10.83", false},
        {"0.10.8", false},        {"0.11.0.1", false}, {"latest", false},   {"0.9.99", false},
    };
    for (const auto& [latest, hints] : cases) {
        NoticeRun run;
        run.seed({run.now(), latest, 0});
        const std::string err = run.run();
        EXPECT_EQ(err, hints ? "tolv 0.10.83 → " + latest + " · pipx upgrade tolv-cli\n" : "") << latest;
        EXPECT_EQ(run.cache().last_hinted_epoch, hints ? run.now() : 0) << latest;
    }
}

TEST(UpdateNoticeTest, OneHintADayWhateverTheRelease) {
    NoticeRun run;
    run.seed({run.now(), "0.11.0", 0});
    EXPECT_EQ(run.run(), kHint);

    // A newer release learned an hour later waits for the day to pass.
    run.clock.advance(std::chrono::hours(1));
    // Keeps the first run's hint stamp, now 3600 seconds old, beside the new release.
    run.seed({run.now(), "0.12.0", run.now() - 3600});
    EXPECT_EQ(run.run(), "");
    // One hour plus 23 makes exactly 24 since the hint, which is already enough; the check is 23
    // hours old and still not due.
    run.clock.advance(std::chrono::hours(23));
    EXPECT_EQ(run.run(), "tolv 0.10.83 → 0.12.0 · pipx upgrade tolv-cli\n");
}

TEST(UpdateNoticeTest, AStampInTheFutureHoldsOffUntilADayAfterIt) {
    NoticeRun run;
    const std::uint64_t future = run.now() + 3600;
    run.seed({future, "0.11.0", future});
    EXPECT_EQ(run.run(), "");
    // The stamps lay one hour ahead, so after 24 hours they are only 23 hours old. The further
    // hour below brings them to a full day, and both check and hint fall due.
    run.clock.advance(std::chrono::hours(24));
    EXPECT_EQ(run.run(), "");
    EXPECT_TRUE(run.transport->requests().empty());

    run.clock.advance(std::chrono::hours(1));
    run.transport->reply(200, index_document("0.11.0"));
    EXPECT_EQ(run.run(), kHint);
    EXPECT_EQ(run.transport->requests().size(), 1u);
}

TEST(UpdateNoticeTest, WithoutAConfigurationFolderEveryRunAsksAndMayHint) {
    NoticeRun run;
    // Without HOME there is no place for the cache, so no stamp can hold back the second run.
    run.env = MapEnv{};
    for (int i = 0; i < 2; ++i) {
        run.transport->reply(200, index_document("0.11.0"));
        EXPECT_EQ(run.run(), kHint);
    }
    EXPECT_EQ(run.transport->requests().size(), 2u);
    // Equal to an untouched file system: neither run wrote a file anywhere.
    EXPECT_TRUE(run.fs.paths() == MemoryFileSystem().paths());
}

TEST(UpdateNoticeTest, TheCachedReleaseIsOutsideText) {
    NoticeRun run;
    // ESC and BEL would let the stored text drive the terminal, here to set its title. Each is
    // replaced by U+FFFD and the printable rest stays.
    run.seed({run.now(), "0.11.0-\x1b]0;owned\x07", 0});
    EXPECT_EQ(run.run(), "tolv 0.10.83 → 0.11.0-\uFFFD]0;owned\uFFFD · pipx upgrade tolv-cli\n");
}

}  // namespace
}  // namespace tolv
