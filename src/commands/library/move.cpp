// `library move`: the named artifacts, or every artifact of a source Space less the excluded ones,
// moved to the target Space one PATCH at a time; any failed move ends the run with exit code 1 after
// the summary.
#include <deque>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/listing_pages.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::int64_t kPageSize = 200;
// A server that keeps handing out full pages never ends the listing by itself.
constexpr int kMaxPages = 100000;
// What the listing may hold: each id's bytes and a fixed share for its place in the order and the
// index. Far above any Space's artifacts, far below what a machine can give a command.
constexpr std::size_t kMaxListedBytes = std::size_t{64} << 20;
constexpr std::size_t kBytesPerListedId = 64;

// The ids a listing names for the move, each held once as it will be moved (trimmed), in the order
// first listed. A server that answers with the same page whatever the offset, or announces a total it
// never reaches, is stopped by pages that name nothing new, or by the bound on what is held.
class ListedIds {
public:
    // `past_bound` is the error's message past the bound.
    ListedIds(std::string past_bound, const std::vector<std::string>& exclude)
        : m_past_bound(std::move(past_bound)), m_excluded(make_excluded(exclude)) {}

    // Takes one listed id (as listed: the exclusions are matched untrimmed); whether it was news: an id
    // to move not held before, or an excluded one listed for the first time.
    bool add(std::string_view id) {
        if (const auto excluded = m_excluded.find(id); excluded != m_excluded.end()) {
            return !std::exchange(excluded->second, true);
        }
        const std::string_view trimmed = trim_white_space(id);
        if (trimmed.empty() || m_index.contains(trimmed)) {
            return false;
        }
        m_bytes += trimmed.size() + kBytesPerListedId;
        if (m_bytes > kMaxListedBytes) {
            throw Error(m_past_bound);
        }
        // A deque never moves what it holds, so the index may point into it.
        m_index.insert(m_order.emplace_back(trimmed));
        return true;
    }

    // The ids to move, in the order first listed, moved out.
    std::vector<std::string> take() {
        m_index.clear();
        std::vector<std::string> ids(std::make_move_iterator(m_order.begin()), std::make_move_iterator(m_order.end()));
        m_order.clear();
        return ids;
    }

private:
    // Each excluded id, and whether the listing named it yet.
    static std::map<std::string, bool, std::less<>> make_excluded(const std::vector<std::string>& exclude) {
        std::map<std::string, bool, std::less<>> excluded;
        for (std::string& id : dedupe_trimmed_ids(exclude)) {
            excluded.emplace(std::move(id), false);
        }
        return excluded;
    }

    std::string m_past_bound;
    std::map<std::string, bool, std::less<>> m_excluded;
    std::deque<std::string> m_order;
    std::unordered_set<std::string_view> m_index;
    std::size_t m_bytes = 0;
};

// Every artifact id of the source Space, page by page, less the excluded ones; elements without a
// usable id are skipped but still count towards the offset. The listing ends on an empty page, at the
// total, on a page that gives neither a total nor a `has_more` of true (the count of ids held, which
// would stand in for the total, is never above the offset), and on the second page in a row that
// names nothing new: a page's worth of artifacts another client adds at the front while it pages makes
// one such page (the ids already held move back onto the next offset), a server that repeats itself
// makes two.
std::vector<std::string> list_space_ids(const std::string& source, const std::string& target,
                                        const std::vector<std::string>& exclude, const ApiClient& client) {
    ListedIds listed("the listing of Space " + source + " went past its bound of " +
                         std::to_string(kMaxListedBytes >> 20) +
                         " MiB of artifact ids; nothing was moved. Move its artifacts in smaller selections, "
                         "naming their IDs: tolv library move ID... --space-id " +
                         shell_word(source) + " --to-space-id " + shell_word(target),
                     exclude);
    std::int64_t offset = 0;
    PagesWithoutNews pages;
    for (int page_number = 0;; ++page_number) {
        if (page_number == kMaxPages) {
            throw Error("the listing of Space " + source + " did not end after " + std::to_string(kMaxPages) +
                        " pages");
        }
        const QueryPairs query{{"space_id", source}, {"limit", std::to_string(kPageSize)},
                               {"offset", std::to_string(offset)}};
        const Json reply = client.get_json("/sources", query, timeouts::kStandardSeconds);
        const auto page = json_optional_array(reply, "sources");
        bool named_new = false;
        for (const Json& source_record : page) {
            const auto id = json_member_text(source_record, "id");
            if (id && !id->empty() && listed.add(*id)) {
                named_new = true;
            }
        }
        offset += static_cast<std::int64_t>(page.size());
        if (page.empty() || pages.end_after(named_new) ||
            !reply_says_more(json_member_true(reply, "has_more"), json_member_i64(reply, "total"), offset)) {
            break;
        }
    }
    return listed.take();
}

