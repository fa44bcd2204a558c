#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "core/http/body_text.h"
#include "core/http/form_encoding.h"
#include "core/http/mime_type.h"
#include "core/http/proxy_settings.h"

namespace tolv::http {
namespace {

TEST(FormEncodingTest, QueryPairsInOrder) {
    EXPECT_EQ(append_query("http://h/memories/search", {{"q", "a b&c"}, {"limit", "5"}}),
              "http://h/memories/search?q=a+b%26c&limit=5");
    EXPECT_EQ(append_query("http://h/x", {}), "http://h/x");
    EXPECT_EQ(append_query("http://h/x?a=1", {{"b", "2"}}), "http://h/x?a=1&b=2");
    EXPECT_EQ(append_query("http://h/x?", {{"b", "2"}}), "http://h/x?b=2");
    EXPECT_EQ(form_urlencode("*-._~/+=\u00E9%"), "*-._%7E%2F%2B%3D%C3%A9%25");
    EXPECT_EQ(append_query("http://h/x", {{"e", ""}, {"a b", "1"}}), "http://h/x?e=&a+b=1");
}

TEST(BodyTextTest, MalformedUtf8IsReplacedNeverRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain \u00E9", "plain \u00E9"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xE2\x82", "\uFFFD"},                  // a truncated sequence is one replacement
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogates are not UTF-8
        {"\xC0\xAF", "\uFFFD\uFFFD"},
        {"\xF0\x9F\x98\x80", "\U0001F600"},
        {"\xF0\x90\x80x", "\uFFFDx"},  // three bytes of a sequence cut short stay three
        {std::string(5000, '\xFF') + "end", [] {
             std::string text;
             for (int i = 0; i < 5000; ++i) {
                 text += "\uFFFD";
             }
             return text + "end";
         }()},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(decode_utf8_lossy(bytes), text);
        // Decoded in its own buffer, the same text.
        std::string in_place = bytes;
        decode_utf8_lossy_in_place(in_place);
        EXPECT_EQ(in_place, text);
        std::string body = bytes;
        decode_body_text(body, std::string("application/json"));
        EXPECT_EQ(body, text);
    }
}

TEST(BodyTextTest, CharsetOfTheContentTypeDecides) {
    EXPECT_EQ(body_text("caf\xE9", std::string("text/plain; charset=ISO-8859-1")), "caf\u00E9");
    EXPECT_EQ(body_text("caf\xE9", std::string("text/plain;charset=\"latin1\"")), "caf\u00E9");
    EXPECT_EQ(body_text("caf\xE9", std::nullopt), "caf\uFFFD");
    EXPECT_EQ(body_text("caf\xE9", std::string("text/plain; charset=no-such-charset")), "caf\uFFFD");
    EXPECT_EQ(content_type_charset("application/json; Charset=UTF-8"), "utf-8");
    EXPECT_EQ(content_type_charset("application/json"), std::nullopt);
}

// A reply body may be hundreds of megabytes: well-formed UTF-8 is read where it lies.
TEST(BodyTextTest, TheViewCopiesOnlyWhatItMustDecode) {
    struct Case {
        std::string body;
        std::optional<std::string> content_type;
        std::string text;
        bool in_place;
    };
    const std::vector<Case> cases = {
        {"{\"a\":\"caf\u00E9\"}", std::nullopt, "{\"a\":\"caf\u00E9\"}", true},
        {"caf\u00E9", std::string("application/json; charset=UTF-8"), "caf\u00E9", true},
        {"caf\xE9", std::string("application/json"), "caf\uFFFD", false},
        {"caf\xE9", std::string("text/plain; charset=latin1"), "caf\u00E9", false},
    };
    for (const auto& c : cases) {
        std::string storage;
        const std::string_view text = body_text_view(c.body, c.content_type, storage);
        EXPECT_EQ(text, c.text) << c.body;
        EXPECT_EQ(text.data() == c.body.data(), c.in_place) << c.body;
        std::string body = c.body;
        decode_body_text(body, c.content_type);
        EXPECT_EQ(body, c.text) << c.body;
    }
}

TEST(BodyTextTest, FirstCharactersCountsCodePoints) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "\u00E9";
    }
    const std::string cut = first_characters(text, 200);
    EXPECT_EQ(cut.size(), 400u);
    EXPECT_EQ(first_characters("short", 200), "short");
}

TEST(MimeTypeTest, TypeAndSubtypeAreRequired) {
    for (const char* good :
         {"application/octet-stream", "text/plain; charset=utf-8", "image/svg+xml", "text/plain; name=\"a b\""}) {
        EXPECT_NO_THROW(check_mime_type(good)) << good;
    }
    for (const char* bad : {"textplain", "", "text/", "/plain", "text /plain", "text/plain; charset", "a/b/c"}) {
        EXPECT_THROW(check_mime_type(bad), Error) << bad;
    }
}

TEST(ProxySettingsTest, UpperCaseFirstThenLowerCaseThenAllProxy) {
    MapEnv env({{"HTTP_PROXY", ""},
                {"http_proxy", "http://lower:1"},
                {"HTTPS_PROXY", "http://upper:2"},
                {"https_proxy", "http://ignored:3"},
                {"all_proxy", "socks5://all:4"},
                {"NO_PROXY", "internal"}});
    const ProxySettings settings = proxy_settings_from_env(env);
    EXPECT_EQ(settings.http, "http://lower:1");
    EXPECT_EQ(settings.https, "http://upper:2");
    EXPECT_EQ(settings.all, "socks5://all:4");
    EXPECT_EQ(settings.no_proxy, "internal");
    EXPECT_EQ(proxy_for_url(settings, "http://a/x"), "http://lower:1");
    EXPECT_EQ(proxy_for_url(settings, "HTTPS://a/x"), "http://upper:2");
    EXPECT_EQ(proxy_for_url({"", "", "socks5://all:4", ""}, "https://a"), "socks5://all:4");
    EXPECT_EQ(proxy_for_url({}, "https://a"), "");
}

// Whoever builds the request, one to this machine goes past every proxy; the host alone decides.
TEST(ProxySettingsTest, NoProxyForThisMachine) {
    const ProxySettings settings{"http://p:1", "http://p:2", "http://p:3", ""};
    for (const auto& [url, proxy] : std::vector<std::pair<std::string, std::string>>{
             {"http://127.0.0.1:5/organizations/o/sessions?after=x@evil.example", ""},
             {"https://LOCALHOST.:5/x", ""},
             {"http://api.localhost/x", ""},
             {"http://u:p@127.0.0.9:5/x", ""},
             {"http://[::1]:5/x", ""},
             {"socks5://127.0.0.1:5", ""},
             {"http://127.0.0.1\\@evil.example/x", "http://p:1"},
             {"http://127.0.0.1.example.com/x", "http://p:1"},
             {"http://localhost@example.com/x", "http://p:1"},
             {"http://[::ffff:127.0.0.1]/x", "http://p:1"},
             {"https://api.example.com/v3/x", "http://p:2"},
             {"not a url", "http://p:3"}}) {
        EXPECT_EQ(proxy_for_url(settings, url), proxy) << url;
        EXPECT_EQ(proxy_allowed(url), !proxy.empty()) << url;
    }
}

}  // namespace
}  // namespace tolv::http
