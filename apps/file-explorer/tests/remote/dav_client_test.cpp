// The WebDAV client: building it from an account, its URLs, and its exchanges with an
// in-process HTTPS peer that misbehaves the ways a real server should not.
#include "remote/dav_client.hpp"

#include "dav_test_support.hpp"
#include "hostile_peer.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace file_explorer;
using file_explorer::jobs::DavError;
using file_explorer::remote::DavClient;
using file_explorer::remote::DavReport;
using file_explorer::remote::kDownloadBodyCap;
using file_explorer::remote::kListingBodyCap;
using file_explorer::remote::kPropfindBody;
using Code = DavError::Code;
using dav_test::Env;
using dav_test::one_account;

namespace {

// EVP_EncodeBlock writes 4 characters for each started group of 3 bytes, plus a terminating NUL.
// For "alice:s3cret" (12 bytes) the buffer holds 17 characters and n is 16; the resize drops the
// NUL.
std::string base64(std::string_view text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// A client of account "acct" on the peer, base folder /dav/.
struct PeerClient {
    // peer is declared before env, so it is already listening and can give its origin and CA file
    // when env is initialised.
    hostile::Peer peer;
    Env env;
    // Left empty when for_account fails; the EXPECT in the constructor has then already recorded
    // the failure.
    std::optional<DavClient> client;

    explicit PeerClient(hostile::Responder responder)
        : peer(std::move(responder)),
          env(one_account(peer.origin() + "/dav/"), "s3cret", peer.ca_file()) {
        auto made = DavClient::for_account("acct", env.env);
        EXPECT_TRUE(made);
        if (made)
            client.emplace(std::move(*made));
    }
    std::string href(std::string_view path) const { return peer.origin() + std::string(path); }
};

// When the call unexpectedly succeeds, this records a failure and returns Failed, so the caller's
// comparison also fails unless Failed was expected.
Code error_of(const auto& result) {
    EXPECT_FALSE(result.has_value());
    return result.has_value() ? Code::Failed : result.error().code;
}

} // namespace

// ---- Building a client from an account ----------------------------------------------------

TEST(DavClientAccount, ChecksTheAccountInOrder) {
    struct Case {
        std::string accounts;
        std::optional<std::string> password;
        std::optional<Code> error; // none: a client is built
    };
    const std::string ok = "https://dav.example.org/dav";
    // The rows first cover an unknown kind and a missing account (both Unavailable). Next come
    // non-https schemes, user info, query, fragment, an encoded slash and a non-URL
    // (NeedsAttention). Then come a disabled file use (Unavailable) and a missing or empty
    // password (SignIn).
    const Case cases[] = {
        {one_account(ok), "pw", std::nullopt},
        {one_account(ok, "gopher"), "pw", Code::Unavailable},
        {R"({"accounts": []})", "pw", Code::Unavailable},
        {one_account("http://dav.example.org/"), "pw", Code::NeedsAttention},
        {one_account("https://bob@dav.example.org/"), "pw", Code::NeedsAttention},
        {one_account("https://bob:pw@dav.example.org/"), "pw", Code::NeedsAttention},
        {one_account("https://dav.example.org/?q=1"), "pw", Code::NeedsAttention},
        {one_account("https://dav.example.org/#top"), "pw", Code::NeedsAttention},
        {one_account("https://dav.example.org/a%2Fb/"), "pw", Code::NeedsAttention},
        {one_account("not a url"), "pw", Code::NeedsAttention},
        {one_account(ok, "nextcloud", true, R"("use_files": false)"), "pw", Code::Unavailable},
        {one_account(ok, "nextcloud", true, R"("use_files": true)"), "pw", std::nullopt},
        {one_account(ok, "nextcloud"), "pw", std::nullopt},
        // The URL is checked before the enabled flag, and the flag before the vault.
        {one_account("http://x/", "webdav", false), std::nullopt, Code::NeedsAttention},
        {one_account(ok, "webdav", false), std::nullopt, Code::Unavailable},
        {one_account(ok), std::nullopt, Code::SignIn},
        {one_account(ok), "", Code::SignIn},
    };
    for (const auto& c : cases) {
        Env env(c.accounts, c.password);
        auto client = DavClient::for_account("acct", env.env);
        if (c.error) {
            ASSERT_FALSE(client) << c.accounts;
            EXPECT_EQ(client.error().code, *c.error) << c.accounts;
        } else {
            EXPECT_TRUE(client) << c.accounts;
        }
    }
    // Truncated accounts JSON is treated like a missing account: Unavailable, not NeedsAttention.
    Env broken("{\"accounts\": ");
    EXPECT_EQ(DavClient::for_account("acct", broken.env).error().code, Code::Unavailable);
    Env vault_error(one_account(ok));
    // A vault that cannot be reached is reported as SignIn, the same as a missing password.
    vault_error.env.credential =
        [](std::string_view) -> std::expected<std::optional<accounts::Secret>, std::string> {
        return std::unexpected(std::string("no bus"));
    };
    EXPECT_EQ(DavClient::for_account("acct", vault_error.env).error().code, Code::SignIn);
}

TEST(DavClientAccount, BaseUrlsAndOrigins) {
    struct Case {
        std::string accounts;
        const char* base;
        const char* origin;
    };
    // The host is lower-cased and a trailing "/" is added to the path. For the "nextcloud" kind,
    // remote.php/dav/files/<user>/ is appended with the user name encoded as one segment, so "a
    // b/c" becomes "a%20b%2Fc". The origin keeps only scheme, host and a non-default port.
    const Case cases[] = {
        {one_account("https://Dav.Example.org"), "https://dav.example.org/",
         "https://dav.example.org"},
        {one_account("https://dav.example.org:8443/files"), "https://dav.example.org:8443/files/",
         "https://dav.example.org:8443"},
        {one_account("https://cloud.example.org/nc/", "nextcloud"),
         "https://cloud.example.org/nc/remote.php/dav/files/alice/", "https://cloud.example.org"},
        {R"({"accounts": [{"id": "acct", "kind": "nextcloud", "settings": {
            "server_url": "https://c.example", "username": "a b/c"}}]})",
         "https://c.example/remote.php/dav/files/a%20b%2Fc/", "https://c.example"},
    };
    for (const auto& c : cases) {
        Env env(c.accounts);
        auto client = DavClient::for_account("acct", env.env);
        ASSERT_TRUE(client) << c.accounts;
        EXPECT_EQ(client->base_url().text(), c.base);
        EXPECT_EQ(client->origin().origin_text(), c.origin);
    }
}