Json source_space_json(const std::optional<std::string>& source) {
    return source ? Json(*source) : Json(nullptr);
}

void print_dry_run(Context& context, const std::vector<std::string>& ids, const std::optional<std::string>& source,
                   const std::string& target) {
    context.emit(
        [&] {
            Json report = Json::object();
            report["dry_run"] = true;
            report["would_move"] = ids;
            report["count"] = ids.size();
            report["source_space_id"] = source_space_json(source);
            report["target_space_id"] = target;
            return report;
        },
        [&](TextOut& out) {
            out << "Dry run \u2014 no changes will be made.\n";
            out << "  " << ids.size() << " artifacts would move to " << target << ".\n";
            if (source) {
                out << "  source space: " << *source << '\n';
            }
        });
}

}  // namespace

void library_move(const cli::LibraryMoveArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string target =
        required_space(args.target_space, args.target_space_id, client, {"--to-space", "--to-space-id"}, "library move");
    std::optional<std::string> source;
    if (args.space || args.space_id) {
        source = resolve_space(args.space, args.space_id, client);
    }
    std::vector<std::string> ids = dedupe_trimmed_ids(args.id);
    if (args.all_in_space || args.all_in_space_id) {
        if (!ids.empty()) {
            context.refuse("conflicting_selection", "Conflicting Selection",
                           "Pass artifact IDs or --all-in-space, not both.");
        }
        source = required_space(args.all_in_space, args.all_in_space_id, client,
                                {"--all-in-space", "--all-in-space-id"}, "library move");
        ids = list_space_ids(*source, target, args.exclude_source_ids, client);
    } else if (ids.empty()) {
        context.refuse("invalid_input", "Invalid Input", "Provide artifact IDs or --all-in-space.");
    }
    if (args.dry_run) {
        print_dry_run(context, ids, source, target);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it moves without --force.
    if (!args.force && !context.json()) {
        throw Error(refusal_without_force("move", ids.size()));
    }
    Json body = Json::object();
    body["action"] = "move";
    body["space_id"] = target;
    Json results = Json::array();
    std::size_t moved = 0;
    std::size_t failed = 0;
    for (const auto& id : ids) {
        try {
            Json reply = client.patch_json(source_path(id, source), body, timeouts::kWorkSeconds, ReplyRead::Result);
            moved += json_member_true(reply, "moved") ? 1 : 0;
            results.push_back(std::move(reply));
        } catch (const Error& error) {
            ++failed;
            if (!context.json()) {
                context.err() << "  failed " << id << ": " << error.messages().front() << '\n';
            }
            Json entry = Json::object();
            entry["id"] = id;
            entry["error"] = "move_failed";
            entry["detail"] = error.messages().front();
            results.push_back(std::move(entry));
        }
    }
    context.emit(
        [&] {
            Json report = Json::object();
            report["success"] = failed == 0;
            report["moved_count"] = moved;
            report["failed_count"] = failed;
            report["source_space_id"] = source_space_json(source);
            report["target_space_id"] = target;
            report["results"] = std::move(results);
            return report;
        },
        [&](TextOut& out) {
            if (failed > 0) {
                context.err() << "Move completed with failures: moved " << moved << ", failed " << failed << ".\n";
            } else {
                out << "Moved artifacts: " << moved << " to " << target << '\n';
            }
        });
    if (failed > 0) {
        throw Exit{1};
    }
}

}  // namespace tolv
