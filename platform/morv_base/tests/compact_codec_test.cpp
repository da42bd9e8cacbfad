// The primitives of the compact encoding shared by the local services' messages: varints at
// their limits, raw fixed-size arrays, UUIDs as byte strings, and the frame header. Whole
// messages are tested with their services (the share messages, the host messages).
#include <morv_base/compact_codec.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace morv_base::compact;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

} // namespace

TEST(CompactCodec, VarintsAtTheirLimits) {
    struct Case {
        uint64_t value;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {0, bytes({0x00})},
        {127, bytes({0x7f})},
        {128, bytes({0x80, 0x01})},
        {UINT32_MAX, bytes({0xff, 0xff, 0xff, 0xff, 0x0f})},
        {UINT64_MAX, bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})},
    };
    for (const auto& c : cases) {
        Encoder out;
        out.varint(c.value);
        EXPECT_EQ(out.bytes(), c.encoded) << c.value;
        Decoder in(c.encoded);
        EXPECT_EQ(in.u64(), c.value);
        EXPECT_TRUE(in.finish());
    }
    // A decoder reads the caller's bytes in place: they must outlive it.
    const std::string max_u16 = bytes({0xff, 0xff, 0x03});
    Decoder u16(max_u16);
    EXPECT_EQ(u16.u16(), 0xffff);
    const std::string past_u16 = bytes({0x80, 0x80, 0x04});
    Decoder over_u16(past_u16);
    EXPECT_FALSE(over_u16.u16());
}

TEST(CompactCodec, FrameHeaderIsBigEndian) {
    const auto header = frame_header(131'072);
    EXPECT_EQ(header, (std::array<uint8_t, 4>{0x00, 0x02, 0x00, 0x00}));
    EXPECT_EQ(frame_length(header), 131'072u);
    EXPECT_EQ(frame_length({0x01, 0x02, 0x03, 0x04}), 0x01020304u);

    EXPECT_EQ(framed("abc"), bytes({0x00, 0x00, 0x00, 0x03}) + "abc");
    EXPECT_EQ(frame_length(std::string_view(bytes({0x00, 0x02, 0x00, 0x00}))), 131'072u);
    // A header cut short is no length at all.
    EXPECT_EQ(frame_length(std::string_view(bytes({0x00, 0x02, 0x00}))), 0u);
}

TEST(CompactCodec, FixedArraysAreRawAndUuidsAreByteStrings) {
    const std::array<uint8_t, 3> three = {0xaa, 0x00, 0x01};
    morv_base::Uuid id{};
    id[0] = 0x42;
    id[15] = 0x99;
    Encoder out;
    out.fixed(three);
    out.uuid(id);
    EXPECT_EQ(out.bytes(), bytes({0xaa, 0x00, 0x01, 0x10}) + std::string(id.begin(), id.end()));

    Decoder in(out.bytes());
    EXPECT_EQ(in.fixed<3>(), three);
    EXPECT_EQ(in.uuid(), id);
    EXPECT_TRUE(in.finish());

    // A fixed array is never padded from nothing: the bytes must be there.
    const std::string two = bytes({0x01, 0x02});
    Decoder short_array(two);
    const auto cut = short_array.fixed<3>();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "unexpected end of input: 3 bytes needed, 2 left");
}

TEST(CompactCodec, SkippingTheRestUsesEveryByte) {
    const std::string three = bytes({0x05, 0x01, 0x02});
    Decoder in(three);
    EXPECT_EQ(in.u8(), 5);
    const auto unfinished = in.finish();
    ASSERT_FALSE(unfinished);
    EXPECT_EQ(unfinished.error(), "2 trailing bytes after value");
    in.skip_rest();
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_TRUE(in.finish());
}
