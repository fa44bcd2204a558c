/*
 * Turns the report on stranded capture queues into at most one doctor line. capture_queue_check
 * fetches the report and picks the level, stranded_detail words the line, and capture_command
 * rebuilds the command to paste from the newest job. Text taken from job files goes through the
 * terminal sanitizer before it is joined in.
 */
#include "commands/doctor/capture_check.h"

#include <chrono>
#include <cstdio>

#include "capture/capture_queue_report.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/output/quoted_literal.h"
#include "core/output/terminal_text.h"

namespace tolv {
namespace {

// "2026-01-15 09:40": the minute of local time at `ns` nanoseconds since the epoch.
std::string local_minute(const Clock& clock, std::int64_t ns) {
    using namespace std::chrono;
    // The clock's own tick may be coarser than a nanosecond, so the cast is explicit.
    const system_clock::time_point at{duration_cast<system_clock::duration>(nanoseconds(ns))};
    // The offset is asked for that instant, not for now, so a change of daylight saving in between
    // does not shift the result. Flooring drops the seconds: 08:40:59 UTC at an offset of +1 h
    // gives 09:40.
    const auto local = floor<minutes>(at + clock.utc_offset(at));
    const auto day = floor<days>(local);
    const hh_mm_ss time{local - day};
    const year_month_day date{day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

// A value of a job file in a command line to paste: quoted for the shell, on one line.
std::string word(std::string_view value) {
    // Shell quoting comes first, so the sanitizer sees the exact text that will be printed.
    return sanitize_token_for_terminal(shell_word(value));
}

// The capture the session's hook would run next, which runs the queue's newest job and takes the
// older ones with it.
std::string capture_command(const CaptureJob& job) {
    std::string line = "tolv threads capture --from " + word(job.source_app) + " --session-id " +
                       word(job.session_id) + " --project " + word(job.project);
    if (job.transcript_path) {
        line += " --transcript-path " + word(*job.transcript_path);
    }
    if (job.use_sync) {
        line += " --sync";
    }
    if (job.all_projects) {
        line += " --all-projects";
    }
    // The pairs hold pointers to the optionals, so no job text is copied: *value is the optional,
    // **value its text. Options the job lacks are left out.
    for (const auto& [option, value] :
         {std::pair{" --space-id ", &job.space_id}, std::pair{" --agent-id ", &job.agent_id},
          std::pair{" --host-agent-id ", &job.host_agent_id}}) {
        if (*value) {
            line += option + word(**value);
        }
    }
    return line;
}

// `stranded` must not be empty, because front() is read without a check; capture_queue_check
// returns early in that case. Jobs are summed over all queues, but the time, the reason and the
// command come from the first queue alone, so the order of the list decides what is shown.
std::string stranded_detail(const Clock& clock, const std::vector<StrandedCaptureQueue>& stranded) {
    std::size_t jobs = 0;
    for (const StrandedCaptureQueue& queue : stranded) {
        jobs += queue.jobs;
    }
    const StrandedCaptureQueue& first = stranded.front();
    std::string detail = std::to_string(jobs) + (jobs == 1 ? " queued capture has" : " queued captures have") +
                         " waited since " + local_minute(clock, first.oldest_ns);
    if (first.newest) {
        detail += " (" + sanitize_token_for_terminal(first.newest->source_app) + " session " +
                  sanitize_token_for_terminal(first.newest->session_id);
        if (stranded.size() > 1) {
            // The named session is not counted again: three queues give "and 2 other sessions",
            // two give "and 1 other session".
            detail += " and " + std::to_string(stranded.size() - 1) +
                      (stranded.size() == 2 ? " other session" : " other sessions");
        }
        detail += ")";
    } else if (stranded.size() > 1) {
        detail += " (" + std::to_string(stranded.size()) + " sessions)";
    }
    // A refusal outranks a recorded failure, and the closing advice below follows the same order:
    // a refusal has to be fixed before the command is run.
    if (first.refusal) {
        detail += " \u2014 the capture worker refuses to run them: " + sanitize_token_for_terminal(*first.refusal);
    } else if (first.failure) {
        detail += " \u2014 the last run failed: " + sanitize_token_for_terminal(*first.failure);
    } else {
        detail += " \u2014 no capture worker runs them";
    }
    // Without a newest job there is nothing to build a command from, so the advice is to wait for
    // the next capture.
    if (!first.newest) {
        detail += " \u2014 the session's next capture tries again";
    } else if (first.refusal) {
        detail += " \u2014 fix that, then run `" + capture_command(*first.newest) + "`";
    } else {
        detail += " \u2014 run `" + capture_command(*first.newest) + "` to try again";
    }
    return detail;
}

}  // namespace

std::optional<DoctorCheck> capture_queue_check(Context& ctx) {
    const CaptureQueueReport report = report_stranded_capture_queues(ctx.fs(), ctx.env(), ctx.clock().now());
    // A folder that cannot be read proves no capture stuck, so this is a warning and does not make
    // doctor fail.
    if (report.unreadable_root) {
        return DoctorCheck{"session capture",
                           "could not look for queued captures: " +
                               sanitize_token_for_terminal(report.root.string()) + ": " + *report.unreadable_root,
                           std::nullopt, CheckLevel::Warn};
    }
    if (report.stranded.empty()) {
        return std::nullopt;
    }
    // Level Fail makes the whole doctor run exit with 1.
    return DoctorCheck{"session capture", stranded_detail(ctx.clock(), report.stranded), std::nullopt,
                       CheckLevel::Fail};
}

}  // namespace tolv
