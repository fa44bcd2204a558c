// `key`: reveal (or rotate) the Farlink API key, then print it, after a web-app login link and its QR
// code when asked.
#include <nlohmann/json.hpp>

#include "commands/key/connect_token_mint_response.h"
#include "commands/key/key.h"
#include "commands/key/login_link.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::string_view kRevealPath = "/api/remote-access/reveal-key";
constexpr std::string_view kRotatePath = "/api/remote-access/rotate-key";
constexpr std::string_view kConnectTokenPath = "/api/remote-access/connect-token";

struct KeyReply {
    Json body;
    bool rotated = false;
};

// Every reply here carries a key or a token: no error may quote it.
ApiResult post_for_secret(const ApiClient& client, std::string_view path) {
    // A reply without the key is refused below in so many words.
    return client.try_post_json(path, Json::object(), timeouts::kQuickSeconds, ReplyHolds::Secret, ReplyRead::Any);
}

// The reveal; a server that refuses to reveal (400) is asked for a new key instead.
KeyReply fetch_key(const ApiClient& client, bool rotate) {
    if (rotate) {
        return KeyReply{post_for_secret(client, kRotatePath).take(), true};
    }
    ApiResult revealed = post_for_secret(client, kRevealPath);
    if (!revealed.ok() && revealed.error().is_status(400)) {
        return KeyReply{post_for_secret(client, kRotatePath).take(), true};
    }
    return KeyReply{revealed.take(), false};
}

// A single-use connect link when the server mints tokens; the key link on servers that do not.
std::string login_link(const ApiClient& client, const std::string& api_key) {
    ApiResult minted = post_for_secret(client, kConnectTokenPath);
    if (!minted.ok() && (minted.error().is_status(404) || minted.error().is_status(405))) {
        return api_key_login_url(client.base_url(), api_key);
    }
    const Json reply = minted.take();
    // The token is a credential: a value read amiss is named by its kind, never shown.
    const ConnectTokenMintResponse response = with_context(
        [] { return std::string("remote-access connect-token response was malformed"); },
        [&] { return connect_token_mint_response_from_value(reply, RecordValues::Withheld); });
    if (is_blank(response.connect_token)) {
        throw Error("remote-access connect-token response returned an empty token");
    }
    return connect_token_login_url(client.base_url(), response.connect_token);
}

}  // namespace

void key_command(const cli::KeyArgs& args, Context& ctx) {
    const ApiClient& client = ctx.client();
    const KeyReply reply = fetch_key(client, args.rotate);
    const auto api_key_text = json_member_text(reply.body, "api_key");
    if (!api_key_text || is_blank(*api_key_text)) {
        throw Error("remote-access API did not return api_key");
    }
    const std::string api_key(*api_key_text);
    if (ctx.json()) {
        Json object = Json::object();
        object["apiKey"] = api_key;
        object["apiUrl"] = client.base_url();
        object["loginUrl"] = api_key_login_url(client.base_url(), api_key);
        object["rotated"] = reply.rotated;
        ctx.print_json(object);
        return;
    }
    if (args.show_login || args.qr) {
        const std::string link = login_link(client, api_key);
        if (args.qr) {
            print_login_qr(ctx.out(), link);
            ctx.out() << '\n';
        }
        ctx.out() << "Login URL: " << link << '\n';
        if (link.find("tolv_connect=") != std::string::npos) {
            ctx.err() << "This login link is single-use and expires in 60 seconds.\n";
        }
    }
    ctx.out() << api_key << '\n';
    if (reply.rotated && !args.rotate) {
        ctx.err() << "Generated a new Farlink API key.\n";
    }
}

}  // namespace tolv