TEST(DavClientAccount, NextcloudUserNamesAreOneTo256Bytes) {
    auto with_user = [](std::string_view user) {
        return R"({"accounts": [{"id": "acct", "kind": "nextcloud", "settings": {
            "server_url": "https://c.example", "username": ")" +
               std::string(user) + "\"}}]}";
    };
    // 256 bytes is the largest accepted user name; 257 bytes, an empty name and a missing name all
    // need attention.
    Env ok(with_user(std::string(256, 'u')));
    EXPECT_TRUE(DavClient::for_account("acct", ok.env));
    for (const std::string& user : {std::string(257, 'u'), std::string()}) {
        Env env(with_user(user));
        EXPECT_EQ(DavClient::for_account("acct", env.env).error().code, Code::NeedsAttention);
    }
    Env missing(R"({"accounts": [{"id": "acct", "kind": "nextcloud",
        "settings": {"server_url": "https://c.example"}}]})");
    EXPECT_EQ(DavClient::for_account("acct", missing.env).error().code, Code::NeedsAttention);
}

TEST(DavClientUrls, RelativePathsAndHrefs) {
    Env env(one_account("https://dav.example.org/dav/"));
    auto client = DavClient::for_account("acct", env.env);
    ASSERT_TRUE(client);
    // Each segment is percent-encoded while "/" between segments is kept, so "?" and "#" become
    // %3F and %23 instead of starting a query or fragment.
    const std::pair<const char*, const char*> paths[] = {
        {"", "https://dav.example.org/dav/"},
        {"New Folder", "https://dav.example.org/dav/New%20Folder"},
        {"a/b c/d", "https://dav.example.org/dav/a/b%20c/d"},
        {"caf\xC3\xA9?#", "https://dav.example.org/dav/caf%C3%A9%3F%23"},
    };
    for (const auto& [path, url] : paths) {
        auto made = client->url_for_path(path);
        ASSERT_TRUE(made) << path;
        EXPECT_EQ(made->text(), url);
    }
    // Refused: a leading slash, empty segments (including a trailing "/"), dot segments, a
    // backslash and a control character.
    for (const char* bad : {"/abs", "a//b", "a/", "./a", "a/..", "..", "a\\b", "a\nb"}) {
        EXPECT_EQ(error_of(client->url_for_path(bad)), Code::NeedsAttention) << bad;
    }
    EXPECT_TRUE(client->url_for_href("https://dav.example.org/dav/a.txt"));
    // An explicit :443 is the same origin as the default https port.
    EXPECT_TRUE(client->url_for_href("https://dav.example.org:443/dav/sub/"));
    // An href must be absolute, https, on the account's origin and inside the base folder. "/dav"
    // without its slash is outside "/dav/". An encoded slash and a query are refused as well.
    for (const char* bad :
         {"/dav/a.txt", "https://dav.example.org/other/a.txt", "https://dav.example.org/dav",
          "https://evil.example/dav/a", "https://dav.example.org/dav/a%2F..%2Fb",
          "https://dav.example.org/dav/a?x", "http://dav.example.org/dav/a"}) {
        EXPECT_EQ(error_of(client->url_for_href(bad)), Code::NeedsAttention) << bad;
    }
}

