// The Fluent engine on small resources: the syntax our catalogs use, its indentation rules,
// error recovery, and resolution failures that must discard the whole result.
#include "i18n/fluent.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::i18n;

namespace {

// Dereferences the parse result without a check, so every tag passed here must be one that
// LanguageId::parse accepts; all tags used in this file are plain language or language-region
// tags.
LanguageId lang(const char* tag) {
    return *LanguageId::parse(tag);
}

std::shared_ptr<const FluentBundle> bundle(const char* tag, std::string_view source) {
    return load_bundle(lang(tag), source);
}

// Converts the test's MessageArgs into FluentArgs and formats without collecting errors, so a
// failed resolution shows only as std::nullopt; the test that needs the error text calls format
// directly.
std::optional<std::string> fmt(const FluentBundle& b, std::string_view id,
                               const MessageArgs& args = {}) {
    return b.format(id, to_fluent_args(args));
}

// The sample holds one example of each construct the catalogs rely on: comments and section
// headings, inline and block values, selects placed inline and on their own line, string-literal
// escapes, numeric variant keys, a message reference, a reference cycle, an attribute-only
// message, trailing spaces and a blank line inside a value.
constexpr std::string_view kSample = R"(# A comment
## Section one

simple = Open
spaced = { $base }  ·  { $count } selected
multi =
    First line
    second line
      indented more
inline-then-block = Start
    continued
after-select = Keeping { $count ->
        [one] { $count } item
       *[other] { $count } items
    } offline
block-select =
    { $n ->
        [one] one { $n }
       *[other] many { $n }
    }
literal = { "{" }braces{ "}" } and { "\u00E9" }
number-key = { $n ->
        [0] none
        [one] one
       *[other] other
    }
ref = See { simple }
cycle-a = { cycle-b }
cycle-b = { cycle-a }
attrs-only =
    .label = Label
trailing = Text with trailing spaces   

## Section two
with-blank-line =
    para one

    para two
)";

} // namespace

TEST(I18nFluent, ParsesTheSubsetWithoutErrors) {
    const FluentResource r = parse_fluent(kSample);
    // Each parse error is reported with its line before the section checks, so a regression in one
    // construct names the line it broke on rather than failing only on a count.
    for (const auto& e : r.errors) {
        ADD_FAILURE() << "line " << e.line << ": " << e.message;
    }
    // Only the two "##" lines make sections; the single "#" comment line does not.
    ASSERT_EQ(r.sections.size(), 2u);
    EXPECT_EQ(r.sections[0].first, "Section one");
    EXPECT_EQ(r.sections[0].second, 0u);
    EXPECT_EQ(r.sections[1].first, "Section two");
}

// The indentation cases: "multi" loses the four spaces its lines share but keeps the two extra on
// its third line; "inline-then-block" joins the inline start and the indented line with a newline;
// "trailing" drops the spaces after its text; "with-blank-line" keeps the blank line as an empty
// line between the two paragraphs.
TEST(I18nFluent, FormatsValuesByTheIndentationRules) {
    auto b = bundle("en-US", kSample);
    struct Case {
        const char* id;
        MessageArgs args;
        const char* expected;
    };
    // Worked select: after-select with count 1 matches [one] and gives "Keeping 1 item offline",
    // while count 0 has no [0] key, so English puts it in "other", giving "0 items"; number-key
    // shows an exact [0] key is tried before the plural category.
    const std::vector<Case> cases = {
        {"simple", {}, "Open"},
        {"spaced", {{"base", "5 items"}, {"count", 2}}, "5 items  ·  2 selected"},
        {"multi", {}, "First line\nsecond line\n  indented more"},
        {"inline-then-block", {}, "Start\ncontinued"},
        {"after-select", {{"count", 1}}, "Keeping 1 item offline"},
        {"after-select", {{"count", 0}}, "Keeping 0 items offline"},
        {"block-select", {{"n", 1}}, "one 1"},
        {"block-select", {{"n", 7}}, "many 7"},
        {"literal", {}, "{braces} and é"},
        {"number-key", {{"n", 0}}, "none"},
        {"number-key", {{"n", 1}}, "one"},
        {"number-key", {{"n", 2}}, "other"},
        {"ref", {}, "See Open"},
        {"trailing", {}, "Text with trailing spaces"},
        {"with-blank-line", {}, "para one\n\npara two"},
    };
    for (const auto& c : cases) {
        // The id is streamed with each failure so a mismatch inside the loop names its case.
        EXPECT_EQ(fmt(*b, c.id, c.args), std::optional<std::string>(c.expected)) << c.id;
    }
}

