// Reading PROPFIND replies: names, skipped hrefs, the entry limit and refused documents.
#include "remote/dav_multistatus.hpp"

#include "hostile_peer.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::jobs::DavError;
using file_explorer::jobs::RemoteEntry;
using namespace file_explorer::remote::dav;

namespace {

// Base URL shared by every test here; the dereference assumes the literal parses, and `parse` also
// uses it as the default listed folder, so that folder's own response is dropped.
const Url kBase = *parse_url("https://dav.example.org/dav/");

// Wraps bare response elements in the XML declaration and a multistatus root bound to the DAV:
// namespace, so each test spells out only the responses it cares about.
std::string document(std::string_view responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" +
           std::string(responses) + "</D:multistatus>";
}

// kBase is always the account base; `listed` is the folder whose own entry is left out, and only
// the subfolder test changes it.
std::expected<std::vector<RemoteEntry>, DavError> parse(std::string_view responses,
                                                        const Url& listed = kBase) {
    return parse_multistatus(document(responses), kBase, listed);
}

// Reduces entries to their names in order, so a whole listing is checked with one vector
// comparison.
std::vector<std::string> names(const std::vector<RemoteEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

} // namespace

TEST(DavMultistatus, ReadsAnApacheStyleListing) {
    // Apache sends no display name; the listed folder comes first and is left out.
    const std::string responses =
        hostile::dav_response("/dav/", true) + hostile::dav_response("/dav/Photos/", true) +
        "<D:response><D:href>/dav/notes%202024.txt</D:href><D:propstat><D:prop>"
        "<D:getcontentlength>1234</D:getcontentlength>"
        "<D:getcontenttype>text/plain</D:getcontenttype>"
        "<D:getetag>\"abc-123\"</D:getetag><D:resourcetype/></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "<D:propstat><D:prop><D:displayname/></D:prop>"
        "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>";
    auto entries = parse(responses);
    ASSERT_TRUE(entries);
    // Three responses give two entries, because /dav/ matches the listed folder.
    ASSERT_EQ(entries->size(), 2u);
    const RemoteEntry& folder = (*entries)[0];
    EXPECT_EQ(folder.name, "Photos");
    EXPECT_TRUE(folder.is_collection);
    EXPECT_EQ(folder.href, "https://dav.example.org/dav/Photos/");
    const RemoteEntry& file = (*entries)[1];
    // With no display name, the name is the percent-decoded last segment, so %20 becomes a space;
    // the 404 propstat for displayname adds nothing.
    EXPECT_EQ(file.name, "notes 2024.txt");
    EXPECT_FALSE(file.is_collection);
    EXPECT_EQ(file.size, 1234u);
    EXPECT_EQ(file.content_type, "text/plain");
    // The etag keeps its surrounding quotes as sent.
    EXPECT_EQ(file.etag, "\"abc-123\"");
    // Unlike the name, the stored href stays percent-encoded.
    EXPECT_EQ(file.href, "https://dav.example.org/dav/notes%202024.txt");
}

// Each case is parsed alone and must give exactly one entry: display names are trimmed, trailing
// slashes (even doubled) are ignored, and an explicit port 443 still counts as the account's
// origin.
TEST(DavMultistatus, NamesComeFromTheDisplayNameElseTheLastPathSegment) {
    const std::pair<std::string, std::string> cases[] = {
        {hostile::dav_response("/dav/a.txt", false, "Shown Name"), "Shown Name"},
        {hostile::dav_response("/dav/a.txt", false, "  padded  "), "padded"},
        {hostile::dav_response("/dav/folder/", true), "folder"},
        {hostile::dav_response("/dav/deep//", true), "deep"},
        {hostile::dav_response("/dav/caf%C3%A9.txt"), "caf\xC3\xA9.txt"},
        // An escape that does not decode to UTF-8 stays as written.
        {hostile::dav_response("/dav/raw%FF.bin"), "raw%FF.bin"},
        {hostile::dav_response("https://dav.example.org:443/dav/x"), "x"},
    };
    for (const auto& [response, name] : cases) {
        auto entries = parse(response);
        ASSERT_TRUE(entries) << response;
        ASSERT_EQ(entries->size(), 1u) << response;
        EXPECT_EQ((*entries)[0].name, name);
    }
}

// Each of these hrefs is dropped without failing the listing: an encoded slash, dot-dot, backslash
// or NUL, a query, another host or port, or a path not below /dav/.
TEST(DavMultistatus, HrefsOutsideTheAccountAreSkipped) {
    const char* skipped[] = {
        "/dav/a%2Fb",
        "/dav/%2E%2E",
        "/dav/a%5Cb",
        "/dav/a%00b",
        "/dav/a?x",
        "https://evil.example/dav/a",
        "https://dav.example.org:8443/dav/a",
        "/other/a",
        "/dav",
        "/",
        "/dav/../etc/passwd",
    };
    std::string responses;
    for (const char* href : skipped) {
        responses += hostile::dav_response(href);
    }
    // The one acceptable href at the end shows that the skipped ones did not stop parsing.
    responses += hostile::dav_response("/dav/kept%20one");
    auto entries = parse(responses);
    ASSERT_TRUE(entries);
    EXPECT_EQ(names(*entries), std::vector<std::string>{"kept one"});
}

// The listed URL has no trailing slash while the server reports /dav/sub/; the two still match, so
// only the child is listed.
TEST(DavMultistatus, ASubfolderListingLeavesOutTheSubfolderItself) {
    const Url listed = *parse_url("https://dav.example.org/dav/sub");
    auto entries = parse(hostile::dav_response("/dav/sub/", true) +
                             hostile::dav_response("/dav/sub/inner.txt"),
                         listed);
    ASSERT_TRUE(entries);
    EXPECT_EQ(names(*entries), std::vector<std::string>{"inner.txt"});
}

// 600 acceptable hrefs with 60 foreign ones mixed in (every i divisible by 10). Foreign hrefs do
// not count toward the limit: the last kept name is f511, whereas counting all responses would
// stop at f464 (465 acceptable plus 47 foreign).
TEST(DavMultistatus, KeepsTheFirst512AcceptableEntriesInOrder) {
    std::string responses;
    for (int i = 0; i < 600; ++i) {
        if (i % 10 == 0) {
            responses += hostile::dav_response("https://elsewhere.example/x" + std::to_string(i));
        }
        responses += hostile::dav_response("/dav/f" + std::to_string(i));
    }
    auto entries = parse(responses);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), kListingEntryLimit);
    EXPECT_EQ(entries->front().name, "f0");
    EXPECT_EQ(entries->back().name, "f511");
}

