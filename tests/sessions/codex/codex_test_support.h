// Building Codex rollouts line by line for the reader tests.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <zstd.h>

#include "core/output/json_output.h"

namespace tolv::sessions::codex_test {

inline std::string line(const Json& record) {
    return record.dump() + "\n";
}

inline std::string rollout(const std::vector<Json>& records) {
    std::string text;
    for (const Json& record : records) {
        text += line(record);
    }
    return text;
}

inline Json meta(Json payload = Json::object()) {
    if (!payload.contains("id")) {
        payload["id"] = "S";
    }
    return Json{{"timestamp", "2025-01-01T10:00:00Z"}, {"type", "session_meta"}, {"payload", std::move(payload)}};
}

inline Json event(Json payload, std::string_view timestamp = "2025-01-01T10:00:01Z") {
    return Json{{"timestamp", timestamp}, {"type", "event_msg"}, {"payload", std::move(payload)}};
}

inline Json user_event(std::string_view text) {
    return event(Json{{"type", "user_message"}, {"message", text}});
}

inline Json agent_event(std::string_view text) {
    return event(Json{{"type", "agent_message"}, {"message", text}});
}

inline Json response(std::string_view role, Json content, Json extra = Json::object()) {
    Json payload{{"type", "message"}, {"role", role}, {"content", std::move(content)}};
    for (auto& [key, value] : extra.items()) {
        payload[key] = value;
    }
    return Json{{"timestamp", "2025-01-01T10:00:02Z"}, {"type", "response_item"}, {"payload", std::move(payload)}};
}

inline Json text_item(std::string_view text, std::string_view type = "input_text") {
    return Json{{"type", type}, {"text", text}};
}

inline Json image_item(std::string_view url) {
    return Json{{"type", "input_image"}, {"image_url", url}};
}

inline std::string compress(const std::string& text, int level = 3) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level);
    out.resize(size);
    return out;
}

// The sanitized capture of Codex 0.146 in tests/fixtures/sessions/codex/: an ordinary session started
// from the CLI, whose session_meta carries "source":"cli" and "thread_source":"cli".
inline constexpr std::string_view kCodex146Sample = "codex/as-small-v0.146.jsonl";
inline constexpr std::string_view kCodex146SessionId = "019fc8be-3658-7ca3-9e29-000000000000";
inline constexpr std::string_view kCodex146Project = "/tmp/repo";

// A sub-agent rollout of the same Codex, made from `sample` (the capture's text): the session_meta of
// the sub-agent it spawned ("source":{"subagent":{"thread_spawn":...}}), given the capture's project, the
// id "sub-1" and the parent's "thread_source":"cli", then one turn.
inline std::string codex146_subagent_rollout(std::string_view sample) {
    for (std::size_t start = 0; start < sample.size();) {
        const std::size_t end = std::min(sample.find('\n', start), sample.size());
        Json record = Json::parse(sample.substr(start, end - start));
        start = end + 1;
        if (record["type"] != "session_meta" || !record["payload"]["source"].is_object() ||
            !record["payload"]["source"]["subagent"].contains("thread_spawn")) {
            continue;
        }
        record["payload"]["id"] = "sub-1";
        record["payload"]["cwd"] = kCodex146Project;
        record["payload"]["thread_source"] = "cli";
        return rollout({record, user_event("check the tests"), agent_event("they pass")});
    }
    return {};
}

}  // namespace tolv::sessions::codex_test