// ---- Exchanges with the hostile peer ------------------------------------------------------

TEST(DavClientPeer, ListingSendsTheExactRequestWithCredentials) {
    // The listed folder's own response is dropped, leaving the one file.
    PeerClient pc([](const hostile::Request&) {
        return hostile::multistatus(hostile::dav_response("/dav/", true) +
                                    hostile::dav_response("/dav/a.txt"));
    });
    auto entries = pc.client->list("");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].href, pc.href("/dav/a.txt"));
    const auto requests = pc.peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& req = requests[0];
    EXPECT_EQ(req.method, "PROPFIND");
    EXPECT_EQ(req.target, "/dav/");
    EXPECT_EQ(req.header("Depth"), "1");
    EXPECT_EQ(req.header("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(req.header("User-Agent"), "Morv-Files/0.2");
    // The credentials are sent as Basic authentication on the first request, without waiting for a
    // challenge.
    EXPECT_EQ(req.header("Authorization"), "Basic " + base64("alice:s3cret"));
    // The body length is checked on its own as well, so a change to kPropfindBody shows up as a
    // size change too.
    EXPECT_EQ(req.body.size(), 181u);
    EXPECT_EQ(req.body, kPropfindBody);
    // taken returns the reports gathered since the last call: one success for one listing.
    EXPECT_EQ(pc.env.reports->taken(), std::vector<DavReport>{DavReport::Succeeded});
}

TEST(DavClientPeer, RedirectsAreNeverFollowed) {
    // 399 is included to show that any 3xx status is treated as a redirect, not only the known
    // codes.
    for (int status : {301, 302, 303, 307, 308, 399}) {
        // The responder reads pc by reference; it only runs once a request arrives, after pc is
        // fully built.
        PeerClient pc([&pc, status](const hostile::Request&) {
            return hostile::response(status, "",
                                     "Location: " + pc.peer.origin() + "/dav/elsewhere/\r\n");
        });
        EXPECT_EQ(error_of(pc.client->list("")), Code::Redirected) << status;
        EXPECT_EQ(error_of(pc.client->download(pc.href("/dav/a"))), Code::Redirected);
        EXPECT_EQ(error_of(pc.client->create_folder("x")), Code::Redirected);
        EXPECT_EQ(error_of(pc.client->rename(pc.href("/dav/a"), "b", std::nullopt)),
                  Code::Redirected);
        EXPECT_EQ(error_of(pc.client->delete_entry(pc.href("/dav/a"), std::nullopt)),
                  Code::Redirected);
        // One request per operation: nothing was sent to the Location.
        EXPECT_EQ(pc.peer.request_count(), 5u) << status;
    }
}

// body_of pads with spaces so the whole document is exactly the given size, for example
// kListingBodyCap bytes for at_cap.
TEST(DavClientPeer, ListingBodyCapIsExactAndOurAbortIsTooLarge) {
    // A valid document of exactly the cap, padded with white space before the end tag.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<D:multistatus xmlns:D=\"DAV:\">" +
                             hostile::dav_response("/dav/x");
    const std::string tail = "</D:multistatus>";
    auto body_of = [&](size_t size) {
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    auto chunked = [](const std::string& body) {
        // No declared length: the cap is enforced while reading.
        char size[32];
        // The chunk size line is the body length in hex, as chunked encoding requires; the body
        // goes out as one chunk followed by the zero-length end chunk.
        std::snprintf(size, sizeof size, "%zx", body.size());
        return "HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\nConnection: close"
               "\r\n\r\n" +
               std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
    };
    // Both paths are covered: a declared Content-Length and chunked transfer with no declared
    // length.
    for (bool declared : {true, false}) {
        const std::string at_cap = body_of(kListingBodyCap);
        const std::string over_cap = body_of(kListingBodyCap + 1);
        PeerClient fits([&](const hostile::Request&) {
            return declared ? hostile::response(207, at_cap) : chunked(at_cap);
        });
        auto entries = fits.client->list("");
        ASSERT_TRUE(entries) << declared;
        EXPECT_EQ(entries->size(), 1u);

        PeerClient over([&](const hostile::Request&) {
            return declared ? hostile::response(207, over_cap) : chunked(over_cap);
        });
        EXPECT_EQ(error_of(over.client->list("")), Code::TooLarge) << declared;
        // Our own abort is not a network fault: nothing reported offline.
        EXPECT_TRUE(over.env.reports->taken().empty());
    }
}

TEST(DavClientPeer, DeclaredLengthsOverTheCapsAreRefusedUnread) {
    // Only a few bytes follow a Content-Length one over the cap. A client that read on would hit
    // the closed connection and fail Offline, so TooLarge shows the header alone was refused.
    PeerClient pc([](const hostile::Request& req) {
        const size_t cap = req.method == "GET" ? kDownloadBodyCap : kListingBodyCap;
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cap + 1) +
               "\r\nConnection: close\r\n\r\nsome bytes";
    });
    EXPECT_EQ(error_of(pc.client->list("")), Code::TooLarge);
    EXPECT_EQ(error_of(pc.client->download(pc.href("/dav/big.iso"))), Code::TooLarge);
}

TEST(DavClientPeer, ListingsFromAHostileServer) {
    PeerClient pc([&pc](const hostile::Request&) {
        std::string responses = hostile::dav_response("/dav/", true);
        // Hrefs whose decoded names hold a slash, a dot-dot, a backslash or a NUL are dropped, as
        // are hrefs on another host or another port.
        for (const char* href : {"/dav/a%2Fb", "/dav/%2E%2E/x", "/dav/a%5Cb", "/dav/a%00b"}) {
            responses += hostile::dav_response(href);
        }
        responses += hostile::dav_response("https://other.example/dav/foreign");
        responses += hostile::dav_response("https://127.0.0.1:1/dav/other-port");
        responses += hostile::dav_response(pc.peer.origin() + "/dav/with%20space");
        // With the kept space entry, 600 more responses exceed the limit; the listing stops at 512
        // entries, so the last kept is n510.
        for (int i = 0; i < 600; ++i) {
            responses += hostile::dav_response("/dav/n" + std::to_string(i));
        }
        return hostile::multistatus(responses);
    });
    auto entries = pc.client->list("");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 512u);
    EXPECT_EQ((*entries)[0].name, "with space");
    EXPECT_EQ((*entries)[1].name, "n0");
    EXPECT_EQ((*entries)[511].name, "n510");
}

