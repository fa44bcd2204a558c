// `working-memory read` and `working-memory history`: the document of a day and the archived dates.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands/working_memory/working_memory.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/table.h"

namespace tolv {
namespace {

// The members wm_read keeps of the reply. One that it reads later must be listed here, or it will
// be absent from the picked object.
constexpr std::string_view kDocumentMembers[] = {"exists", "date", "content"};

// Kilobytes at one decimal: 1536 bytes are "1.5 KB".
std::string kilobytes(double bytes) {
    // snprintf writes no more than the buffer holds and ends the text itself; a size of 0 reads
    // "0.0 KB".
    char text[64];
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    return text;
}

}  // namespace

void wm_read(const std::optional<std::string>& date, const WmSpace& space_id, Context& ctx) {
    QueryPairs query;
    if (date) {
        query.emplace_back("date", *date);
    }
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    Json reply;
    {
        // The document lives only in this block: the picked members move on in `reply`, and the
        // full reply text is released before anything is printed for people.
        const JsonDocument document = ctx.client().get_document("/agent/working-memory", query, timeouts::kStandardSeconds);
        // JSON output shows the whole reply, so it comes before the picking, and also covers a day
        // that has no document.
        if (ctx.json()) {
            ctx.print_json_view(document.root());
            return;
        }
        reply = document.root().picked(kDocumentMembers);
    }
    if (json_member_true(reply, "exists")) {
        ctx.out() << "\nWorking Memory (" << json_str_or_empty(reply, "date") << ")\n\n"
                  << json_str_or_empty(reply, "content") << "\n\n";
    } else {
        // Without a date none was sent to the server, and the message says "today" in its place.
        ctx.out() << "No Working Memory for " << date.value_or("today") << ".\n";
    }
}

void wm_history(const cli::WmHistoryArgs& args, const WmSpace& space_id, Context& ctx) {
    QueryPairs query{{"limit", std::to_string(args.limit)}};
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    const JsonDocument reply = ctx.client().get_document("/agent/working-memory/history", query, timeouts::kStandardSeconds);
    if (ctx.json()) {
        ctx.print_json_view(reply.root());
        return;
    }
    const auto dates = reply.root().elements("dates");
    if (dates.empty()) {
        ctx.out() << "No Working Memory history found.\n";
        return;
    }
    Table table = new_table(ctx.out(), {"DATE", "SIZE", ""});
    // The callback holds `dates` by reference, so the table must not be used after this function
    // returns; the last statement writes it while both are alive.
    table.set_rows([&](const auto& add) {
        for_each_json_element(dates, [&](const Json& entry) {
            add({cyan_cell(json_str_or_empty(entry, "date")),
                 plain_cell(kilobytes(json_member_f64(entry, "size_bytes").value_or(0.0))),
                 green_cell(json_member_true(entry, "current") ? "current" : "")});
        });
    });
    ctx.out() << "\nWorking Memory History\n\n" << table << "\n\n";
}

}  // namespace tolv
