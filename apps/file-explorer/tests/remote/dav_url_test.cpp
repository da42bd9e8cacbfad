// URL parsing, reference resolution, origins and the href rules of the WebDAV client.
#include "remote/dav_url.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::remote::dav;

namespace {

// Account root used by the href rules; the trailing slash marks it as a folder.
Url base() {
    return *parse_url("https://dav.example.org/remote/files/");
}

} // namespace

TEST(DavUrl, ParsesAbsoluteUrlsIntoCheckedParts) {
    struct Case {
        const char* text;
        const char* expected; // the rebuilt text; nullptr: refused
    };
    // Canonical text lowercases scheme and host, adds a root slash, keeps an explicit port even
    // 443, removes dot segments, percent-encodes spaces, non-ASCII bytes and backslashes, and
    // drops an empty userinfo. Refused: empty, zero or out-of-range ports, an escape in the host,
    // an empty host, control characters, relative text and empty input.
    const Case cases[] = {
        {"https://Dav.Example.ORG/a/b/", "https://dav.example.org/a/b/"},
        {"HTTPS://host", "https://host/"},
        {"https://host:8443/x", "https://host:8443/x"},
        {"https://host:443/x", "https://host:443/x"},
        {"https://[::1]:8443/x", "https://[::1]:8443/x"},
        {"https://host/a/./b/../c", "https://host/a/c"},
        {"https://host/a/b/..", "https://host/a/"},
        {"https://host/caf\xC3\xA9 x", "https://host/caf%C3%A9%20x"},
        {"https://host/a\\b", "https://host/a%5Cb"},
        {"https://@host/x", "https://host/x"},
        {"https://user@host/x", "https://user@host/x"},
        {"https://host/x?q#f", "https://host/x?q#f"},
        {"https://host:/x", nullptr},
        {"https://host:0/x", nullptr},
        {"https://host:65536/x", nullptr},
        {"https://ho%41st/x", nullptr},
        {"https:///x", nullptr},
        {"https://host/a\nb", nullptr},
        {"https://host/a\x7F", nullptr},
        {"/relative/path", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.text);
        // Refusals use EXPECT so every bad case is reported; successes use ASSERT because url->
        // would otherwise read an empty result.
        if (c.expected == nullptr) {
            EXPECT_FALSE(url) << c.text;
        } else {
            ASSERT_TRUE(url) << c.text;
            EXPECT_EQ(url->text(), c.expected) << c.text;
        }
    }
}

// Covered forms: absolute path, a relative segment against the base folder, a scheme-relative
// reference taking the base scheme, and a query-only reference keeping the path. "../../../../x"
// goes four levels up from /remote/files/sub/, one more than there are, and stops at the root.
TEST(DavUrl, ResolvesReferencesAgainstTheBase) {
    const Url b = *parse_url("https://dav.example.org/remote/files/sub/");
    const std::pair<const char*, const char*> cases[] = {
        {"/remote/files/a.txt", "https://dav.example.org/remote/files/a.txt"},
        {"a.txt", "https://dav.example.org/remote/files/sub/a.txt"},
        {"../b/", "https://dav.example.org/remote/files/b/"},
        {"../../../../x", "https://dav.example.org/x"},
        {"//other.example/x", "https://other.example/x"},
        {"https://other.example:444/y", "https://other.example:444/y"},
        {"?q", "https://dav.example.org/remote/files/sub/?q"},
        {"a b.txt", "https://dav.example.org/remote/files/sub/a%20b.txt"},
    };
    for (const auto& [ref, expected] : cases) {
        auto url = resolve_reference(b, ref);
        ASSERT_TRUE(url) << ref;
        EXPECT_EQ(url->text(), expected) << ref;
    }
    // A control byte or an out-of-range port makes resolution fail instead of producing a URL.
    EXPECT_FALSE(resolve_reference(b, "a\x01.txt"));
    EXPECT_FALSE(resolve_reference(b, "https://host:99999/"));
}

