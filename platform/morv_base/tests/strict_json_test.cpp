/*
 * Tests the strict JSON reader. It must reject trailing text, a second document, duplicate keys
 * (including ones spelled with escapes), comments, leading zeros, bad UTF-8, lone surrogates and
 * nesting deeper than 128. Numbers keep a kind (Unsigned, Negative, Float), and the u16/u32/u64
 * readers accept only unsigned values in range. Records are read through a field table either from
 * an object in any key order or from an array in field order. Other tests cover UUID and fixed
 * byte-array readers, unknown-key handling, and compact writing that parses back to an equal
 * value.
 */
#include <morv_base/strict_json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace json = morv_base::json;
using json::Value;

namespace {

// A small record to exercise the field-table helper: a required u16, an optional text, a
// defaulted bool and a required word.
enum class Colour { Red, Green };
// Words match exactly as listed, so "Red" must be capitalised and "green" must be lowercase.
// RecordForms relies on this to show that "red" is rejected.
constexpr std::array<json::Word<Colour>, 2> kColourWords{
    {{"Red", Colour::Red}, {"green", Colour::Green}}};

// These initial values are what a successful read leaves when a key is absent. For example, flag
// stays true when "flag" is missing.
struct Sample {
    uint16_t n = 0;
    std::optional<std::string> label;
    bool flag = true;
    Colour colour = Colour::Red;
};

// Each field binds to a member of s, and read_record fills those members. The order of the list,
// [n, label, flag, colour], is also the position order in array form. On failure only the error is
// passed on.
json::Result<Sample> read_sample(const Value& v) {
    Sample s;
    auto r =
        json::read_record(v, {json::required_field("n", s.n, json::read_u16),
                              json::optional_field("label", s.label, json::read_text),
                              json::default_field("flag", s.flag, json::read_bool),
                              json::required_field("colour", s.colour, json::words(kColourWords))});
    if (!r) {
        return std::unexpected(r.error());
    }
    return s;
}

// For example, nested(3) is "[[[]]]". The cases show that a depth of 128 parses and 129 does not.
std::string nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST(StrictJson, DocumentLevelRules) {
    struct Case {
        std::string text;
        bool ok;
    };
    // In the case with keys a through j, the repeated "e" comes after nine other keys, so the
    // duplicate check must cover more than the first few keys.
    const Case cases[] = {
        {R"({"a":1})", true},
        {"{\"a\":1}\n", true}, // trailing white space
        {"  [1,2] \t\r\n", true},
        {R"({"a":1} x)", false},      // trailing garbage
        {R"({"a":1}{"b":2})", false}, // two documents
        {"", false},
        {"   ", false},
        {R"({"a":1,"a":2})", false},       // duplicate key
        {R"({"a":1,"\u0061":2})", false},  // the same key spelled differently
        {R"({"x":{"k":1,"k":1}})", false}, // duplicate at depth
        {R"([{"k":1},{"k":1}])", true},    // same key in sibling objects is fine
        {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"e":0})", false},
        {R"({"a":/*c*/1})", false}, // comments
        {R"({"a":01})", false},     // leading zero
        {"\"\xff\"", false},        // invalid UTF-8
        {R"("\ud800")", false},     // lone surrogate
        {nested(128), true},
        {nested(129), false},
    };
    for (const auto& c : cases) {
        // substr keeps the failure message short for the nested cases, which are up to 258
        // characters long.
        EXPECT_EQ(json::parse(c.text).has_value(), c.ok) << c.text.substr(0, 80);
    }
}

TEST(StrictJson, NumbersKeepTheirKind) {
    // "-0" reads as the unsigned value 0, not as Negative.
    EXPECT_EQ(json::parse("-0")->kind(), json::Kind::Unsigned);
    EXPECT_EQ(*json::parse("-0")->as_unsigned(), 0u);
    EXPECT_EQ(json::parse("-5")->kind(), json::Kind::Negative);
    EXPECT_EQ(json::parse("1.0")->kind(), json::Kind::Float);
    EXPECT_EQ(json::parse("1e2")->kind(), json::Kind::Float);
    // 18446744073709551615 is 2^64 − 1, which still fits as Unsigned. One more does not fit, and
    // as the next line checks, it becomes Float instead of failing.
    EXPECT_EQ(*json::parse("18446744073709551615")->as_unsigned(), UINT64_MAX);
    EXPECT_EQ(json::parse("18446744073709551616")->kind(), json::Kind::Float);
}

// Every text here parses. A width reader succeeds only on an Unsigned value within its range, e.g.
// 65535 = 2^16 − 1 fits u16 but 65536 does not. Strings, null, booleans, negatives and floats are
// refused even when their value would fit.
TEST(StrictJson, IntegerWidths) {
    struct Case {
        const char* text;
        bool u16;
        bool u32;
        bool u64;
    };
    const Case cases[] = {
        {"0", true, true, true},
        {"-0", true, true, true},
        {"65535", true, true, true},
        {"65536", false, true, true},
        {"4294967295", false, true, true},
        {"4294967296", false, false, true},
        {"18446744073709551615", false, false, true},
        {"18446744073709551616", false, false, false},
        {"-1", false, false, false},
        {"1.0", false, false, false},
        {"1e2", false, false, false},
        {"\"1\"", false, false, false},
        {"null", false, false, false},
        {"true", false, false, false},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(json::read_u16(*v).has_value(), c.u16) << c.text;
        EXPECT_EQ(json::read_u32(*v).has_value(), c.u32) << c.text;
        EXPECT_EQ(json::read_u64(*v).has_value(), c.u64) << c.text;
    }
}

