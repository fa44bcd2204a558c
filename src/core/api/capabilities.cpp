/*
 * Fetches the server's capabilities and health documents and answers questions about what they
 * hold. `require_feature` gets the capabilities through `get_capabilities`, which keeps the first
 * successful reply in a cache guarded by a mutex, and has `feature_supported` judge it. Health is
 * requested anew on each call, and the functions that read a health document work on JSON the
 * caller already has.
 */
#include "core/api/capabilities.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/json/json_document.h"
#include "core/api/capability_cache.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

constexpr std::array<std::string_view, 10> kLocalServerSkillFeatures = {
    "skill_hardening",        "skill_mcp_tools",          "skill_evaluation",      "skill_url_import",
    "skill_bundle_import",    "skill_outcome_report",     "skill_local_discovery", "skill_host_projection",
    "skill_enrichment_apply", "skill_duplicate_lifecycle"};

// A member that is the boolean true (none: no such object).
bool member_is_true(const std::optional<JsonView>& object, std::string_view name) {
    const auto member = object ? object->find(name) : std::nullopt;
    return member && member->is_boolean() && member->boolean();
}

}  // namespace

bool feature_supported(const JsonView& capabilities, std::string_view name) {
    std::optional<JsonView> features = capabilities.find("features");
    // A "features" that is no object counts as absent, so the lookups below, those of
    // `member_is_true` included, find nothing in it.
    if (features && !features->is_object()) {
        features.reset();
    }
    // A feature the server lists is decided by its own value: false, or the string "true", answers
    // no here and never reaches the inference below, even for a "tolv-server" service.
    if (const auto feature = features ? features->find(name) : std::nullopt) {
        return feature->is_boolean() && feature->boolean();
    }
    if (std::find(kLocalServerSkillFeatures.begin(), kLocalServerSkillFeatures.end(), name) ==
        kLocalServerSkillFeatures.end()) {
        return false;
    }
    const auto service = capabilities.find("service");
    if (service && service->is_string() && service->text() == "tolv-server") {
        return true;
    }
    return member_is_true(features, "library") && member_is_true(features, "library_folder_import") &&
           member_is_true(features, "settings_backup");
}

std::shared_ptr<const JsonDocument> ApiClient::get_capabilities() const {
    {
        std::lock_guard lock(m_capabilities->mutex);
        if (m_capabilities->document) {
            return m_capabilities->document;
        }
    }
    // Requested with the mutex released, so callers that find the cache empty at the same time may
    // each send a request. A request that throws stores nothing, and the next call tries again.
    auto document = std::make_shared<const JsonDocument>(get_document("/capabilities", {}, timeouts::kQuickSeconds));
    std::lock_guard lock(m_capabilities->mutex);
    // Another caller may have stored its reply meanwhile; the first one stored stays, so that all
    // callers share one document.
    if (!m_capabilities->document) {
        m_capabilities->document = document;
    }
    return m_capabilities->document;
}

void ApiClient::require_feature(std::string_view name) const {
    if (!feature_supported(get_capabilities()->root(), name)) {
        throw Error(std::string(name) + " is not available on this deployment yet");
    }
}

Json ApiClient::get_health(unsigned timeout_seconds) const {
    return get_health_document(timeout_seconds).root().to_json();
}

JsonDocument ApiClient::get_health_document(unsigned timeout_seconds) const {
    // A health reply that says nothing is no sign of health.
    DocumentResult details = try_get_document("/health/details", {}, timeout_seconds, ReplyRead::Object);
    // Only 404 and 405 lead to the plain "/health"; any other error, such as a 500, is thrown by
    // `take` below.
    if (!details.ok() && (details.error().is_status(404) || details.error().is_status(405))) {
        return get_document("/health", {}, timeout_seconds, ReplyRead::Object);
    }
    return details.take();
}

bool health_names_server(const Json& health) {
    static constexpr std::array<std::string_view, 5> kMembers = {"status", "version", "service", "database_connected",
                                                                 "embedding"};
    return std::any_of(kMembers.begin(), kMembers.end(),
                       [&](std::string_view key) { return json_member(health, key) != nullptr; });
}

EmbeddingRuntime embedding_runtime_status(const Json* health) {
    EmbeddingRuntime runtime;
    const Json* embedding = health != nullptr ? json_member(*health, "embedding") : nullptr;
    if (embedding != nullptr) {
        runtime.degraded = json_member_true(*embedding, "degraded");
        if (const auto mode = json_member_text(*embedding, "mode")) {
            runtime.mode = std::string(*mode);
        }
    }
    return runtime;
}

}  // namespace tolv
