// The compact encoding of share messages: exact bytes for known messages, round trips, and
// every way a reply body can be malformed.
#include "sharing/share_codec.hpp"
#include "sharing/share_messages.hpp"
#include "sharing/share_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace file_explorer;
using file_explorer::folder::ShareExpiryChoice;
using file_explorer::folder::ShareOptions;
using file_explorer::folder::SharePermission;
using file_explorer::folder::ShareUses;
using morv_base::Uuid;
using namespace file_explorer::sharing;

namespace {

// A fixed record id used in requests and replies; its 16 bytes appear raw in the expected
// encodings through uuid_bytes.
const Uuid kRecord = {0x0b, 0x4c, 0x7e, 0x1a, 0x3f, 0x5d, 0x4e, 0x2a,
                      0x9c, 0x1b, 0x7d, 0x8e, 0x9f, 0x0a, 0x1b, 0x2c};

// Each value is cast to char, so values from 0 to 255 give one byte each and expected bodies can
// be written as hex.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// The 16 bytes of an id in order, as they follow the length byte of an encoded UUID.
std::string uuid_bytes(const Uuid& id) {
    return std::string(id.begin(), id.end());
}

// key(n) and key_bytes(n) describe the same 32-byte key, one as a value and one as the bytes
// expected in a body.
Key32 key(uint8_t fill) {
    Key32 k{};
    k.fill(fill);
    return k;
}

std::string key_bytes(uint8_t fill) {
    return std::string(32, static_cast<char>(fill));
}

} // namespace

// Encodings are compared byte for byte, so a change in field order, tags or widths fails here even
// when a round trip would still pass.
TEST(ShareCodec, GoldenRequests) {
    // A one-use link for viewing that expires a day after the epoch (a clock before 1970).
    ShareOptions one_use;
    one_use.link = true;
    one_use.permission = SharePermission::View;
    one_use.expiry = ShareExpiryChoice::Day;
    one_use.uses = {ShareUses::Kind::OneUse, 0};
    auto link = build_options_request(kRecord, one_use,
                                      current_time_ms(std::chrono::system_clock::from_time_t(-5)));
    // build_options_request can refuse a set of options, so its result is checked before it is
    // encoded.
    ASSERT_TRUE(link);
    EXPECT_EQ(encode_message(*link), bytes({0x01, 0x10}) + uuid_bytes(kRecord) +
                                         bytes({0x00, 0x80, 0xb8, 0x99, 0x29, 0x01, 0x01}));

    const ShareRequest revoke{ShareRequest::Revoke{kRecord}};
    EXPECT_EQ(encode_message(revoke), bytes({0x02, 0x10}) + uuid_bytes(kRecord));

    // The recipient list is written as a count followed by the keys in order, as the expected
    // bytes show with 2 before the keys for 1 and 2.
    const ShareRequest grant{ShareRequest::Grant{
        kRecord, key(7), {key(1), key(2)}, SharePermission::Edit, std::nullopt}};
    EXPECT_EQ(encode_message(grant), bytes({0x00, 0x10}) + uuid_bytes(kRecord) + key_bytes(7) +
                                         bytes({0x02}) + key_bytes(1) + key_bytes(2) +
                                         bytes({0x01, 0x00}));
}

TEST(ShareCodec, GoldenReplies) {
    const std::string granted = bytes({0x00}) + bytes({0x10}) + uuid_bytes(kRecord) +
                                bytes({0x10}) + uuid_bytes(kRecord) + bytes({0x10}) +
                                uuid_bytes(kRecord) + key_bytes(9) +
                                bytes({0x01, 0x01, 0xe8, 0x07}) + key_bytes(3) + bytes({0x01});
    // decode_message_exact also fails when bytes remain after the value, so this checks that the
    // hand-built body is exactly one reply.
    auto decoded = decode_message_exact<ShareResponse>(granted);
    ASSERT_TRUE(decoded) << decoded.error();
    const auto& g = std::get<ShareResponse::Granted>(decoded->value);
    EXPECT_EQ(g.recipient, key(9));
    EXPECT_EQ(g.state, 1);
    EXPECT_EQ(g.time_ms, 1000u);
    EXPECT_EQ(g.second_key, key(3));
    EXPECT_TRUE(g.delivered);

    // The byte before "u:x" is its length, 3, matching the three characters that follow.
    auto link = decode_message_exact<ShareResponse>(bytes({0x01, 0x03}) + "u:x");
    ASSERT_TRUE(link);
    EXPECT_EQ(std::get<ShareResponse::Link>(link->value).url, "u:x");

    auto revoked = decode_message_exact<ShareResponse>(bytes({0x02, 0x10}) + uuid_bytes(kRecord) +
                                                       bytes({0x00}));
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->value, (ShareResponse{ShareResponse::Revoked{kRecord, false}}.value));

    auto refused = decode_message_exact<ShareResponse>(bytes({0x03, 0x05}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::get<ShareResponse::Refused>(refused->value).code, ShareRefusalCode::Internal);
}

