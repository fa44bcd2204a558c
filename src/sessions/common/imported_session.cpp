#include "sessions/common/imported_session.h"

#include <nlohmann/json.hpp>

namespace tolv::sessions {

ImportedSession::ImportedSession() : metadata(Json::object()) {}
ImportedSession::ImportedSession(const ImportedSession&) = default;
ImportedSession::ImportedSession(ImportedSession&&) noexcept = default;
ImportedSession& ImportedSession::operator=(const ImportedSession&) = default;
ImportedSession& ImportedSession::operator=(ImportedSession&&) noexcept = default;
ImportedSession::~ImportedSession() = default;

}  // namespace tolv::sessions
