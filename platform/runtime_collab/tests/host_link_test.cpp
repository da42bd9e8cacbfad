// Carrying requests to the suite's nearby host over a real Unix socket in a private folder:
// what a window gets with no host, with a host that answers, and with hosts that misbehave
// (silent, closing, answering something else, unreadable, not a socket at all).
#include "scripted_host.hpp"
#include "test_support.hpp"

#include <runtime_collab/host_link.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

using namespace runtime_collab;
using collab_test::framed;
using collab_test::framed_message;
using collab_test::ScriptedHost;
using test_support::TempDir;

// Every helper uses the same application id and a caller-chosen request id, so a test can check
// that the reply carries back the id it sent.
NearbyRequestMessage request(NearbyRequest payload, uint64_t id = 7) {
    return {"io.morv.file-explorer", std::move(payload), id};
}

NearbyRequestMessage status_request(uint64_t id = 7) {
    return request({NearbyRequest::Status{}}, id);
}

NearbyRequestMessage send_request(uint64_t id = 8) {
    return request({NearbyRequest::Send{NearbyId{1}, "/home/u/a.txt"}}, id);
}

// Returns the DeliveryError's text, or "<no error>" when the reply holds a response. A test that
// expected an error then fails with readable output instead of a bad variant access.
std::string error_text(const NearbyReplyMessage& reply) {
    const auto* error = std::get_if<DeliveryError>(&reply.result);
    return error != nullptr ? error->text : std::string("<no error>");
}

// Answers every request with this response, for the request's own id.
ScriptedHost::Script answer(NearbyResponse response) {
    // The response is captured by value because the script runs on the host's thread long after
    // answer() returns. When the request did not decode, got is empty and the reply uses id 0,
    // which no request in these tests uses.
    return [response](const std::optional<HostMessage>& got) {
        uint64_t id = 0;
        if (got) {
            id = std::get<NearbyRequestMessage>(got->value).request_id;
        }
        return framed_message({NearbyReplyMessage{id, response}});
    };
}

// tmp must stay declared before socket: members are initialized in declaration order, and socket
// is built from tmp.
struct HostFolder {
    TempDir tmp;
    std::filesystem::path socket = tmp / "morv-nearby";
    // The exchange time defaults to five seconds. The misbehaving-host test shortens it so that a
    // silent host costs little.
    HostLinkOptions options(std::chrono::milliseconds exchange = std::chrono::seconds(5)) const {
        return {socket, std::chrono::seconds(2), exchange};
    }
};

// Both the default options and a folder where nothing listens are tried. With no host, a status
// request still succeeds with an empty Status, while a send fails with kNoHostText, and each reply
// keeps its own request id.
TEST(NearbyHostLink, WithoutAHostStatusIsEmptyAndEverythingElseIsRefused) {
    HostFolder folder; // nothing listens there
    for (const HostLinkOptions& options : {HostLinkOptions{}, folder.options()}) {
        const auto status = exchange_with_host(options, status_request(3));
        EXPECT_EQ(status.request_id, 3u);
        EXPECT_EQ(status.result, (std::variant<DeliveryError, NearbyResponse>{
                                     NearbyResponse{NearbyResponse::Status{}}}));
        const auto send = exchange_with_host(options, send_request(4));
        EXPECT_EQ(send.request_id, 4u);
        EXPECT_EQ(error_text(send), kNoHostText);
    }
}

TEST(NearbyHostLink, ASocketLeftBehindByAHostThatEndedCountsAsNoHost) {
    HostFolder folder;
    { ScriptedHost gone(folder.socket, answer({NearbyResponse::Queued{}})); }
    ASSERT_TRUE(std::filesystem::exists(folder.socket));
    EXPECT_EQ(error_text(exchange_with_host(folder.options(), send_request())), kNoHostText);
}

TEST(NearbyHostLink, AHostsReplyComesBackAsItWasSent) {
    HostFolder folder;
    NearbyTransferStatus snapshot;
    snapshot.devices = {{NearbyId{9}, "Laptop", true}};
    ScriptedHost host(folder.socket, answer({NearbyResponse::Status{snapshot}}));

    const auto reply = exchange_with_host(folder.options(), status_request(42));
    EXPECT_EQ(reply.request_id, 42u);
    EXPECT_EQ(reply.result, (std::variant<DeliveryError, NearbyResponse>{
                                NearbyResponse{NearbyResponse::Status{snapshot}}}));
    // The host saw exactly one decoded request equal to the one sent, so the test checks the
    // message in both directions.
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0], HostMessage{status_request(42)});
}