// The values sit at the edges: an empty recipient list, 0 and UINT64_MAX, a UINT32_MAX use count,
// absent optionals, an empty URL and a non-ASCII character that takes two bytes in UTF-8.
TEST(ShareCodec, MessagesSurviveARoundTrip) {
    const std::vector<ShareRequest> requests = {
        {ShareRequest::Grant{kRecord, key(1), {}, SharePermission::View, 0}},
        {ShareRequest::Grant{kRecord, key(1), {key(4)}, SharePermission::Edit, UINT64_MAX}},
        {ShareRequest::Link{kRecord, SharePermission::Edit, UINT64_MAX, std::nullopt}},
        {ShareRequest::Link{kRecord, SharePermission::View, 1, UINT32_MAX}},
        {ShareRequest::Revoke{kRecord}},
    };
    for (const auto& request : requests) {
        auto body = encode_message(request);
        ASSERT_TRUE(body);
        // The decoded result is compared with the whole original value, so every field must come
        // back unchanged, not only the variant.
        EXPECT_EQ(decode_message_exact<ShareRequest>(*body), request);
    }
    const std::vector<ShareResponse> replies = {
        {ShareResponse::Granted{
            {kRecord, Uuid{}, kRecord}, key(2), 0, std::nullopt, key(5), false}},
        {ShareResponse::Link{"https://share.example/l/\u00e9"}},
        {ShareResponse::Link{""}},
        {ShareResponse::Revoked{kRecord, true}},
        {ShareResponse::Refused{ShareRefusalCode::UnsupportedVersion}},
    };
    for (const auto& reply : replies) {
        auto body = encode_message(reply);
        ASSERT_TRUE(body);
        EXPECT_EQ(decode_message_exact<ShareResponse>(*body), reply);
    }
}

TEST(ShareCodec, MalformedRepliesAreRefused) {
    // A UUID as it appears in a body, with its length byte in front; most cases below are built
    // from it.
    const std::string uuid = bytes({0x10}) + uuid_bytes(kRecord);
    // Granted up to (and without) its optional time.
    const std::string granted_head = bytes({0x00}) + uuid + uuid + uuid + key_bytes(1);
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    };
    // Each case names one fault and the exact error text, so a change in wording or in the order
    // of the checks fails here.
    const std::vector<Case> cases = {
        {"empty body", "", "unexpected end of input inside a u32 varint"},
        {"boolean 2", bytes({0x02}) + uuid + bytes({0x02}), "invalid boolean 2"},
        {"option tag 2", granted_head + bytes({0x00, 0x02}), "invalid option tag 2"},
        {"two-valued state 2", granted_head + bytes({0x02}), "invalid grant state 2"},
        {"delivery state 2", granted_head + bytes({0x00, 0x00}) + key_bytes(1) + bytes({0x02}),
         "invalid delivery state 2"},
        {"variant index 4", bytes({0x04}), "invalid variant index 4 for a share reply"},
        {"refusal code 6", bytes({0x03, 0x06}), "invalid refusal code 6"},
        {"UUID of 15 bytes", bytes({0x02, 0x0f}) + std::string(15, 'a') + bytes({0x01}),
         "expected a 16-byte UUID, got 15 bytes"},
        {"u32 varint above 2^32-1", bytes({0x03, 0xff, 0xff, 0xff, 0xff, 0x1f}),
         "u32 varint is out of range"},
        {"u32 varint of six bytes", bytes({0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
         "u32 varint is longer than 5 bytes"},
        {"u64 varint above 2^64-1",
         granted_head +
             bytes({0x00, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
         "u64 varint is out of range"},
        {"bad UTF-8", bytes({0x01, 0x02, 0xc3, 0x28}), "text is not valid UTF-8"},
        {"a length of 2^40", bytes({0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}) + "abc",
         "length 1099511627776 exceeds the 3 bytes left"},
        {"a text cut short", bytes({0x01, 0x05}) + "abc", "length 5 exceeds the 3 bytes left"},
        {"one trailing byte", bytes({0x03, 0x02, 0x00}), "1 trailing bytes after value"},
        {"a key cut short", bytes({0x00}) + uuid + uuid + uuid + key_bytes(1).substr(0, 31),
         "unexpected end of input: 32 bytes needed, 31 left"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_message_exact<ShareResponse>(c.body);
        // A decode that succeeds stops the test at once, before error() is read from a result that
        // holds a value.
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
}

TEST(ShareCodec, SequenceCountsAreCheckedAgainstTheBytesLeft) {
    // A grant request claiming 2^40 recipients in a short body is refused before any element
    // is read, and a count one above what the body holds is refused too.
    const std::string head = bytes({0x00, 0x10}) + uuid_bytes(kRecord) + key_bytes(1);
    // Thirty-four bytes follow the count: one 32-byte key and two zero bytes, so a count of 2^40
    // is refused by comparing it with what is left, without reading any key.
    auto huge = decode_message_exact<ShareRequest>(
        head + bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x20}) + key_bytes(2) + bytes({0x00, 0x00}));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "count 1099511627776 exceeds what the 34 bytes left can hold");
    // A count of 2 needs 64 bytes of keys, more than the 34 left, so it fails the same check.
    auto one_more = decode_message_exact<ShareRequest>(head + bytes({0x02}) + key_bytes(2) +
                                                       bytes({0x00, 0x00}));
    ASSERT_FALSE(one_more);
    EXPECT_EQ(one_more.error(), "count 2 exceeds what the 34 bytes left can hold");
}

TEST(ShareCodec, EncodingRefusesTextThatIsNotUtf8) {
    // A lone 0xff byte never occurs in UTF-8, so encoding must refuse it instead of writing a body
    // the decoder would reject.
    auto body = encode_message(ShareResponse{ShareResponse::Link{"\xff"}});
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "text is not valid UTF-8");
}
