// Action addresses: the text form round-trips every address, colons and separators included,
// and refuses texts that encode never writes.
#include <morv_actions/address.hpp>

#include <gtest/gtest.h>

namespace morv_actions {
namespace {

// Encoding writes only printable ASCII (0x21 to 0x7E), with exactly one '#' between resource and
// action. So any bytes, including '#', '%', spaces, controls, NUL, non-UTF-8 and empty parts,
// decode back to the same address.
TEST(ActionAddress, EveryAddressRoundTrips) {
    const std::vector<ActionAddress> cases = {
        {"files.place:0123abcd", "open"},
        {"files.remote-account:6162:2f612f", "download"}, // two colons
        {"nearby-transfer:ff", "accept-00ff"},
        {"morv.control:files.up", "invoke"},
        {"a#b", "c#d"},
        {"100%", "%41"},
        {"with space", "tab\there"},
        {std::string("nul\0byte", 8), "\x01\x1F"},
        {"caf\xC3\xA9", "\xFF\xFE"},
        {"", ""},
        {":", ":"},
    };
    for (const auto& address : cases) {
        const std::string text = address.encode();
        SCOPED_TRACE(text);
        for (unsigned char c : text) {
            EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << "byte " << int(c);
        }
        EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 1);
        EXPECT_EQ(ActionAddress::decode(text), address);
    }
}

// Bytes outside the kept set become '%' and two upper-case hex digits; letters, '.' and ':' are
// written as they are.
TEST(ActionAddress, PlainAddressesStayReadable) {
    EXPECT_EQ((ActionAddress{"files.place:ab", "open"}.encode()), "files.place:ab#open");
    EXPECT_EQ((ActionAddress{"x#y", "a%"}.encode()), "x%23y#a%25");
    EXPECT_EQ((ActionAddress{"a b", "\n"}.encode()), "a%20b#%0A");
}

// Only the exact form encode writes is decoded. A missing or extra '#', a broken escape, an escape
// of a byte encode writes plainly, lower-case hex, or a raw space or DEL gives nothing.
TEST(ActionAddress, RefusesTextsEncodeNeverWrites) {
    for (std::string_view text : {"files.place:ab", "a#b#c", "%zz#a", "%4#a", "a#%4", "%41#a",
                                  "%0a#a", "a b#c", "a#\x7F"}) {
        EXPECT_EQ(ActionAddress::decode(text), std::nullopt) << text;
    }
}

// The marker literal is split after each escape because the following 'a' and 'f' are hex digits
// the escape would absorb. Text without the marker, or a marked text without '#', yields no
// address.
TEST(ActionText, CarriesTheAddressAfterItsMarker) {
    const ActionAddress address{"files.record:0f", "reveal"};
    const std::string text = action_text(address);
    EXPECT_EQ(text, std::string("\x01"
                                "action\x1F"
                                "files.record:0f#reveal"));
    EXPECT_EQ(action_address_from_text(text), address);
    EXPECT_EQ(action_address_from_text("files.record:0f#reveal"), std::nullopt);
    EXPECT_EQ(action_address_from_text(std::string("\x01"
                                                   "action\x1F"
                                                   "no-separator")),
              std::nullopt);
}

} // namespace
} // namespace morv_actions