TEST(NearbyHostLink, AMisbehavingHostGivesADeliveryError) {
    // `then` picks what the host does after reading the request. Hold keeps the connection open
    // until the host is destroyed, Close closes without writing, and Reply sends the script's
    // bytes. The script is only called under Reply, so the first two cases leave it null. Only the
    // start of each error text is compared.
    const struct {
        const char* name;
        ScriptedHost::Then then;
        ScriptedHost::Script script;
        const char* error_start;
    } cases[] = {
        {"silent", ScriptedHost::Then::Hold, nullptr, "the nearby host did not answer"},
        {"closes", ScriptedHost::Then::Close, nullptr, "the nearby host did not answer"},
        {"another request's reply", ScriptedHost::Then::Reply,
         [](const auto&) {
             // Id 999 is not the 8 that was sent, so the link has to match a reply's id to its
             // request.
             return framed_message({NearbyReplyMessage{999, NearbyResponse{}}});
         },
         "the nearby host answered something else"},
        {"a request instead of a reply", ScriptedHost::Then::Reply,
         [](const auto& got) { return framed_message(*got); },
         "the nearby host answered something else"},
        {"a length beyond the limit", ScriptedHost::Then::Reply,
         [](const auto&) { return std::string("\x00\x02\x00\x01", 4); },
         "the nearby host's answer has 131073 bytes"},
        {"an empty body", ScriptedHost::Then::Reply,
         [](const auto&) { return std::string(4, '\0'); }, "the nearby host's answer has 0 bytes"},
        {"a body cut short", ScriptedHost::Then::Reply,
         [](const auto&) { return std::string("\x00\x00\x00\x09\x11", 5); },
         "the nearby host's answer was cut short"},
        {"bytes that are no message", ScriptedHost::Then::Reply,
         [](const auto&) { return framed(std::string("\x11\x07\x05", 3)); },
         "the nearby host's answer could not be read"},
    };
    // Each case builds its own folder and host, so the previous host, and any connection it held,
    // ends before the next case starts. Even on failure the reply must carry request id 8.
    for (const auto& c : cases) {
        HostFolder folder;
        ScriptedHost host(folder.socket, c.script, c.then);
        const auto reply =
            exchange_with_host(folder.options(std::chrono::milliseconds(300)), send_request(8));
        EXPECT_EQ(reply.request_id, 8u) << c.name;
        EXPECT_TRUE(error_text(reply).starts_with(c.error_start))
            << c.name << ": " << error_text(reply);
    }
}

TEST(NearbyHostLink, OnlyASocketIsAHost) {
    HostFolder folder;
    // The host listens at "real" and the link's address is a symbolic link to it. The link must
    // refuse without connecting, which the empty requests() confirms.
    ScriptedHost host(folder.tmp / "real", answer({NearbyResponse::Queued{}}));
    std::filesystem::create_symlink(folder.tmp / "real", folder.socket);
    EXPECT_EQ(error_text(exchange_with_host(folder.options(), send_request())),
              "the nearby host's address is not a socket");
    EXPECT_TRUE(host.requests().empty());

    // The symbolic link is removed first so that the plain file takes its place at the socket
    // path.
    std::filesystem::remove(folder.socket);
    test_support::write_file(folder.socket, "not a socket");
    EXPECT_EQ(error_text(exchange_with_host(folder.options(), status_request())),
              "the nearby host's address is not a socket");
}

TEST(NearbyHostLink, TheLinkAnswersEachRequestInOrderAndWakesTheWindow) {
    HostFolder folder;
    ScriptedHost host(folder.socket, answer({NearbyResponse::Accepted{}}));
    std::mutex mutex;
    std::condition_variable woken;
    size_t wakes = 0;
    // The wake callback counts under the mutex and notifies, so the wait below sees the count
    // without a race.
    NearbyHostLink link(folder.options(), [&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    });

    // Only the window's requests are carried.
    link.submit({{status_request(1)}, {OtherHostMessage{3}}, {send_request(2)}});
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(10), [&] { return wakes >= 2; }));
    }
    // Replies keep submission order. take_replies drains them, so a second call right after
    // returns nothing.
    const auto replies = link.take_replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(std::get<NearbyReplyMessage>(replies[0].value).request_id, 1u);
    EXPECT_EQ(std::get<NearbyReplyMessage>(replies[1].value).request_id, 2u);
    EXPECT_TRUE(link.take_replies().empty());
    EXPECT_EQ(host.requests().size(), 2u);
}

} // namespace