// These properties sit directly inside D:response, not in a propstat, and are still read. A value
// that does not parse leaves only that property empty: a negative length, an empty type, an etag
// with a control byte, or 2^64, one past the largest 64-bit value. Spaces around a number are
// accepted.
TEST(DavMultistatus, PropertiesThatDoNotParseAreAbsent) {
    const std::string responses =
        "<D:response><D:href>/dav/x</D:href><D:getcontentlength>-5</D:getcontentlength>"
        "<D:getcontenttype></D:getcontenttype><D:getetag>a\x01"
        "b</D:getetag></D:response>"
        "<D:response><D:href>/dav/y</D:href>"
        "<D:getcontentlength>18446744073709551616</D:getcontentlength></D:response>"
        "<D:response><D:href>/dav/z</D:href><D:getcontentlength> 42 </D:getcontentlength>"
        "</D:response>";
    auto entries = parse(responses);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].size, std::nullopt);
    EXPECT_EQ((*entries)[0].content_type, std::nullopt);
    EXPECT_EQ((*entries)[0].etag, std::nullopt);
    EXPECT_EQ((*entries)[1].size, std::nullopt);
    EXPECT_EQ((*entries)[2].size, 42u);
}

// Unlike a skipped href, each of these faults rejects the whole document with InvalidResponse,
// even though it is the only response.
TEST(DavMultistatus, BrokenDocumentsFailTheWholeListing) {
    const std::string bad_responses[] = {
        "<D:response><D:propstat/></D:response>",                      // no href
        "<D:response><D:href>  </D:href></D:response>",                // empty href
        "<D:response><D:href>/dav/a\x01</D:href></D:response>",        // unresolvable
        hostile::dav_response("/dav/a", false, std::string(256, 'n')), // name too long
        hostile::dav_response("/dav/a", false, "tab\there"),           // control character
        hostile::dav_response("/dav/" + std::string(2100, 'h')),       // href over 2,048
    };
    for (const auto& responses : bad_responses) {
        auto entries = parse(responses);
        ASSERT_FALSE(entries) << responses.substr(0, 80);
        EXPECT_EQ(entries.error().code, DavError::Code::InvalidResponse);
    }
    // These bodies are passed raw, without the document() wrapper: an unclosed root, non-XML text,
    // an empty body and a byte that is not UTF-8 must all be refused.
    for (std::string_view body :
         {std::string_view("<D:multistatus xmlns:D=\"DAV:\">"), std::string_view("not xml at all"),
          std::string_view(""), std::string_view("<a>\xFF</a>")}) {
        auto entries = parse_multistatus(std::string(body), kBase, kBase);
        ASSERT_FALSE(entries) << body;
        EXPECT_EQ(entries.error().code, DavError::Code::InvalidResponse);
    }
}

TEST(DavMultistatus, NestedResponsesCostTimeInProportionToTheDocument) {
    // Thousands of responses nested inside each other, each pointing elsewhere: every
    // element is read once, so this finishes at once and lists nothing.
    std::string doc;
    // 20,000 levels deep, so a reader that rescanned every nested subtree would do on the order of
    // 200 million element visits.
    constexpr int kDepth = 20000;
    for (int i = 0; i < kDepth; ++i) {
        doc += "<D:response><D:href>https://elsewhere.example/" + std::to_string(i) + "</D:href>";
    }
    for (int i = 0; i < kDepth; ++i) {
        doc += "</D:response>";
    }
    auto entries = parse(doc);
    ASSERT_TRUE(entries);
    // No href lies inside the account, so the result is an empty success, not an error.
    EXPECT_TRUE(entries->empty());
}