// A missing port counts as the scheme's default (443 for https, 80 for http, 21 for ftp), and host
// case is ignored.
TEST(DavUrl, SameOriginComparesSchemeHostAndEffectivePort) {
    const auto a = *parse_url("https://h.example/x");
    EXPECT_TRUE(same_origin(a, *parse_url("https://h.example:443/y")));
    EXPECT_TRUE(same_origin(a, *parse_url("https://H.EXAMPLE/")));
    EXPECT_FALSE(same_origin(a, *parse_url("https://h.example:8443/x")));
    EXPECT_FALSE(same_origin(a, *parse_url("http://h.example/x")));
    EXPECT_FALSE(same_origin(a, *parse_url("https://g.example/x")));
    EXPECT_TRUE(same_origin(*parse_url("http://h/"), *parse_url("http://h:80/")));
    EXPECT_TRUE(same_origin(*parse_url("ftp://h/"), *parse_url("ftp://h:21/")));
}

// Every href here parses, so the cases test is_acceptable_href alone: same origin as the base, no
// userinfo, query or fragment, and no escape that is malformed or decodes to a slash, backslash,
// dot-dot or control byte; hex case in escapes does not matter.
TEST(DavUrl, HrefRules) {
    const Url b = base();
    struct Case {
        const char* href;
        bool acceptable;
    };
    const Case cases[] = {
        {"https://dav.example.org/remote/files/a.txt", true},
        {"https://dav.example.org:443/remote/files/a.txt", true},
        {"https://dav.example.org/remote/files/a%20b.txt", true},
        {"https://dav.example.org/remote/files/caf%c3%a9", true},
        {"https://dav.example.org/remote/files/a%2Fb", false},
        {"https://dav.example.org/remote/files/a%2fb", false},
        {"https://dav.example.org/remote/files/%2E%2E", false},
        {"https://dav.example.org/remote/files/a%5Cb", false},
        {"https://dav.example.org/remote/files/a%00b", false},
        {"https://dav.example.org/remote/files/a%1Fb", false},
        {"https://dav.example.org/remote/files/a%7Fb", false},
        {"https://dav.example.org/remote/files/a%zzb", false},
        {"https://dav.example.org/remote/files/a%4", false},
        {"https://dav.example.org/remote/files/a%", false},
        {"https://dav.example.org/remote/files/a\\b", false}, // becomes %5C
        {"https://other.example.org/remote/files/a", false},
        {"https://dav.example.org:8443/remote/files/a", false},
        {"https://u@dav.example.org/remote/files/a", false},
        {"https://u:p@dav.example.org/remote/files/a", false},
        {"https://dav.example.org/remote/files/a?x=1", false},
        {"https://dav.example.org/remote/files/a#top", false},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.href);
        ASSERT_TRUE(url) << c.href;
        EXPECT_EQ(is_acceptable_href(*url, b), c.acceptable) << c.href;
    }
}

TEST(DavUrl, SegmentsEncodeAndDecode) {
    // Letters and ~ . _ - stay as they are; everything else, including / and %, becomes an
    // uppercase escape per byte.
    EXPECT_EQ(encode_path_segment("a b/c%d~e.f_g-h"), "a%20b%2Fc%25d~e.f_g-h");
    EXPECT_EQ(encode_path_segment("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(percent_decode("a%20b%2f"), "a b/");
    EXPECT_EQ(percent_decode("plain"), "plain");
    // A truncated or non-hex escape makes percent_decode return nothing rather than partial text.
    EXPECT_FALSE(percent_decode("a%2"));
    EXPECT_FALSE(percent_decode("a%g0"));
}

// The limit is inclusive; empty text, C0 controls, DEL and bytes that are not UTF-8 are refused.
TEST(DavUrl, LimitedText) {
    EXPECT_TRUE(is_limited_text("report.pdf", 255));
    EXPECT_TRUE(is_limited_text(std::string(255, 'a'), 255));
    EXPECT_FALSE(is_limited_text(std::string(256, 'a'), 255));
    // Characters, not bytes: 255 two-byte letters fit.
    std::string wide;
    for (int i = 0; i < 255; ++i)
        wide += "\xC3\xA9";
    EXPECT_TRUE(is_limited_text(wide, 255));
    EXPECT_FALSE(is_limited_text("", 255));
    EXPECT_FALSE(is_limited_text("a\tb", 255));
    EXPECT_FALSE(is_limited_text("a\x7F", 255));
    EXPECT_FALSE(is_limited_text("a\xC2\x85", 255)); // U+0085, a C1 control
    EXPECT_FALSE(is_limited_text("a\xFF", 255));
}
