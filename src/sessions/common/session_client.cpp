/*
 * Checks client names given as text and words the refusal of an unknown one. A name is trimmed,
 * then matched exactly, case included, against two aliases and the SUPPORTED_CLIENTS list.
 */
#include "sessions/common/session_client.h"

#include <algorithm>

#include "core/output/unicode_text.h"
#include "sessions/common/imported_session.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kAntigravityAliases[] = {"antigravity-cli", "google-antigravity"};

bool is_antigravity_alias(std::string_view name) {
    return std::find(std::begin(kAntigravityAliases), std::end(kAntigravityAliases), name) !=
           std::end(kAntigravityAliases);
}

}  // namespace

bool is_supported_client(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    return is_antigravity_alias(trimmed) ||
           std::find(SUPPORTED_CLIENTS.begin(), SUPPORTED_CLIENTS.end(), trimmed) != SUPPORTED_CLIENTS.end();
}

// Does not check support: a name that is no alias comes back trimmed but otherwise unchanged. That
// result is a view into the caller's text, so the text must outlive it.
std::string_view canonical_client_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    return is_antigravity_alias(trimmed) ? std::string_view("antigravity") : trimmed;
}

// The client is quoted as passed in, untrimmed.
SessionError unsupported_client_error(std::string_view client) {
    std::string message = "Unsupported client: ";
    message.append(client);
    message += ". Supported: ";
    for (std::size_t i = 0; i < SUPPORTED_CLIENTS.size(); ++i) {
        if (i > 0) {
            message += ", ";
        }
        message.append(SUPPORTED_CLIENTS[i]);
    }
    return SessionError{std::move(message)};
}

}  // namespace tolv::sessions
