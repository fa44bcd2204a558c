// The capability cache of an `ApiClient`: the first successful GET /capabilities of the run. The mutex
// is held only to read or store the document, never across a request.
#pragma once

#include <memory>
#include <mutex>

#include "core/api/api_client.h"

namespace tolv {

struct ApiClient::CapabilityCache {
    std::mutex mutex;
    std::unique_ptr<Json> document;
};

}  // namespace tolv