TEST(I18nFluent, UnresolvedReferencesDiscardTheResult) {
    auto b = bundle("en-US", kSample);
    std::vector<std::string> errors;
    // spaced needs both $base and $count; with only base given, the whole message becomes
    // std::nullopt rather than text with a gap, and exactly one error is collected, naming the
    // missing variable.
    EXPECT_EQ(b->format("spaced", to_fluent_args({{"base", "x"}}), &errors), std::nullopt);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("count"), std::string::npos);
    // A selector without its variable falls to the default variant but still fails.
    EXPECT_EQ(fmt(*b, "after-select"), std::nullopt);
    // cycle-a refers to cycle-b, which refers back to cycle-a; resolution must stop and fail
    // instead of recursing without end.
    EXPECT_EQ(fmt(*b, "cycle-a"), std::nullopt);
    // attrs-only has an attribute but no value, so formatting it fails even though has_message
    // still reports it as present.
    EXPECT_EQ(fmt(*b, "attrs-only"), std::nullopt);
    EXPECT_EQ(fmt(*b, "no-such-message"), std::nullopt);
    EXPECT_TRUE(b->has_message("attrs-only"));
}

TEST(I18nFluent, BrokenEntriesBecomeJunkAndTheRestStillWorks) {
    constexpr std::string_view source = "good-one = One\n"
                                        "broken = Unbalanced } brace\n"
                                        "  still part of the junk\n"
                                        "no-default = { $n ->\n"
                                        "    [one] x\n"
                                        "    [other] y\n"
                                        "  }\n"
                                        "-term = Terms are not used\n"
                                        "#missing space after the mark\n"
                                        "good-two = Two\n"
                                        "good-one = Defined twice\n";
    const FluentResource r = parse_fluent(source);
    ASSERT_EQ(r.errors.size(), 4u);
    EXPECT_EQ(r.errors[0].line, 2u);
    EXPECT_EQ(r.errors[1].line, 4u);
    EXPECT_EQ(r.errors[2].line, 8u);
    EXPECT_EQ(r.errors[3].line, 9u);
    auto b = std::make_shared<FluentBundle>(lang("en-US"));
    // add_resource reports ids defined more than once, and the first definition stays in force, as
    // the "One" below shows.
    const auto duplicates = b->add_resource(r);
    EXPECT_EQ(duplicates, std::vector<std::string>{"good-one"});
    EXPECT_EQ(fmt(*b, "good-one"), "One");
    EXPECT_EQ(fmt(*b, "good-two"), "Two");
    // Entries that became junk register no message at all.
    EXPECT_FALSE(b->has_message("broken"));
    EXPECT_FALSE(b->has_message("no-default"));
}