TEST(DavClientPeer, StatusesMapToErrorsAndReports) {
    struct Case {
        int status;
        Code list_error;
        Code mutation_error;
        std::vector<DavReport> reports; // of one list and one create_folder
    };
    // 401 and 403 both ask to sign in and report NeedsAuthentication. 412 is Failed for a listing
    // but Changed for a mutation, with no report. 404 and 500 are Failed and leave a single Failed
    // report for the two calls.
    const Case cases[] = {
        {401,
         Code::SignIn,
         Code::SignIn,
         {DavReport::NeedsAuthentication, DavReport::NeedsAuthentication}},
        {403,
         Code::SignIn,
         Code::SignIn,
         {DavReport::NeedsAuthentication, DavReport::NeedsAuthentication}},
        {412, Code::Failed, Code::Changed, {}},
        {404, Code::Failed, Code::Failed, {DavReport::Failed}},
        {500, Code::Failed, Code::Failed, {DavReport::Failed}},
    };
    for (const auto& c : cases) {
        PeerClient pc([&c](const hostile::Request&) {
            return hostile::response(c.status, "<error>secret server text</error>");
        });
        EXPECT_EQ(error_of(pc.client->list("")), c.list_error) << c.status;
        EXPECT_EQ(error_of(pc.client->create_folder("x")), c.mutation_error) << c.status;
        EXPECT_EQ(pc.env.reports->taken(), c.reports) << c.status;
    }
}

