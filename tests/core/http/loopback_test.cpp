#include "core/http/loopback.h"

#include <gtest/gtest.h>

#include "core/http/url_parts.h"

namespace tolv {
namespace {

TEST(LoopbackTest, ParsesTheHostInsteadOfComparingText) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://localhost:14242", true},
        {"http://LOCALHOST", true},
        {"http://LocalHost.:1/x", true},
        {"http://localhost..", true},
        {"http://app.localhost:8080", true},
        {"http://127.0.0.1:14242", true},
        {"http://127.8.9.10", true},
        {"https://127.255.255.255/remote-api", true},
        {"http://[::1]:14242", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http:\\\\127.0.0.1\\x", true},
        {"http://[::ffff:127.0.0.1]", false},
        {"http://localhost.example", false},
        {"http://localhostx", false},
        {"http://127.0.0.1.example.com", false},
        {"http://user@127.0.0.1", true},
        {"http://u:p@localhost:14242/x", true},
        {"http://u:p@[::1]:9", true},
        {"http://127.0.0.1@evil.example", false},
        {"http://u@evil.example@127.0.0.1", false},
        {"http://127.0.0.1\\@evil.example", false},
        {"http://localhost:14242\\@127.0.0.2.example/x", false},
        {"http://128.0.0.1", false},
        {"http://10.0.0.1", false},
        {"http://0127.0.0.1", false},
        {"http://127.1", false},
        {"http://[::2]", false},
        {"127.0.0.1:14242", false},
        {"localhost", false},
        {"not a url", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& [url, loopback] : cases) {
        EXPECT_EQ(is_loopback_url(url), loopback) << url;
    }
}

// Whichever way a client reads the authority, the password in it is not shown.
TEST(UrlMaskTest, UserInfoBecomesStars) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:PW@host:8080/x?y=z@w", "http://***@host:8080/x?y=z@w"},
        {"https://PW@127.0.0.1", "https://***@127.0.0.1"},
        {"HTTP://a:b@c@host", "HTTP://***@host"},
        {"http://127.0.0.1\\@evil.example/x", "http://***@evil.example/x"},
        {"http:\\\\user:PW@host", "http:\\\\***@host"},
        {"http:user:PW@host", "http:***@host"},
        {"  http://u:PW@host", "  http://***@host"},
        {"ftp2://u:PW@host/", "ftp2://***@host/"},
        {"user:PW@host:1/x", "***@host:1/x"},
        {"u:PW@host", "***@host"},
        {"http://host/path@not-user-info", "http://host/path@not-user-info"},
        {"http://host#frag@x", "http://host#frag@x"},
        {"http://host:8080/p@x", "http://host:8080/p@x"},
        {"http://[::1]:8080#f@x", "http://[::1]:8080#f@x"},
        {"http://user:p#w@127.0.0.1:9", "http://***@127.0.0.1:9"},
        {"http://user:p/w@host/x", "http://***@host/x"},
        {"http://user:p?w@host", "http://***@host"},
        {"http://[::1]:p#w@host", "http://***@host"},
        {"http://127.0.0.1:14242", "http://127.0.0.1:14242"},
        {"", ""},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(http::mask_url_user_info(url), masked) << url;
    }
}

}  // namespace
}  // namespace tolv