// The plural category comes from the bundle's language: English puts 0 in "other" but French puts
// it in "one"; 1.5 is "other" in English; a uint64_t 1 selects like an int 1; the text "1" matches
// no category and falls to the *[other] default.
TEST(I18nFluent, PluralCategoriesFollowTheBundleLanguage) {
    constexpr std::string_view source = "n = { $n ->\n"
                                        "        [one] one:{ $n }\n"
                                        "       *[other] other:{ $n }\n"
                                        "    }\n";
    struct Case {
        const char* lang;
        MessageArg arg;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"en-US", {"n", 0}, "other:0"},
        {"en-US", {"n", 1}, "one:1"},
        {"en-US", {"n", 2}, "other:2"},
        {"de-DE", {"n", 1}, "one:1"},
        {"de-AT", {"n", 2}, "other:2"},
        {"fr-FR", {"n", 0}, "one:0"},
        {"fr-FR", {"n", 1}, "one:1"},
        {"en-US", {"n", 1.5}, "other:1.5"},
        {"en-US", {"n", uint64_t{1}}, "one:1"},
        {"en-US", {"n", "1"}, "other:1"}, // text never selects a plural category
    };
    for (const auto& c : cases) {
        // A new bundle per case, because a bundle's language is fixed when it is built.
        auto b = bundle(c.lang, source);
        EXPECT_EQ(fmt(*b, "n", {c.arg}), std::optional<std::string>(c.expected))
            << c.lang << " " << c.expected;
    }
}

TEST(I18nFluent, ArgumentsAreOrderedByNameAndLaterValuesWin) {
    // The list folds into a name-keyed map: the later "zeta" replaces the earlier one (number 1
    // becomes text "two"), and iteration runs in name order, so "alpha" comes first although it
    // was given second.
    const FluentArgs args = to_fluent_args({{"zeta", 1}, {"alpha", "a"}, {"zeta", "two"}});
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args.begin()->first, "alpha");
    EXPECT_EQ(std::get<std::string>(args.at("zeta")), "two");
}

TEST(I18nFluent, NumbersFormatAsPlainDecimals) {
    // Numbers print as plain decimals with no grouping: the uint64_t maximum prints exactly, a
    // whole double drops its ".0", and 0.1 prints as "0.1".
    EXPECT_EQ(fluent_number_text(FluentValue{int64_t{-1234567}}), "-1234567");
    EXPECT_EQ(fluent_number_text(FluentValue{uint64_t{18446744073709551615u}}),
              "18446744073709551615");
    EXPECT_EQ(fluent_number_text(FluentValue{2.0}), "2");
    EXPECT_EQ(fluent_number_text(FluentValue{0.1}), "0.1");
}

TEST(I18nFluent, MessageArgAcceptsCommonTypesWithoutCasts) {
    const std::string name = "notes.txt";
    const std::string_view view = "view";
    // Signed types (int, long, int64_t) become int64_t, unsigned ones (unsigned, size_t, uint64_t)
    // become uint64_t, a double stays a double, and every text-like value, the filesystem path
    // included, becomes std::string.
    const MessageArgs args = {{"int", 1},
                              {"unsigned", 2u},
                              {"long", 3L},
                              {"size", size_t{4}},
                              {"i64", int64_t{-5}},
                              {"u64", uint64_t{6}},
                              {"double", 7.5},
                              {"string", name},
                              {"view", view},
                              {"literal", "text"},
                              {"path", std::filesystem::path("/tmp/caf\xe9")}};
    EXPECT_EQ(std::get<int64_t>(args[0].value), 1);
    EXPECT_EQ(std::get<uint64_t>(args[1].value), 2u);
    EXPECT_EQ(std::get<int64_t>(args[2].value), 3);
    EXPECT_EQ(std::get<uint64_t>(args[3].value), 4u);
    EXPECT_EQ(std::get<int64_t>(args[4].value), -5);
    EXPECT_EQ(std::get<uint64_t>(args[5].value), 6u);
    EXPECT_EQ(std::get<double>(args[6].value), 7.5);
    EXPECT_EQ(std::get<std::string>(args[7].value), "notes.txt");
    EXPECT_EQ(std::get<std::string>(args[8].value), "view");
    EXPECT_EQ(std::get<std::string>(args[9].value), "text");
    EXPECT_EQ(std::get<std::string>(args[10].value), "/tmp/caf\uFFFD"); // bytes that are not UTF-8
}
