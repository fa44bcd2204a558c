#include "core/http/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
        {"http://0127.0.0.1", false},  // a leading 0 is octal: 87.0.0.1
        {"http://[::2]", false},
        {"127.0.0.1:14242", false},
        {"localhost", false},
        {"not a url", false},
        {"http://", false},
        {"", false},
        // The host as the transport reads it to connect: decoded, as the resolver reads numbers, the
        // zone of an IPv6 address aside. Trailing dots are taken off too (the transport then connects
        // such a name to loopback addresses alone).
        {"http://localhost.:9/x", true},
        {"http://x.localhost.", true},
        {"http://127.0.0.1.:9", true},
        {"http://127.0.0.1..", true},
        {"http://local%68ost:9", true},
        {"http://LOCAL%48OST%2E", true},
        {"http://%31%32%37.0.0.1:9", true},
        {"http://evil%2elocalhost", true},
        {"http://u:p@local%68ost", true},
        {"http://local%2568ost", false},  // decoded once, as the transport does
        {"http://evil%2eexample", false},
        {"http://localhost%00", false},
        {"http://[::1%25lo]:9", true},
        {"http://[::1%lo]", true},
        {"http://[::1%25eth0]/x", true},
        {"http://[::2%25lo]", false},
        {"http://[::ffff:127.0.0.1%25lo]", false},
        {"http://127.1", true},
        {"http://127.0.1", true},
        {"http://127.65537", true},
        {"http://0x7f.1", true},
        {"http://0X7F.0.0.1", true},
        {"http://0177.0.0.1", true},
        {"http://127.000.000.001", true},
        {"http://2130706433", true},
        {"http://0x7f000001", true},
        {"http://017700000001", true},
        {"http://2147483647", true},  // 127.255.255.255
        {"http://2147483648", false},
        {"http://4294967296", false},
        {"http://127.0.0.256", false},
        {"http://127.256.0.1", false},
        {"http://127.0.0.1.2", false},
        {"http://127.0x", false},
        {"http://08.0.0.1", false},
        {"http://0x7g.0.0.1", false},
        // A name outside ASCII is refused by the transport, which maps none to the name it would look up.
        {"http://\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54", false},
        {"http://%EF%BD%8Cocalhost", false},
        {"http://localhost\xff", false},
    };
    for (const auto& [url, loopback] : cases) {
        EXPECT_EQ(is_loopback_url(url), loopback) << url;
    }
}

// The transport reads a URL up to its first NUL: one holding a NUL names no host to judge (and the
// transport refuses it).
TEST(LoopbackTest, AUrlHoldingANulIsNotThisMachine) {
    for (const std::string_view url : {std::string_view("http://192.0.2.1\0@127.0.0.1:9", 29),
                                       std::string_view("http://127.0.0.1:9/\0", 20),
                                       std::string_view("http://localhost\0.example", 25)}) {
        EXPECT_FALSE(is_loopback_url(url)) << url.substr(0, url.find('\0'));
    }
}

// What the transport connects a host judged this machine to.
TEST(LoopbackTest, OnlyLoopbackSocketAddressesAreThisMachine) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"127.0.0.1", true}, {"127.255.0.9", true}, {"::1", true},          {"128.0.0.1", false},
        {"10.0.0.1", false}, {"0.0.0.0", false},    {"::ffff:127.0.0.1", false}, {"::", false},
        {"fe80::1", false},  {"::2", false},
    };
    for (const auto& [text, loopback] : cases) {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (text.find(':') == std::string::npos) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, text.c_str(), &v4.sin_addr), 1) << text;
            std::memcpy(&storage, &v4, sizeof v4);
            length = sizeof v4;
        } else {
            sockaddr_in6 v6{};
            v6.sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
            std::memcpy(&storage, &v6, sizeof v6);
            length = sizeof v6;
        }
        const auto* address = reinterpret_cast<const sockaddr*>(&storage);
        EXPECT_EQ(is_loopback_address(address, length), loopback) << text;
        EXPECT_FALSE(is_loopback_address(address, length - 1)) << text << ", cut short";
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