TEST(StrictJson, RecordForms) {
    struct Case {
        const char* text;
        bool ok;
    };
    // In array form the length must equal the field count exactly. Only an optional field accepts
    // null, in either form. A word may also be written as an object with one key that holds null.
    const Case cases[] = {
        {R"({"n":1,"label":"x","flag":false,"colour":"Red"})", true},
        {R"({"colour":"Red","n":1})", true}, // any key order; optional and default missing
        {R"([1,"x",false,"Red"])", true},    // array form
        {R"([1,null,false,"Red"])", true},   // optional null in array form
        {R"([1,"x",false])", false},         // one short
        {R"([1,"x",false,"Red",0])", false}, // one long
        {R"([1,"x",null,"Red"])", false},    // a default is not nullable
        {R"({"n":1,"colour":"Red","extra":0})", false}, // unknown key
        {R"({"label":"x","colour":"Red"})", false},     // missing required
        {R"({"n":null,"colour":"Red"})", false},        // required is not nullable
        {R"({"n":1,"colour":"red"})", false},           // words are exact
        {R"({"n":1,"colour":{"Red":null}})", true},     // {"Word":null}
        {R"({"n":1,"colour":{"Red":0}})", false},
        {R"({"n":1,"colour":{"Red":null,"green":null}})", false},
        {R"({"n":1,"colour":"green"})", true},
        {R"("Red")", false},
        {R"(7)", false},
    };
    for (const auto& c : cases) {
        auto s = json::parse_record(c.text, read_sample);
        // On failure, the reader's message is printed next to the input text.
        EXPECT_EQ(s.has_value(), c.ok) << c.text << (s ? "" : " -> " + s.error().message);
    }
    auto s = json::parse_record(R"({"colour":"green","n":7})", read_sample);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->n, 7);
    EXPECT_FALSE(s->label);
    // The source text has no "flag" key, so flag keeps the true that Sample starts with.
    EXPECT_TRUE(s->flag); // the default the reader set
    EXPECT_EQ(s->colour, Colour::Green);
    // In array form the positions map to n, label, flag and colour in the order the fields were
    // listed.
    s = json::parse_record(R"([7,"lbl",false,"Red"])", read_sample);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->label, "lbl");
    EXPECT_FALSE(s->flag);
}

TEST(StrictJson, UnknownKeysIgnoredWhenAsked) {
    uint64_t n = 0;
    auto v = json::parse(R"({"n":3,"other":[1,2]})");
    ASSERT_TRUE(v);
    // By default the unknown key "other" makes the whole record fail. With Ignore the same fields
    // read and n gets 3.
    EXPECT_FALSE(json::read_record(*v, {json::required_field("n", n, json::read_u64)}));
    EXPECT_TRUE(json::read_record(*v, {json::required_field("n", n, json::read_u64)},
                                  json::UnknownKeys::Ignore));
    EXPECT_EQ(n, 3u);
}

TEST(StrictJson, UuidAndBytes) {
    // The hyphenated uppercase form is accepted. The unhyphenated form, a trailing escaped NUL and
    // a number are all rejected.
    EXPECT_TRUE(json::read_uuid(*json::parse(R"("0B4C7E1A-3F5D-4E2A-9C1B-7D8E9F0A1B2C")")));
    EXPECT_FALSE(json::read_uuid(*json::parse(R"("0b4c7e1a3f5d4e2a9c1b7d8e9f0a1b2c")")));
    EXPECT_FALSE(json::read_uuid(*json::parse(R"("0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c\u0000")")));
    EXPECT_FALSE(json::read_uuid(*json::parse("12")));
    // read_bytes<2> needs exactly two elements, each in 0..255.
    EXPECT_TRUE(json::read_bytes<2>(*json::parse("[0,255]")));
    EXPECT_FALSE(json::read_bytes<2>(*json::parse("[0,256]")));
    EXPECT_FALSE(json::read_bytes<2>(*json::parse("[0]")));
    EXPECT_FALSE(json::read_bytes<2>(*json::parse("[0,1,2]")));
    EXPECT_FALSE(json::read_bytes<2>(*json::parse("[0,-1]")));
}

TEST(StrictJson, WritesCompactTextThatReadsBack) {
    const std::string text =
        R"({"a":[1,-2,3.5,null,true,false],"b":{"c":"q\"\\\n\u0001é"},"d":[],"e":{}})";
    auto v = json::parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(json::to_text(*v), text);
    EXPECT_EQ(json::parse(json::to_text(*v)), v);
}
