// The two embedded catalogs: both parse completely, define the same ids in the same order
// under the same headings, use the same variables and selectors per message, and cover every
// message id that the program's sources look up.
#include "i18n/fluent.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace file_explorer::i18n;

namespace {

std::string parse_errors_text(const FluentResource& r) {
    std::string out;
    for (const auto& e : r.errors) {
        out += "line " + std::to_string(e.line) + ": " + e.message + "\n";
    }
    return out;
}

int count_selects(const fluent_ast::Pattern& p) {
    int n = 0;
    for (const auto& el : p.elements) {
        if (!el.is_text && el.expression->kind == fluent_ast::Expression::Kind::Select) {
            ++n;
        }
    }
    return n;
}

} // namespace

TEST(I18nCatalog, BothCatalogsAreEmbeddedAndParseWithoutErrors) {
    for (const char* folder : {"en-US", "de-DE"}) {
        const std::string_view text = embedded_catalog(folder);
        ASSERT_FALSE(text.empty()) << folder;
        const FluentResource r = parse_fluent(text);
        EXPECT_TRUE(r.errors.empty()) << folder << ":\n" << parse_errors_text(r);
        // Every message line of the file made a message: none was dropped by the parser.
        size_t defined = 0;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            defined += text.substr(at).starts_with("files-") ? 1 : 0;
            if (text.find('\n', at) == std::string_view::npos) {
                break;
            }
        }
        EXPECT_GT(defined, 400u) << folder;
        EXPECT_EQ(r.messages.size(), defined) << folder;
        std::set<std::string> ids;
        for (const auto& m : r.messages) {
            EXPECT_TRUE(ids.insert(m.id).second) << folder << " defines " << m.id << " twice";
            EXPECT_TRUE(m.id.starts_with("files-")) << m.id;
            EXPECT_NE(m.value, nullptr) << m.id;
        }
    }
}

TEST(I18nCatalog, GermanMirrorsEnglishStructure) {
    const FluentResource en = parse_fluent(embedded_catalog("en-US"));
    const FluentResource de = parse_fluent(embedded_catalog("de-DE"));
    ASSERT_EQ(en.messages.size(), de.messages.size());
    for (size_t i = 0; i < en.messages.size(); ++i) {
        const auto& a = en.messages[i];
        const auto& b = de.messages[i];
        ASSERT_EQ(a.id, b.id) << "position " << i;
        ASSERT_TRUE(a.value && b.value) << a.id;
        auto va = pattern_variables(*a.value);
        auto vb = pattern_variables(*b.value);
        std::sort(va.begin(), va.end());
        std::sort(vb.begin(), vb.end());
        EXPECT_EQ(va, vb) << a.id;
        EXPECT_EQ(count_selects(*a.value), count_selects(*b.value)) << a.id;
    }
    ASSERT_EQ(en.sections.size(), 18u);
    ASSERT_EQ(de.sections.size(), 18u);
    for (size_t i = 0; i < en.sections.size(); ++i) {
        EXPECT_EQ(en.sections[i].second, de.sections[i].second) << en.sections[i].first;
    }
}

TEST(I18nCatalog, SelectorsArePluralOnNumbersWithOneAndOther) {
    for (const char* folder : {"en-US", "de-DE"}) {
        const FluentResource r = parse_fluent(embedded_catalog(folder));
        size_t plural_messages = 0;
        for (const auto& m : r.messages) {
            bool any = false;
            for (const auto& el : m.value->elements) {
                if (el.is_text || el.expression->kind != fluent_ast::Expression::Kind::Select) {
                    continue;
                }
                any = true;
                const auto& sel = *el.expression;
                ASSERT_EQ(sel.selector->kind, fluent_ast::Expression::Kind::Variable) << m.id;
                ASSERT_EQ(sel.variants.size(), 2u) << m.id;
                EXPECT_EQ(sel.variants[0].key.name, "one") << m.id;
                EXPECT_FALSE(sel.variants[0].is_default) << m.id;
                EXPECT_EQ(sel.variants[1].key.name, "other") << m.id;
                EXPECT_TRUE(sel.variants[1].is_default) << m.id;
                // The [one] branch must print the count: "one" holds other numbers than 1 in
                // many languages (0 in French, 21 in Russian...).
                const auto vars = pattern_variables(*sel.variants[0].value);
                EXPECT_NE(std::find(vars.begin(), vars.end(), sel.selector->text), vars.end())
                    << folder << " " << m.id << ": [one] does not show $" << sel.selector->text;
            }
            plural_messages += any ? 1 : 0;
        }
        EXPECT_EQ(plural_messages, 27u) << folder;
    }
}

TEST(I18nCatalog, EveryLookedUpIdExistsInEnglish) {
    const FluentResource en = parse_fluent(embedded_catalog("en-US"));
    std::set<std::string> ids;
    for (const auto& m : en.messages) {
        ids.insert(m.id);
    }
    // Whole ids in string literals; a literal ending in '-' is a prefix completed at run time
    // and does not match.
    const std::regex literal(R"re("(files-[a-z0-9-]*[a-z0-9])")re");
    const std::filesystem::path src =
        std::filesystem::path(FE_SOURCE_DIR) / "apps/file-explorer/src";
    size_t files_scanned = 0;
    std::vector<std::string> unknown;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) {
            continue;
        }
        ++files_scanned;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            const std::string id = (*it)[1];
            // Accessibility node ids and demo folder names share the prefix but are not messages.
            if (!ids.contains(id) && !id.ends_with("-demo") && id != "files-retry-folder" &&
                id != "files-history-restore") {
                unknown.push_back(entry.path().filename().string() + ": " + id);
            }
        }
    }
    EXPECT_GT(files_scanned, 0u);
    std::string list;
    for (const auto& u : unknown) {
        list += u + "\n";
    }
    EXPECT_TRUE(unknown.empty()) << list;
}

TEST(I18nCatalog, EveryMessageFormatsWithItsVariables) {
    // Selector variables go in as numbers, the rest as text, the way callers pass them.
    const std::set<std::string> numeric = {"count", "versions", "conflicts", "heads", "durable"};
    const FluentResource en = parse_fluent(embedded_catalog("en-US"));
    for (const char* tag : {"en-US", "de-DE", "fr-FR", "qps"}) {
        const LanguageId language = *LanguageId::parse(tag);
        const Localizer localizer(language);
        for (const auto& m : en.messages) {
            MessageArgs args;
            for (const auto& v : pattern_variables(*m.value)) {
                if (numeric.contains(v)) {
                    args.emplace_back(v, 2);
                } else {
                    args.emplace_back(v, "value-of-" + v);
                }
            }
            const auto text = localizer.format(m.id, &args);
            ASSERT_TRUE(text.has_value()) << tag << " " << m.id;
            EXPECT_FALSE(text->empty()) << tag << " " << m.id;
            EXPECT_EQ(text->find('{'), std::string::npos) << tag << " " << m.id << ": " << *text;
            for (const auto& a : args) {
                if (const auto* s = std::get_if<std::string>(&a.value)) {
                    EXPECT_NE(text->find(*s), std::string::npos)
                        << tag << " " << m.id << " drops $" << a.name;
                }
            }
        }
    }
}
