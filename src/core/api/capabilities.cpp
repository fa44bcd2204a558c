#include "core/api/capabilities.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/capability_cache.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

constexpr unsigned kCapabilitiesTimeoutSeconds = 15;

constexpr std::array<std::string_view, 10> kLocalServerSkillFeatures = {
    "skill_hardening",        "skill_mcp_tools",          "skill_evaluation",      "skill_url_import",
    "skill_bundle_import",    "skill_outcome_report",     "skill_local_discovery", "skill_host_projection",
    "skill_enrichment_apply", "skill_duplicate_lifecycle"};

bool feature_is_true(const Json& features, const char* name) {
    auto it = features.find(name);
    return it != features.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool feature_supported(const Json& capabilities, std::string_view name) {
    const Json* features = nullptr;
    if (capabilities.is_object()) {
        auto it = capabilities.find("features");
        if (it != capabilities.end() && it->is_object()) {
            features = &*it;
        }
    }
    if (features != nullptr) {
        auto it = features->find(std::string(name));
        if (it != features->end()) {
            return it->is_boolean() && it->get<bool>();
        }
    }
    if (std::find(kLocalServerSkillFeatures.begin(), kLocalServerSkillFeatures.end(), name) ==
        kLocalServerSkillFeatures.end()) {
        return false;
    }
    if (capabilities.is_object()) {
        auto service = capabilities.find("service");
        if (service != capabilities.end() && service->is_string() &&
            service->get_ref<const std::string&>() == "tolv-server") {
            return true;
        }
    }
    return features != nullptr && feature_is_true(*features, "library") &&
           feature_is_true(*features, "library_folder_import") && feature_is_true(*features, "settings_backup");
}

Json ApiClient::get_capabilities() const {
    {
        std::lock_guard lock(m_capabilities->mutex);
        if (m_capabilities->document) {
            return *m_capabilities->document;
        }
    }
    Json document = get_json("/capabilities", {}, kCapabilitiesTimeoutSeconds);
    std::lock_guard lock(m_capabilities->mutex);
    m_capabilities->document = std::make_unique<Json>(document);
    return document;
}

void ApiClient::require_feature(std::string_view name) const {
    if (!feature_supported(get_capabilities(), name)) {
        throw Error(std::string(name) + " is not available on this deployment yet");
    }
}

Json ApiClient::get_health(unsigned timeout_seconds) const {
    ApiResult details = try_get_json("/health/details", {}, timeout_seconds);
    if (!details.ok() && (details.error().is_status(404) || details.error().is_status(405))) {
        return get_json("/health", {}, timeout_seconds);
    }
    return details.take();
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
