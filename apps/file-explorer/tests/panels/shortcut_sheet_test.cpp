// The keyboard shortcut sheet keeps every line whole: at the window widths a user has, in
// English and in German, no text of the drawn sheet is shortened, each line's rows give the
// line back in order, and every row is shown. Lines are broken at spaces; a word wider than a
// row is broken between characters.
#include "panels/panel_draw.hpp"
#include "panels/panel_geometry.hpp"
#include "panels/panel_rows.hpp"
#include "panels/shortcut_sheet.hpp"

#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace file_explorer;
using file_explorer::panels::fit_panel_rows;
using file_explorer::panels::general_rows_shown;
using file_explorer::panels::modal_panel_rect;
using file_explorer::panels::ModalPanel;
using file_explorer::panels::PanelRow;
using file_explorer::panels::shortcut_sheet;
using file_explorer::panels::wrap_lines;
using morv_ui::Rect;

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

TEST(ShortcutSheet, EveryLineIsWholeAtEachWidthInEachLanguage) {
    // Each character 0.6 x size wide: wider than the real font's average, so what fits here
    // fits on screen.
    const auto text = morv_ui::TextRenderer::fixed_advance(0.6);
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    for (const char* language : {"en-US", "de-DE"}) {
        for (const double width : {1200.0, 600.0}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(width));
            ModalPanel panel = shortcut_sheet(*i18n::LanguageId::parse(language));
            const Rect window{0, 0, width, 720};
            fit_panel_rows(panel, window, *text, theme.text_body);
            morv_ui::Scene scene;
            const Rect p = panels::draw_panel_frame(scene, *text, theme, window, panel);
            panels::draw_general_body(scene, *text, theme, window, panel);

            EXPECT_EQ(general_rows_shown(window, panel), panel.rows.size());
            std::vector<std::string> drawn;
            for (const morv_ui::TextRun* run : scene.text_runs()) {
                EXPECT_EQ(run->text.find(kEllipsis), std::string::npos) << run->text;
                EXPECT_LE(run->origin.x + run->measured_width, p.right) << run->text;
                EXPECT_GE(run->origin.y, p.top);
                EXPECT_LE(run->origin.y + run->size, p.bottom) << run->text;
                drawn.push_back(run->text);
            }
            // The title, the summary over its rows, then each line over its rows.
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(drawn.front(), panel.title);
            size_t at = 1;
            const auto take_rows = [&](size_t count) {
                std::string joined;
                for (size_t k = 0; k < count && at < drawn.size(); ++k) {
                    joined += drawn[at++];
                }
                return without_spaces(joined);
            };
            EXPECT_EQ(take_rows(panel.summary_rows.size()), without_spaces(panel.summary));
            size_t row = 0;
            for (const std::string& line : panel.lines) {
                size_t count = 1;
                while (row + count < panel.rows.size() && panel.rows[row + count].continues) {
                    ++count;
                }
                EXPECT_EQ(take_rows(count), without_spaces(line));
                row += count;
            }
            EXPECT_EQ(row, panel.rows.size());
            EXPECT_EQ(at, drawn.size());
        }
    }
}

TEST(ShortcutSheet, LinesBreakAtSpacesAndLongWordsBetweenCharacters) {
    // Every character 5 wide at size 10: a row of 40 holds 8 characters.
    const auto text = morv_ui::TextRenderer::fixed_advance(0.5);
    const struct {
        std::string line;
        std::vector<PanelRow> rows;
    } cases[] = {
        {"short", {{"short", false}}},
        {"one two three", {{"one two", false}, {"three", true}}},
        {"  spaced   out  ", {{"spaced", false}, {"out", true}}},
        {"abcdefghijkl xy", {{"abcdefgh", false}, {"ijkl xy", true}}},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC",
         {{"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6", false},
          {"\xC3\xBC", true}}},
        {"", {{"", false}}},
        // A key combination stays whole where it can.
        {"Copy: Ctrl + C", {{"Copy:", false}, {"Ctrl + C", true}}},
        {"abc C / X", {{"abc", false}, {"C / X", true}}},
        // Else the last space that fits.
        {"Ctrl + C / X", {{"Ctrl + C", false}, {"/ X", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(wrap_lines({c.line}, *text, 10, 40), c.rows);
    }
    // Each line starts its own row.
    EXPECT_EQ(wrap_lines({"a", "b"}, *text, 10, 40),
              (std::vector<PanelRow>{{"a", false}, {"b", false}}));
}

} // namespace
