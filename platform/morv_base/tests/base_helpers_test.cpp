/*
 * Unit tests for the base helpers, mostly as tables of input and expected output: path comparison,
 * UTF-8 repair and trimming, UUID text, digests, hex and percent decoding, ASCII lowering and
 * thread start.
 */
#include <morv_base/ascii.hpp>
#include <morv_base/digest.hpp>
#include <morv_base/hex.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/start_thread.hpp>
#include <morv_base/utf8.hpp>
#include <morv_base/uuid.hpp>

#include <gtest/gtest.h>

#include <thread>

using namespace morv_base;

// Paths compare by whole components, so /a/bc is not under /a/b. Repeated slashes, a "." component
// and a trailing slash do not change a path, and the parent of / is empty.
TEST(PathComponents, ComparesWholeComponents) {
    EXPECT_TRUE(is_same_or_under("/a/b", "/a/b"));
    EXPECT_TRUE(is_same_or_under("/a/b/c", "/a/b/"));
    EXPECT_FALSE(is_same_or_under("/a/bc", "/a/b"));
    EXPECT_FALSE(is_same_or_under("/a", "/a/b"));
    EXPECT_TRUE(same_path("/a//b/./", "/a/b"));
    EXPECT_FALSE(same_path("a/b", "/a/b"));
    EXPECT_EQ(last_component("/x/y/"), "y");
    EXPECT_EQ(last_component("/"), "");
    EXPECT_EQ(parent_path("/x/y").native(), "/x");
    EXPECT_EQ(parent_path("/x").native(), "/");
    EXPECT_EQ(parent_path("/").native(), "");
}

// Each maximal invalid part becomes one U+FFFD. E2 82 is cut short after one good byte, so it
// gives one replacement. After ED the second byte may be at most 9F, so ED A0 80 stops at A0; A0
// and 80 are then lone continuation bytes, three replacements in all. C0 never starts a sequence,
// so C0 AF gives two.
TEST(Utf8, InvalidSequencesBecomeOneReplacementEach) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {"a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"}, // truncated three-byte sequence: one U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate: three
        {"\xC3\xA4", "\xC3\xA4"},
        // Long ASCII runs are skipped eight bytes at a time: what follows them is still read.
        {"01234567\xff", "01234567\xEF\xBF\xBD"},
        {"0123456789abcde\xC3\xA4 and more ASCII text \xE2\x82",
         "0123456789abcde\xC3\xA4 and more ASCII text \xEF\xBF\xBD"},
        {"0123456\xF0\x9F\x98\x80"
         "0123456789abcdef\xC0\xAF"
         "01234567",
         "0123456\xF0\x9F\x98\x80"
         "0123456789abcdef\xEF\xBF\xBD\xEF\xBF\xBD"
         "01234567"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
        // A string is valid exactly when repairing it changes nothing.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
    EXPECT_EQ(utf8_length("a\xC3\xA4z"), 3u);
    // Length and prefix count code points by their lead bytes, so the two bytes C3 A4 count as
    // one.
    EXPECT_EQ(utf8_prefix("a\xC3\xA4z", 2), "a\xC3\xA4");
}

// Trimming removes listed white-space code points at each end; a byte that does not decode stops
// it, so " \xC3" keeps the lone C3.
TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  Ada \n", "Ada"},
        {"\t\v\f\r a b\u0085", "a b"},
        {"\u00A0\u3000Bo b\u2029", "Bo b"},
        {"\u1680\u2000\u200A\u202F\u205F\u2028y", "y"},
        {"\u200Bz\u200B", "\u200Bz\u200B"}, // a zero-width space is not white space
        // Trimming stops where a sequence does not decode.
        {" \xFF x \xFF ", "\xFF x \xFF"},
        {" \xC3", "\xC3"},
        {"x\xE3\x80 ", "x\xE3\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode_white_space(c.in), c.out) << c.in;
    }
}