TEST(DavClientPeer, MutationsSendTheirHeaders) {
    PeerClient pc([](const hostile::Request& req) {
        // Only a MOVE that carries If-Match is refused, so the etag-guarded rename is the one call
        // expected to fail.
        return hostile::response(req.method == "MOVE" && req.header("If-Match") ? 412 : 201);
    });
    ASSERT_TRUE(pc.client->create_folder("New Folder"));
    ASSERT_TRUE(pc.client->rename(pc.href("/dav/a%20b.txt"), "c d.txt", std::nullopt));
    // A folder's href ends in "/": the destination stays in the folder's parent.
    ASSERT_TRUE(pc.client->rename(pc.href("/dav/sub/inner/"), "renamed", std::nullopt));
    EXPECT_EQ(error_of(pc.client->rename(pc.href("/dav/x"), "y", "\"etag-1\"")), Code::Changed);
    ASSERT_TRUE(pc.client->delete_entry(pc.href("/dav/old.txt"), "\"etag-2\""));
    const auto r = pc.peer.requests();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].method, "MKCOL");
    EXPECT_EQ(r[0].target, "/dav/New%20Folder");
    EXPECT_EQ(r[1].method, "MOVE");
    EXPECT_EQ(r[1].target, "/dav/a%20b.txt");
    // Destination is an absolute URL in the same folder with the new name encoded, and Overwrite F
    // makes the server refuse an existing target.
    EXPECT_EQ(r[1].header("Destination"), pc.href("/dav/c%20d.txt"));
    EXPECT_EQ(r[1].header("Overwrite"), "F");
    EXPECT_EQ(r[1].header("If-Match"), std::nullopt);
    EXPECT_EQ(r[2].target, "/dav/sub/inner/");
    // The trailing "/" of a folder href is kept on the destination.
    EXPECT_EQ(r[2].header("Destination"), pc.href("/dav/sub/renamed/"));
    EXPECT_EQ(r[3].header("If-Match"), "\"etag-1\"");
    EXPECT_EQ(r[4].method, "DELETE");
    EXPECT_EQ(r[4].header("If-Match"), "\"etag-2\"");
}

