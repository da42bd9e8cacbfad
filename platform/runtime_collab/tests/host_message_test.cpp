// Host messages on the wire: every kind comes back as it went, and bodies written by another
// process are refused when they are malformed, without building anything from their counts.
#include <runtime_collab/host_message.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace runtime_collab;

// The ids have distinct first and last bytes and zeros between, so a lost or misplaced end byte
// changes the decoded value.
NearbyId id(uint8_t first) {
    NearbyId out{};
    out[0] = first;
    out[15] = 0xEE;
    return out;
}

// The snapshot holds both device flag values, two transfer states, and UINT64_MAX in a 64-bit
// field, so the widest value survives the round trip.
NearbyTransferStatus snapshot() {
    NearbyTransferStatus s;
    s.devices = {{id(1), "Laptop", true}, {id(2), "Phone", false}};
    s.destinations = {{id(3), "Downloads"}};
    s.transfers = {{id(4), "notes.txt", "Laptop", 1'000, 250, transfer_state::kSending, false},
                   {id(5), "a.png", "Phone", UINT64_MAX, 0, transfer_state::kOffered, true}};
    return s;
}

// Each message is encoded, decoded and compared. The list covers every request kind, Decide both
// with and without its optional id, the largest request id, an error reply, and each response
// kind.
TEST(HostMessage, EveryKindRoundTrips) {
    const std::vector<HostMessage> messages = {
        {NearbyRequestMessage{"io.morv.file-explorer", {NearbyRequest::Status{}}, 1}},
        {NearbyRequestMessage{"app", {NearbyRequest::Send{id(1), "/home/u/notes.txt"}}, 2}},
        {NearbyRequestMessage{"app", {NearbyRequest::Decide{id(3), true, id(4)}}, 3}},
        {NearbyRequestMessage{"app", {NearbyRequest::Decide{std::nullopt, false, id(4)}}, 4}},
        {NearbyRequestMessage{"app", {NearbyRequest::Cancel{id(4)}}, UINT64_MAX}},
        {NearbyRequestMessage{"app", {NearbyRequest::Retry{id(4)}}, 6}},
        {NearbyReplyMessage{7, DeliveryError{"no nearby host is running"}}},
        {NearbyReplyMessage{8, NearbyResponse{NearbyResponse::Status{snapshot()}}}},
        {NearbyReplyMessage{9, NearbyResponse{NearbyResponse::Queued{}}}},
        {NearbyReplyMessage{10, NearbyResponse{NearbyResponse::Accepted{}}}},
        {NearbyReplyMessage{11, NearbyResponse{NearbyResponse::Rejected{"busy"}}}},
    };
    for (const auto& message : messages) {
        auto body = encode_host_message(message);
        ASSERT_TRUE(body.has_value()) << body.error();
        auto back = decode_host_message(*body);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, message);
    }
}

TEST(HostMessage, KindsAreElevenAndSeventeen) {
    EXPECT_EQ((HostMessage{NearbyRequestMessage{}}.kind()), 11u);
    EXPECT_EQ((HostMessage{NearbyReplyMessage{}}.kind()), 17u);
    // Another kind is carried with whatever it holds and never read.
    auto other = decode_host_message(std::string("\x05whatever", 9));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->kind(), 5u);
}

TEST(HostMessage, TextsMustBeUtf8BothWays) {
    // The encoder refuses invalid UTF-8 in a path, and the decoder refuses it in a Rejected
    // reason.
    HostMessage bad{NearbyRequestMessage{"app", {NearbyRequest::Send{id(1), "/tmp/\xff"}}, 1}};
    EXPECT_FALSE(encode_host_message(bad).has_value());

    // A Rejected reply whose reason is not UTF-8.
    const std::string body = std::string("\x11\x01\x01\x03\x02\xc3\x28", 7);
    EXPECT_FALSE(decode_host_message(body).has_value());
}

TEST(HostMessage, MalformedBodiesAreRefused) {
    // A fixed status-reply header is prepended so each snapshot case varies only the snapshot
    // bytes.
    auto status_reply = [](std::string snapshot_bytes) {
        return std::string("\x11\x01\x01\x00", 4) + snapshot_bytes;
    };
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"reply without a result", std::string("\x11\x01", 2)},
        {"unknown result tag", std::string("\x11\x01\x02", 3)},
        {"unknown response tag", std::string("\x11\x01\x01\x09", 4)},
        {"unknown request tag", std::string("\x0b\x01"
                                            "a"
                                            "\x07\x01",
                                            5)},
        // A million devices announced in a handful of bytes.
        {"count beyond the body", status_reply(std::string("\xc0\x84\x3d", 3))},
        {"device flag of 2",
         status_reply(std::string("\x01", 1) + std::string(16, '\0') + std::string("\x00\x02", 2))},
        {"transfer in state 7",
         status_reply(std::string("\x00\x00\x01", 3) + std::string(16, '\0') +
                      std::string("\x00\x00\x00\x00\x07\x00", 6))},
        {"trailing byte", std::string("\x11\x01\x01\x01\x00", 5)},
        {"varint of eleven bytes", std::string("\x11") + std::string(10, '\xff') + "\x01"},
        {"truncated id", std::string("\x0b\x01"
                                     "a"
                                     "\x03",
                                     4) +
                             std::string(5, '\0')},
    };
    // Every case must fail to decode. The case's name is streamed so a failure shows which body
    // was accepted.
    for (const auto& c : cases) {
        EXPECT_FALSE(decode_host_message(c.body).has_value()) << c.name;
    }
}

TEST(HostMessage, AnOversizedBodyIsNotEncoded) {
    NearbyTransferStatus big;
    // 2,000 names of 80 bytes make 160,000 bytes of text alone, so the encoder must refuse the
    // message rather than produce the body.
    big.destinations.assign(2'000, {id(1), std::string(80, 'x')});
    HostMessage message{NearbyReplyMessage{1, NearbyResponse{NearbyResponse::Status{big}}}};
    EXPECT_FALSE(encode_host_message(message).has_value());
}

} // namespace
