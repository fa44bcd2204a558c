// Whole URLs as a person pastes them: host and port normalised, path encoded and resolved, query and
// fragment split off; and form-encoded query pairs read back.
#include "core/http/url_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/http/form_encoding.h"

namespace tolv {
namespace {

struct UrlCase {
    const char* url;
    const char* scheme;
    std::optional<std::string> host;
    const char* port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment = std::nullopt;
    bool user_info = false;
};

TEST(ParseUrlTest, SplitsAndNormalises) {
    const std::vector<UrlCase> cases = {
        {"https://Example.COM/App?tolv_connect=T", "https", "example.com", "", "/App", "tolv_connect=T"},
        {"HTTP://h:80", "http", "h", "", "/", std::nullopt},
        {"https://h:443/x", "https", "h", "", "/x", std::nullopt},
        {"https://h:08443/remote-api/app/?token=T#frag", "https", "h", "8443", "/remote-api/app/", "token=T", "frag"},
        {"http://h:443/", "http", "h", "443", "/", std::nullopt},
        {"http://h:/a", "http", "h", "", "/a", std::nullopt},
        {"  http://user:pw@h/a b\t\n  ", "http", "h", "", "/a%20b", std::nullopt, std::nullopt, true},
        {"http://h/a/./b/../c/%2E%2e/d", "http", "h", "", "/a/d", std::nullopt},
        {"http://h/../../x/..", "http", "h", "", "/", std::nullopt},
        {"http:\\\\h\\team\\connect?key=K", "http", "h", "", "/team/connect", "key=K"},
        {"http://[::1]:14242/x", "http", "[::1]", "14242", "/x", std::nullopt},
        {"http://%41b.example/", "http", "ab.example", "", "/", std::nullopt},
        {"http:///", "http", "", "", "/", std::nullopt},
        {"vantorelorvane://connect?token=T", "vantorelorvane", "connect", "", "", "token=T"},
        {"mailto:someone@example.com", "mailto", std::nullopt, "", "someone@example.com", std::nullopt},
        {"ftp://H:21/?token=T", "ftp", "h", "", "/", "token=T"},
    };
    for (const auto& c : cases) {
        const auto parsed = http::parse_url(c.url);
        ASSERT_TRUE(parsed.has_value()) << c.url;
        EXPECT_EQ(parsed->scheme, c.scheme) << c.url;
        EXPECT_EQ(parsed->host, c.host) << c.url;
        EXPECT_EQ(parsed->port, c.port) << c.url;
        EXPECT_EQ(parsed->path, c.path) << c.url;
        EXPECT_EQ(parsed->query, c.query) << c.url;
        EXPECT_EQ(parsed->fragment, c.fragment) << c.url;
        EXPECT_EQ(parsed->has_user_info, c.user_info) << c.url;
    }
}

TEST(ParseUrlTest, RefusesWhatIsNoAbsoluteUrl) {
    for (const char* url : {"", "plain words", "/app?token=T", "1http://h", "http:h/app", "http://h:65536/",
                            "http://h:8x/", "http://h h/", "http://h%20h/", "http://hé.example/", "http://[::1/",
                            "http://[zz]/", "http://h^/"}) {
        EXPECT_FALSE(http::parse_url(url).has_value()) << url;
    }
}

TEST(FormDecodePairsTest, PairsInOrderDecoded) {
    const http::QueryPairs expected = {
        {"a", "1 2"}, {"b", ""}, {"c", "x=y"}, {"d e", "%zz%4"}, {"a", "/&"},
    };
    EXPECT_EQ(http::form_decode_pairs("a=1+2&&b&c=x=y&d%20e=%zz%4&a=%2F%26&"), expected);
    EXPECT_TRUE(http::form_decode_pairs("").empty());
}

}  // namespace
}  // namespace tolv
