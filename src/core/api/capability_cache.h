// The capability cache of an `ApiClient`: the first successful GET /capabilities of the run. The mutex
// is held only to read or store the document, never across a request.
#pragma once

#include <memory>
#include <mutex>

#include "core/api/api_client.h"
#include "core/json/json_document.h"

namespace tolv {

struct ApiClient::CapabilityCache {
    std::mutex mutex;
    std::shared_ptr<const JsonDocument> document;
};

}  // namespace tolv
