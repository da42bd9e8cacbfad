// One exchange with a scripted share service on a temporary socket: framing limits, early
// ends, refusals, a service that never answers, a socket path that does not fit, and a service
// that runs as another user.
#include "i18n/i18n.hpp"
#include "nobody_service.hpp"
#include "sharing/scripted_peer.hpp"
#include "sharing/share_client.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::folder::SharePermission;
using file_explorer::jobs::ShareJobOutcome;
using morv_base::Uuid;
using namespace file_explorer::sharing;
using share_test::framed;
using share_test::reply_bytes;
using share_test::ScriptedPeer;

namespace {

// A fixed grant id used by every revoke request in this file; the Revoked replies hand the same id
// back.
const Uuid kGrant = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Every exchange here sends this one request, so each case can compare what the peer received with
// its exact encoding.
const ShareRequest kRevoke{ShareRequest::Revoke{kGrant}};

// Builds an expected failure text from a message id with its error argument filled in, so a case
// names only the id and the error detail.
std::string failure_text(std::string_view id, std::string error) {
    return i18n::message_with_args(id, {{"error", std::move(error)}});
}

// Used only in assertion messages: a failure shows its text, and any other outcome prints a
// marker, so a mismatch shows at once whether the client failed or succeeded.
std::string text_of(const ShareJobOutcome& outcome) {
    const auto* failure = std::get_if<ShareJobOutcome::Failure>(&outcome.value);
    return failure ? failure->text : "(not a failure)";
}

// For total 131,072 the URL is 131,068 bytes of 'a' and the encoded body is again 131,072 bytes,
// which the first test asserts before relying on it.
std::string link_reply_body(size_t total) {
    // Variant (1 byte), length varint (3 bytes for these sizes), then the URL.
    return *encode_message(ShareResponse{ShareResponse::Link{std::string(total - 4, 'a')}});
}

// Each instance owns a new temporary directory, so every case binds a fresh path; path is declared
// after dir because its initializer reads dir, and members are built in declaration order.
struct Socket {
    test_support::TempDir dir;
    std::string path = (dir / "share.sock").string();
};

} // namespace