TEST(DavClientPeer, BadNamesAndHrefsSendNothing) {
    PeerClient pc([](const hostile::Request&) { return hostile::response(201); });
    const std::string href = pc.href("/dav/a.txt");
    // Names are refused when they are empty, are a dot segment, or contain a path separator or a
    // control character.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "tab\tname"}) {
        EXPECT_EQ(error_of(pc.client->rename(href, name, std::nullopt)), Code::NeedsAttention)
            << name;
    }
    // An etag holding CR LF would add a line to the request headers, so it is refused before
    // sending.
    EXPECT_EQ(error_of(pc.client->rename(href, "ok", "bad\r\nX-Injected: 1")),
              Code::NeedsAttention);
    // The base folder itself has no parent inside the account and is never deleted.
    EXPECT_EQ(error_of(pc.client->rename(pc.href("/dav/"), "x", std::nullopt)),
              Code::NeedsAttention);
    EXPECT_EQ(error_of(pc.client->delete_entry(pc.href("/dav/"), std::nullopt)),
              Code::NeedsAttention);
    EXPECT_EQ(error_of(pc.client->delete_entry("https://evil.example/dav/a", std::nullopt)),
              Code::NeedsAttention);
    EXPECT_EQ(error_of(pc.client->create_folder("../escape")), Code::NeedsAttention);
    // All the refusals above were decided locally; not one request reached the peer.
    EXPECT_EQ(pc.peer.request_count(), 0u);
}

TEST(DavClientPeer, LostConnectionsAreOffline) {
    // Closed before any answer: a transport failure, reported offline.
    PeerClient silent([](const hostile::Request&) { return std::string(); });
    EXPECT_EQ(error_of(silent.client->list("")), Code::Offline);
    EXPECT_EQ(silent.env.reports->taken(), std::vector<DavReport>{DavReport::Offline});
    // Closed in the middle of the body: a read error, not reported.
    PeerClient cut([](const hostile::Request&) {
        // Content-Length promises 1000 bytes but far fewer arrive before the close, so the body
        // read fails after a status line was already received.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part");
    });
    EXPECT_EQ(error_of(cut.client->download(cut.href("/dav/file"))), Code::Offline);
    EXPECT_TRUE(cut.env.reports->taken().empty());
}

TEST(DavClientPeer, AnUntrustedCertificateIsRefused) {
    hostile::Peer peer([](const hostile::Request&) { return hostile::response(207, "<x/>"); });
    // No CA file is given, so the peer's own certificate is not trusted.
    Env env(one_account(peer.origin() + "/dav/")); // the system's trust anchors only
    auto client = DavClient::for_account("acct", env.env);
    ASSERT_TRUE(client);
    EXPECT_EQ(error_of(client->list("")), Code::Offline);
    // The refusal happens during the handshake, before the request carrying the Authorization
    // header is written.
    EXPECT_EQ(peer.request_count(), 0u); // no request, so no credentials, went out
}

TEST(DavClientPeer, ListingsThatAreNotXmlAreInvalid) {
    // None of these bodies can be read as a complete listing; each gives InvalidResponse and no
    // report, since the server was reached.
    for (std::string body : {std::string("plain text"), std::string("<a>\xC3\x28</a>"),
                             std::string("<D:multistatus xmlns:D=\"DAV:\">")}) {
        PeerClient pc([&body](const hostile::Request&) { return hostile::response(207, body); });
        EXPECT_EQ(error_of(pc.client->list("")), Code::InvalidResponse);
        EXPECT_TRUE(pc.env.reports->taken().empty());
    }
}