TEST(Uuid, ParsesOnlyTheHyphenatedForm) {
    auto id = parse_uuid("123E4567-e89b-12d3-a456-426614174000");
    ASSERT_TRUE(id);
    EXPECT_EQ(uuid_text(*id), "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(uuid_hex(*id), "123e4567e89b12d3a456426614174000");
    EXPECT_FALSE(parse_uuid("123e4567e89b12d3a456426614174000"));
    // Thirty-seven characters, with a trailing NUL, fail the length check.
    EXPECT_FALSE(parse_uuid(std::string("123e4567-e89b-12d3-a456-426614174000\0", 37)));
    EXPECT_FALSE(parse_uuid("123e4567-e89b-12d3-a456-42661417400g"));
}

TEST(Digest, KnownValues) {
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(to_hex(sha256("abc")), abc);
    // Each thread reuses one hashing context: nothing of a text stays for the next one, and
    // another thread hashes alongside.
    EXPECT_EQ(to_hex(sha256("")), empty);
    EXPECT_EQ(to_hex(sha256("abc")), abc);
    std::string other;
    // A second thread must get the same digest, so its hashing state starts clean too.
    std::thread([&] { other = to_hex(sha256("")); }).join();
    EXPECT_EQ(other, empty);
    // Accessibility keys hash the id followed by one 0xFF byte.
    EXPECT_EQ(fnv1a64(std::string("abc\xff")), 0xfc182483ee0806dcULL);
    EXPECT_EQ(fnv1a64(std::string("\xff")), 0xaf64724c8602eb6eULL);
    // from_hex takes digits of either case and refuses any other character.
    EXPECT_EQ(from_hex("0aFf"), (std::vector<uint8_t>{0x0a, 0xff}));
    EXPECT_FALSE(from_hex("0g"));
}

// Every character outside 0-9, a-f and A-F gives -1, including the neighbours of each range and
// bytes above 0x7F.
TEST(Hex, DigitValues) {
    struct Case {
        char c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10},  {'f', 15}, {'A', 10},    {'F', 15},    {'c', 12},
        {'C', 12}, {'g', -1}, {'G', -1},  {'/', -1}, {':', -1},    {'@', -1},    {'`', -1},
        {' ', -1}, {'%', -1}, {'\0', -1}, {'x', -1}, {'\xC3', -1}, {'\xFF', -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_digit_value(c.c), c.value) << static_cast<int>(c.c);
    }
}

// A % must be followed by two hex digits, so "%%41" is malformed; %00 decodes to a NUL byte kept
// in the string.
TEST(Hex, PercentDecodingRefusesMalformedEscapes) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"plain", "plain"},     {"a%20b%2f%2F", "a b//"},
        {"%C3%a4", "\xC3\xA4"}, {"%00", std::string(1, '\0')},
        {"100%", std::nullopt}, {"a%2", std::nullopt},
        {"a%g0", std::nullopt}, {"a%0g", std::nullopt},
        {"%%41", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
    }
}

TEST(Ascii, LowersOnlyAToZ) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"AZaz09", "azaz09"},
        {"HTTPS://Host.EXAMPLE", "https://host.example"},
        {"@[`{", "@[`{"},                         // the neighbours of A-Z and a-z
        {"\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4"}, // Ä ä: beyond ASCII, unchanged
        {std::string("N\0M", 3), std::string("n\0m", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lower_ascii(c.in), c.out) << c.in;
    }
    // The static_assert also requires ascii_lower to be usable at compile time.
    static_assert(ascii_lower('Q') == 'q' && ascii_lower('q') == 'q' && ascii_lower('[') == '[');
}

// The body must run on the returned thread, not on the caller's.
TEST(StartThread, RunsTheBodyOnAThreadOfItsOwn) {
    std::thread::id ran_on;
    std::thread thread = start_thread_or_none([&] { ran_on = std::this_thread::get_id(); });
    ASSERT_TRUE(thread.joinable());
    const std::thread::id started = thread.get_id();
    thread.join();
    EXPECT_EQ(ran_on, started);
    EXPECT_NE(ran_on, std::this_thread::get_id());
}
