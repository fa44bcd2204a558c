// The Devin Cloud credentials from the environment.
#include "sync/devin_api.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"

namespace tolv {
namespace {

// Each environment leads to one of three outcomes, no config, a config or an error, and all are
// turned into one string so that a single table covers them.
TEST(DevinCloudTest, ConfigFromTheEnvironment) {
    const std::string both_or_neither =
        "error: Set DEVIN_API_KEY and DEVIN_ORG_ID together, or unset both for local Devin sync";
    const std::string https_only = "error: DEVIN_API_BASE_URL must use HTTPS (loopback HTTP is allowed for tests)";
    struct Case {
        std::map<std::string, std::string, std::less<>> env;
        std::string expected;  // "none", "error: ...", or "key|org|url"
    };
    const std::vector<Case> cases = {
        {{}, "none"},
        {{{"DEVIN_API_KEY", " "}, {"DEVIN_ORG_ID", ""}}, "none"},
        {{{"DEVIN_API_KEY", " k "}}, both_or_neither},
        {{{"DEVIN_API_KEY", " "}, {"DEVIN_ORG_ID", "o"}}, both_or_neither},
        {{{"DEVIN_API_KEY", " k "}, {"DEVIN_ORG_ID", "o "}}, " k |o |https://api.devin.ai/v3"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "https://devin.test/v3///"}},
         "k|o|https://devin.test/v3"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://127.0.0.1:8123/"}},
         "k|o|http://127.0.0.1:8123"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://localhost:9/v3"}},
         "k|o|http://localhost:9/v3"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://[::1]:9"}},
         "k|o|http://[::1]:9"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://u:pw@127.0.0.1:8123"}},
         "k|o|http://u:pw@127.0.0.1:8123"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://127.0.0.1/v3"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "HTTPS://devin.test"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://devin.test:80"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://127.0.0.1.evil.test:80"}},
         https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://localhost:80@evil.test:80"}},
         https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://localhost:8o"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", ""}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", " https://devin.test"}}, https_only},
    };
    for (const auto& c : cases) {
        const MapEnv env(c.env);
        std::string outcome;
        try {
            // Neither variable set gives an empty optional, whereas a half-set pair or a refused
            // URL throws, so the two cannot be confused.
            const auto config = devin_cloud_config_from_env(env);
            outcome = config ? config->api_key + "|" + config->org_id + "|" + config->base_url : "none";
        } catch (const Error& error) {
            outcome = "error: " + error.chain();
        }
        // The environment is printed as JSON on a mismatch, as the cases have no names.
        EXPECT_EQ(outcome, c.expected) << Json(c.env).dump();
    }
}

}  // namespace
}  // namespace tolv
