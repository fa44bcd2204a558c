#include "skill_projection/fetch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/api_error.h"
#include "core/api/api_result.h"
#include "core/hash/sha256.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/formatted_lines.h"
#include "core/json/json_document.h"
#include "core/json/json_meaning.h"
#include "core/json/json_scan.h"
#include "core/listing_pages.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "skill_projection/names.h"
#include "skill_projection/refresh.h"

namespace tolv {
namespace {

constexpr std::size_t kPageSize = 500;
constexpr std::size_t kMaxListed = 1000;
constexpr std::size_t kMaxActive = 1000;
constexpr std::size_t kMaxTotalBytes = 104'857'600;

Json member_or_null(const Json& item, std::string_view key) {
    const auto it = item.find(key);
    return it == item.end() ? Json(nullptr) : *it;
}

// The fields that name the files a skill's download holds, in the order they are compared.
constexpr std::array<std::string_view, 4> kFilesIdentity = {"version", "content_hash", "bundle_hash", "updated_at"};
constexpr std::size_t kUpdatedAt = 3;

// A reply's fields of `kFilesIdentity` as it wrote them (so that a number is compared as written, at any
// length), each none where the reply leaves it out or gives null.
using WrittenIdentity = std::array<std::optional<std::string>, kFilesIdentity.size()>;

WrittenIdentity written_identity(const JsonView& object) {
    WrittenIdentity identity;
    if (!object.is_object()) {
        return identity;
    }
    for (std::size_t i = 0; i < kFilesIdentity.size(); ++i) {
        if (const auto value = object.find(kFilesIdentity[i]); value && !value->is_null()) {
            identity[i] = std::string(value->raw());
        }
    }
    return identity;
}

// The server's active items in its order, each with its identity as the list wrote it.
struct ActiveItems {
    std::vector<Json> items;
    std::vector<WrittenIdentity> identities;
};

bool is_zero_count(const JsonView& count) {
    if (!count.is_number()) {
        return false;
    }
    const JsonNumber number = count.number();
    return (number.kind == JsonNumber::Kind::Integer && number.integer == 0) ||
           (number.kind == JsonNumber::Kind::Unsigned && number.unsigned_integer == 0);
}

// The count of the whole listing a page gives: an integer written without fraction or exponent (one
// past the largest signed 64-bit value stands at it); none for anything else.
std::optional<std::int64_t> listing_count(const JsonView& page) {
    const auto count = page.find("count");
    if (!count || !count->is_number()) {
        return std::nullopt;
    }
    const JsonNumber number = count->number();
    switch (number.kind) {
        case JsonNumber::Kind::Integer:
            return number.integer;
        case JsonNumber::Kind::Unsigned:
            return static_cast<std::int64_t>(
                std::min<std::uint64_t>(number.unsigned_integer, std::numeric_limits<std::int64_t>::max()));
        case JsonNumber::Kind::Float:
            return std::nullopt;
    }
    return std::nullopt;
}

// Whether the page's `has_more` is the boolean true.
bool has_more_flag(const JsonView& page) {
    const auto has_more = page.find("has_more");
    return has_more && has_more->is_boolean() && has_more->boolean();
}

// The list pages: the active items in the server's order, each once. A skill another client adds at
// the front while the list is paged pushes one already listed onto the next page; listed again, it is
// the same skill (its later copy dropped), not a second one for the same folder. A full page is
// followed by the next; a shorter one too where its reply says more follow (a server that caps its
// pages below the 500 asked), since a skill left unlisted would be taken away from every host. An
// empty page ends the listing, and so does the second page in a row that lists no skill not listed
// before (a server that answers every offset alike).
ActiveItems list_active_items(const ApiClient& client, const RefreshTicket& ticket) {
    ActiveItems active;
    std::set<std::string, std::less<>> listed_ids;
    std::set<std::string, std::less<>> seen_ids;
    PagesWithoutNews pages;
    std::size_t offset = 0;
    std::size_t listed = 0;
    for (;;) {
        const JsonDocument page = skill_hosts_get(
            client, "/skills", {{"stage", "active"}, {"limit", std::to_string(kPageSize)}, {"offset", std::to_string(offset)}});
        const JsonView root = page.root();
        const auto skills = root.find("skills");
        if (!skills || !skills->is_array()) {
            throw Error("/skills returned no skills array");
        }
        const std::size_t n = skills->elements().count();
        if (offset == 0 && n == 0 && ticket.installed_skill_count != 0) {
            const auto count = root.find("count");
            if (!count || !is_zero_count(*count)) {
                throw Error("/skills returned an unconfirmed empty projection; preserving the previous " +
                            std::to_string(ticket.installed_skill_count) + "-Skill snapshot");
            }
        }
        if (n > kPageSize) {
            throw Error("/skills returned more than the requested " + std::to_string(kPageSize) + " items");
        }
        listed += n;
        if (listed > kMaxListed) {
            throw Error("listed skill count exceeds the " + std::to_string(kMaxListed) + " projection safety limit");
        }
        offset += n;
        bool brought_new = false;
        for (const JsonView item : skills->elements()) {
            const auto id = item.is_object() ? item.find("id") : std::nullopt;
            // One without a text id counts as new: the bound on what is listed stops a server that
            // repeats those.
            if (!id || !id->is_string() || seen_ids.insert(id->text()).second) {
                brought_new = true;
            }
            if (item.is_object()) {
                const auto stage = item.find("stage");
                if (stage && stage->is_string() && stage->text() == "active") {
                    // One without a text id is kept: it fails the sync as one.
                    if (!id || !id->is_string() || listed_ids.insert(id->text()).second) {
                        active.items.push_back(item.to_json());
                        active.identities.push_back(written_identity(item));
                    }
                }
            }
        }
        if (active.items.size() > kMaxActive) {
            throw Error("active skill count exceeds the " + std::to_string(kMaxActive) + " projection safety limit");
        }
        const bool more_follow = n == kPageSize || reply_says_more(has_more_flag(root), listing_count(root),
                                                                   static_cast<std::int64_t>(listed));
        if (n == 0 || !more_follow || pages.end_after(brought_new)) {
            return active;
        }
    }
}

// A number as written, anything else as the error printed it before: compact, on one line.
std::string shown_value(std::string_view key, std::string_view written) {
    const std::string value = written.empty() || written[0] == '"' || written[0] == '{' || written[0] == '['
                                  ? parse_outside_json(written).dump(-1, ' ', false, Json::error_handler_t::replace)
                                  : std::string(written);
    return std::string(key) + " " + value;
}

// A download that gives one of the fields naming its files otherwise than its listed entry (a cache or
// a replica behind the list, or a change made while the skills were fetched) holds other files than the
// list's fingerprint stands for: installed under it, every later list would look unchanged and keep
// them for good. So such a fetch installs nothing and the next one downloads again. A field either
// side leaves out or gives as null tells nothing, and one written otherwise with the same meaning
// (json_meaning.h) differs in nothing. updated_at may move without the files changing, and a sync that
// failed on that would fail for nothing: it is compared only where no other field is given by both.
// Throws `Error` naming the skill and the fields whose downloaded values differ from the listed ones.
void check_download_is_listed_entry(const Json& item, const WrittenIdentity& listed_identity, const std::string& id,
                                    const WrittenIdentity& downloaded_identity) {
    std::string listed;
    std::string downloaded;
    bool compared = false;
    const auto compare = [&](std::size_t field) {
        const auto& want = listed_identity[field];
        const auto& got = downloaded_identity[field];
        if (!want || !got) {
            return;
        }
        compared = true;
        if (same_json_meaning(*want, *got)) {
            return;
        }
        listed += (listed.empty() ? "" : " and ") + shown_value(kFilesIdentity[field], *want);
        downloaded += (downloaded.empty() ? "" : " and ") + shown_value(kFilesIdentity[field], *got);
    };
    for (std::size_t field = 0; field < kUpdatedAt; ++field) {
        compare(field);
    }
    if (!compared) {
        compare(kUpdatedAt);
    }
    if (listed.empty()) {
        return;
    }
    const auto name = item.find("name");
    const std::string skill = name != item.end() && name->is_string()
                                  ? quote_text_literal(name->get<std::string>()) + " (id " + quote_text_literal(id) + ")"
                                  : "with id " + quote_text_literal(id);
    throw Error("skill " + skill + " changed while it was fetched: listed with " + listed + ", downloaded with " +
                downloaded + "; nothing was installed, try again");
}

ActiveSkillSnapshot download_skills(const ApiClient& client, const ActiveItems& active,
                                    std::optional<std::string> fingerprint) {
    ActiveSkillSnapshot snapshot;
    snapshot.catalog_fingerprint = std::move(fingerprint);
    std::size_t total = 0;
    for (std::size_t i = 0; i < active.items.size(); ++i) {
        const Json& item = active.items[i];
        const auto id_value = item.find("id");
        const std::string id = id_value != item.end() && id_value->is_string() ? id_value->get<std::string>() : "";
        if (is_blank(id)) {
            throw Error("active skill is missing an id");
        }
        Json reply;
        WrittenIdentity identity;
        {
            const JsonDocument document = skill_hosts_get(client, "/skills/" + encode_path_segment(id),
                                                          {{"include_body", "true"}, {"include_files", "true"}});
            identity = written_identity(document.root());
            reply = document.root().to_json();
        }
        check_download_is_listed_entry(item, active.identities[i], id, identity);
        SkillBundle files = read_skill_bundle(reply);
        for (const auto& file : files) {
            total += file.content.size();
        }
        if (total > kMaxTotalBytes) {
            throw Error("active skills exceed the " + std::to_string(kMaxTotalBytes) + "-byte client projection limit");
        }
        const Json* name = nullptr;
        if (reply.is_object()) {
            if (const auto it = reply.find("name"); it != reply.end()) {
                name = &*it;
            } else if (const auto title = reply.find("title"); title != reply.end()) {
                name = &*title;
            }
        }
        std::string slug = name && name->is_string() ? skill_folder_slug(name->get<std::string>()) : "skill";
        if (slug.empty()) {
            slug = "skill";
        }
        snapshot.skills.push_back({projected_skill_folder_name(slug, id), std::move(files)});
    }
    return snapshot;
}

}  // namespace

namespace {

// The detail is the refused request's whole error text, which mostly begins with the same words: they
// are said once.
std::string authorization_message(const std::string& endpoint, std::uint16_t status, const std::string& detail) {
    const std::string head = endpoint + " returned " + std::to_string(status);
    return detail == head || detail.starts_with(head + ": ") ? detail : refusal_line(head, detail);
}

}  // namespace

ProjectionAuthorizationError::ProjectionAuthorizationError(std::string endpoint, std::uint16_t status,
                                                           std::string detail)
    : Error(authorization_message(endpoint, status, detail)),
      m_endpoint(std::move(endpoint)),
      m_status(status),
      m_detail(std::move(detail)) {}

bool is_projection_authorization_error(const std::exception& error) {
    return dynamic_cast<const ProjectionAuthorizationError*>(&error) != nullptr;
}

JsonDocument skill_hosts_get(const ApiClient& client, std::string_view path, const http::QueryPairs& query) {
    DocumentResult result = client.try_get_document(path, query, timeouts::kWorkSeconds);
    if (!result.ok() && (result.error().is_status(401) || result.error().is_status(403))) {
        throw ProjectionAuthorizationError(std::string(path), result.error().status(), result.error().chain());
    }
    return result.take();
}

std::optional<std::string> compute_catalog_fingerprint(const std::vector<Json>& active) {
    std::vector<std::pair<std::string, Json>> entries;
    for (const Json& item : active) {
        const auto id = item.find("id");
        if (id == item.end() || !id->is_string()) {
            return std::nullopt;
        }
        Json entry = Json::object();
        entry["id"] = *id;
        for (const char* key : {"version", "content_hash", "bundle_hash", "updated_at", "name", "stage"}) {
            entry[key] = member_or_null(item, key);
        }
        if (entry["version"].is_null() && entry["content_hash"].is_null() && entry["bundle_hash"].is_null() &&
            entry["updated_at"].is_null()) {
            return std::nullopt;
        }
        entries.emplace_back(id->get<std::string>(), std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json list = Json::array();
    for (auto& entry : entries) {
        list.push_back(std::move(entry.second));
    }
    const Sha256Digest digest = sha256(list.dump());
    std::string hex;
    push_hex_bytes(hex, digest, digest.size());
    return hex;
}

SnapshotOutcome fetch_active_skill_projection(ProjectionIo& io, const ApiClient& client, const ProjectionPaths& paths,
                                              const RefreshTicket& ticket) {
    try {
        const ActiveItems active = list_active_items(client, ticket);
        std::optional<std::string> fingerprint = compute_catalog_fingerprint(active.items);
        SnapshotOutcome outcome;
        if (active.items.size() == ticket.installed_skill_count &&
            fingerprint == ticket.installed_catalog_fingerprint) {
            outcome.unchanged = true;
            outcome.unchanged_skill_count = active.items.size();
            return outcome;
        }
        outcome.snapshot = download_skills(client, active, std::move(fingerprint));
        return outcome;
    } catch (const ProjectionAuthorizationError&) {
        suspend_projection(io, paths, ticket);
        throw;
    }
}

}  // namespace tolv
