// `config provider purpose set`: which configured provider and model serve one purpose of the server
// (default, background, agents, embedding). An embedding provider is tested first, and the test tells
// the embedding dimension.
#include <nlohmann/json.hpp>
#include <string>

#include "commands/config/server_config.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

struct PurposeNames {
    const char* wire;   // as the server names it
    const char* word;   // in refusals
    const char* title;  // in the confirmation
};

PurposeNames purpose_names(std::string_view purpose) {
    if (purpose == "default") {
        return {"default", "default", "Default"};
    }
    if (purpose == "background") {
        return {"background", "background", "Background"};
    }
    if (purpose == "embedding") {
        return {"embedding", "embedding", "Embedding"};
    }
    // "agents" and "ai_now" are one purpose; the grammar accepts nothing else.
    return {"ai_now", "agents", "Agents"};
}

// The reply's error, else its message; a key that is present but not a string is "Unknown error".
std::string embedding_test_error(const Json& reply) {
    for (const char* key : {"error", "message"}) {
        if (json_member(reply, key) != nullptr) {
            return std::string(json_member_text(reply, key).value_or("Unknown error"));
        }
    }
    return "Unknown error";
}

// Tests the embedding provider and returns the dimension to send: the test's, or the user's when the
// test failed and one was given. A failed test without one ends the run.
std::optional<std::int64_t> tested_dimension(const std::string& provider, const std::string& model,
                                             std::optional<std::int64_t> given, Context& context) {
    Json body = Json::object();
    body["provider"] = provider;
    body["model"] = model;
    // A check whose failure, an empty reply's included, falls back below: the dimension is never made up.
    const Json reply =
        context.client().post_json("/remote-embedding/test", body, timeouts::kWorkSeconds, ReplyRead::Any);
    if (json_member_true(reply, "success")) {
        return json_member_i64(reply, "dimension");
    }
    const std::string error = embedding_test_error(reply);
    if (given) {
        if (!context.json()) {
            context.err() << "Test failed: " << error << '\n';
            context.err() << "Using provided --dimension " << *given << ".\n";
        }
        return given;
    }
    if (!context.json()) {
        context.err() << "Test failed: " << error << '\n';
        context.err() << "You can retry or use --dimension to set manually.\n";
        throw Exit{1};
    }
    context.refuse("embedding_test_failed", "", error);
}

std::string confirmation(const PurposeNames& names, const std::optional<std::string>& provider,
                         const std::optional<std::string>& model, std::optional<std::int64_t> dimension) {
    const std::string head = std::string(names.title) + " purpose updated: ";
    const bool embedding = std::string_view(names.wire) == "embedding";
    if (!provider) {
        return head + (embedding ? "Reverted to local embedding model" : "Inheriting default provider/model");
    }
    std::string line = head + "Provider: " + *provider;
    if (!embedding) {
        return line + format_model_override(model);
    }
    if (model) {
        line += " / Model: " + *model;
    }
    if (dimension) {
        line += " / Dimension: " + std::to_string(*dimension);
    }
    return line;
}

}  // namespace

std::string format_model_override(std::optional<std::string_view> model) {
    return model ? " / Model override: " + std::string(*model) : std::string();
}

void provider_purpose_set(const cli::PurposeSetArgs& args, Context& context) {
    const PurposeNames names = purpose_names(args.purpose);
    const std::string_view wire = names.wire;
    std::optional<std::string> provider = args.provider;
    std::optional<std::string> model = args.model;
    std::optional<std::int64_t> dimension = args.dimension;
    if (args.inherit && wire != "default") {
        provider.reset();
        model.reset();
    }
    // Embedding without a provider reverts to the local model; the others need one or --inherit.
    if (!provider && wire != "embedding" && (wire == "default" || !args.inherit)) {
        const bool is_default = wire == "default";
        const std::string message = is_default ? "default purpose requires a provider."
                                               : std::string(names.word) + " purpose requires provider or --inherit.";
        if (context.json()) {
            context.refuse("provider_required", "", message);
        }
        context.err() << "Provider Required: " << message << '\n';
        context.err() << (is_default ? "Usage: tolv config provider purpose set default --provider <id>"
                                     : "Usage: tolv config provider purpose set " + std::string(names.word) +
                                           " --provider <id> (or --inherit)")
                      << '\n';
        throw Exit{1};
    }
    if (wire == "embedding" && provider && model) {
        dimension = tested_dimension(*provider, *model, dimension, context);
    }

    Json body = Json::object();
    body["purpose"] = wire;
    if (provider) {
        body["provider"] = *provider;
    }
    if (model) {
        body["model"] = *model;
    }
    if (wire == "embedding" && dimension) {
        body["dimension"] = *dimension;
    }
    const Json reply = context.client().post_json("/remote-llm/purpose", body, timeouts::kStandardSeconds);
    exit_on_reply_error(reply, "Failed to save purpose selection", context);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << confirmation(names, provider, model, dimension) << '\n'; });
}

}  // namespace tolv