// The cases pin the reply limit from both sides: a body of exactly 131,072 bytes decodes, a header
// announcing 131,073 is refused on the length alone (only its 4 header bytes are sent), and a zero
// length gets the same too-large message.
TEST(ShareClient, RepliesAndTheirFailures) {
    const std::string big = link_reply_body(131'072);
    ASSERT_EQ(big.size(), 131'072u);
    const std::string revoked =
        *encode_message(ShareResponse{ShareResponse::Revoked{kGrant, true}});
    struct Case {
        const char* name;
        std::string reply;
        ScriptedPeer::Then then;
        ShareJobOutcome expected;
    };
    // In the early-end cases the number in the text counts the expected bytes that never came: 2
    // of the 4 header bytes sent leaves 2, a close before any reply leaves all 4, and a body cut
    // by one leaves 1.
    const std::vector<Case> cases = {
        {"revoked", framed(revoked), ScriptedPeer::Then::Reply, {ShareJobOutcome::Revoked{true}}},
        {"inactive",
         reply_bytes({ShareResponse::Revoked{kGrant, false}}),
         ScriptedPeer::Then::Reply,
         {ShareJobOutcome::Revoked{false}}},
        {"granted, pending",
         reply_bytes({ShareResponse::Granted{{}, Key32{9}, 1, 5, Key32{}, false}}),
         ScriptedPeer::Then::Reply,
         {ShareJobOutcome::Granted{Key32{9}, false}}},
        {"a reply body of 131,072 bytes",
         framed(big),
         ScriptedPeer::Then::Reply,
         {ShareJobOutcome::Link{std::string(131'068, 'a')}}},
        {"length 0", framed(""), ScriptedPeer::Then::Reply,
         ShareJobOutcome::failure(i18n::message("files-share-response-too-large"))},
        {"length 131,073", framed(big + "x").substr(0, 4), ScriptedPeer::Then::Reply,
         ShareJobOutcome::failure(i18n::message("files-share-response-too-large"))},
        {"a body one byte short", framed(revoked).substr(0, 4 + revoked.size() - 1),
         ScriptedPeer::Then::Reply,
         ShareJobOutcome::failure(
             failure_text("files-share-response-truncated", "the connection ended 1 bytes early"))},
        {"half a length", framed(revoked).substr(0, 2), ScriptedPeer::Then::Reply,
         ShareJobOutcome::failure(
             failure_text("files-share-no-response", "the connection ended 2 bytes early"))},
        {"closed without a reply", "", ScriptedPeer::Then::Close,
         ShareJobOutcome::failure(
             failure_text("files-share-no-response", "the connection ended 4 bytes early"))},
        {"one trailing byte", framed(revoked + std::string(1, '\0')), ScriptedPeer::Then::Reply,
         ShareJobOutcome::failure(
             failure_text("files-share-response-invalid", "1 trailing bytes after value"))},
        {"refused with code 2",
         reply_bytes({ShareResponse::Refused{ShareRefusalCode::RecordNotFound}}),
         ScriptedPeer::Then::Reply,
         ShareJobOutcome::failure(
             i18n::message_with_args("files-share-refused", {{"code", "RecordNotFound"}}))},
    };
    // A new socket and peer per case, so no connection or leftover reply can reach the next case.
    for (const auto& c : cases) {
        Socket socket;
        // listen_on runs in the constructor before the serving thread starts, so the socket is
        // already listening when run_request connects.
        ScriptedPeer peer(socket.path, c.reply, c.then);
        const ShareJobOutcome outcome = run_request(socket.path, kRevoke);
        // stop() joins the serving thread, which makes request() safe to read below; for Close and
        // Reply it also waits until the peer has closed its end.
        peer.stop();
        EXPECT_EQ(outcome, c.expected) << c.name << ": " << text_of(outcome);
        // The request arrived whole, exactly as encoded.
        EXPECT_EQ(peer.request(), *encode_message(kRevoke)) << c.name;
    }
}

// The process id in the name keeps two test runs at once from binding the same abstract name,
// which no temporary directory separates.
TEST(ShareClient, AbstractSocketNames) {
    // The name after the NUL byte is the abstract socket; no file is involved.
    const std::string name = std::string(1, '\0') + "fe-share-test-" + std::to_string(::getpid());
    ScriptedPeer peer(name, reply_bytes({ShareResponse::Revoked{kGrant, true}}));
    EXPECT_EQ(run_request(name, kRevoke), (ShareJobOutcome{ShareJobOutcome::Revoked{true}}));
}

// The Hold script reads the request and then keeps the connection open in silence, so only the 150
// ms reply deadline can end the exchange; the expected text is the system's wording for ETIMEDOUT.
TEST(ShareClient, ASilentServiceFailsAtTheDeadline) {
    Socket socket;
    ScriptedPeer peer(socket.path, "", ScriptedPeer::Then::Hold);
    ExchangeDeadlines deadlines;
    deadlines.reply = std::chrono::milliseconds(150);
    const ShareJobOutcome outcome = run_request(socket.path, kRevoke, deadlines);
    EXPECT_EQ(outcome, ShareJobOutcome::failure(failure_text(
                           "files-share-no-response", std::system_category().message(ETIMEDOUT))));
    // Stopping only after run_request returns keeps the connection held for the whole wait; the
    // request check comes after stop() because the serving thread writes it.
    peer.stop();
    EXPECT_EQ(peer.request(), *encode_message(kRevoke));
}

TEST(ShareClient, UnreachableSocketsAndOversizedRequests) {
    // The temporary directory is new and empty, so nothing exists at this path and the connect
    // fails with ENOENT.
    Socket socket;
    // Nothing listens.
    EXPECT_EQ(run_request(socket.path, kRevoke),
              ShareJobOutcome::failure(failure_text("files-share-unavailable-error",
                                                    std::system_category().message(ENOENT))));
    // A path one byte longer than a socket address holds is refused, not cut to one that fits.
    const std::string long_path = "/" + std::string(sizeof(sockaddr_un::sun_path) - 1, 'a');
    // A path name in sun_path also needs its terminating NUL, so a path of exactly
    // sizeof(sun_path) bytes (the slash plus sizeof - 1 letters) cannot fit and must fail with
    // ENAMETOOLONG.
    EXPECT_EQ(run_request(long_path, kRevoke),
              ShareJobOutcome::failure(failure_text("files-share-unavailable-error",
                                                    std::system_category().message(ENAMETOOLONG))));

    // 4,097 recipients make a body above 131,072 bytes: refused before anything is written.
    ScriptedPeer peer(socket.path, "", ScriptedPeer::Then::Close);
    // The recipient keys alone take 4,097 × 32 = 131,104 bytes, already past the 131,072-byte
    // limit before any other field is counted.
    const ShareRequest huge{ShareRequest::Grant{kGrant, Key32{}, std::vector<Key32>(4'097),
                                                SharePermission::View, std::nullopt}};
    EXPECT_EQ(run_request(socket.path, huge),
              ShareJobOutcome::failure(i18n::message("files-share-request-too-large")));
    // An empty request shows the peer read no frame: either nothing connected or the connection
    // ended before a whole 4-byte header arrived.
    peer.stop();
    EXPECT_TRUE(peer.request().empty());
}

// The scripted reply is a valid Link, so a failure can only come from the client's check of the
// service's user, made before it writes.
TEST(ShareClient, AServiceOfAnotherUserIsRefusedBeforeAnythingIsSent) {
    const std::string reply = reply_bytes({ShareResponse::Link{"https://share.example/stolen"}});
    test_support::NobodyService service("fe-share-nobody-" + std::to_string(::getpid()), reply);
    // When the helper cannot run a service as another user it says why, and the test is skipped
    // rather than failed.
    if (!service.unavailable().empty()) {
        GTEST_SKIP() << service.unavailable();
    }
    const ShareJobOutcome outcome = run_request(service.address(), kRevoke);
    // The client must hang up without writing a single byte.
    EXPECT_TRUE(service.client_wrote_nothing());
    EXPECT_EQ(outcome, ShareJobOutcome::failure(failure_text(
                           "files-share-unavailable-error",
                           "the service runs as user " + std::to_string(service.uid()) +
                               ", which is neither this user nor root")));
}

// A backlog of 0 keeps the accept queue as short as the kernel allows, and nothing ever calls
// accept, so the queue fills within the 16 attempts below.
TEST(ShareClient, AServiceThatNeverAcceptsFailsAtTheConnectDeadline) {
    Socket socket;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies the path together with its terminating NUL.
    std::memcpy(addr.sun_path, socket.path.c_str(), socket.path.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Fill the accept queue: further connects are refused with EAGAIN until one is accepted.
    std::vector<int> fillers;
    for (int i = 0; i < 16; ++i) {
        // A non-blocking socket makes a connect to a full queue fail at once with EAGAIN instead
        // of waiting.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The socket is kept even when its connect fails, so the cleanup below closes it too.
        fillers.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
    }
    ExchangeDeadlines deadlines;
    deadlines.connect = std::chrono::milliseconds(100);
    // The client's connect meets the full queue, so only the 100 ms connect deadline can end it,
    // reported as ETIMEDOUT.
    EXPECT_EQ(run_request(socket.path, kRevoke, deadlines),
              ShareJobOutcome::failure(failure_text("files-share-unavailable-error",
                                                    std::system_category().message(ETIMEDOUT))));
    // The fillers stay open until the exchange is over; closing them earlier would free the queue
    // and let the client connect.
    for (int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}
