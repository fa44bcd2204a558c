// Imported messages written as a JSON array in a test: each element's "role" and "content", its
// "timestamp" (null when absent) and its "metadata" when it has one.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/common/imported_message.h"

namespace tolv::test {

inline std::vector<sessions::ImportedMessage> imported_messages(const char* json_array) {
    std::vector<sessions::ImportedMessage> messages;
    for (const Json& element : Json::parse(json_array)) {
        const Json timestamp = element.contains("timestamp") ? element["timestamp"] : Json();
        sessions::ImportedMessage message =
            sessions::build_message(element.value("role", ""), element.value("content", ""), timestamp);
        if (element.contains("metadata")) {
            message.set_metadata(element["metadata"]);
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

// Each message as "{role}:{content}", the shape a reader's result is compared in.
inline std::vector<std::string> role_and_content(const std::vector<sessions::ImportedMessage>& messages) {
    std::vector<std::string> texts;
    for (const sessions::ImportedMessage& m : messages) {
        texts.push_back(m.role + ":" + m.content);
    }
    return texts;
}

}  // namespace tolv::test
