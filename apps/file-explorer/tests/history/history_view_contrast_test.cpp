// Every text of the version-history panel reads at 4.5:1 or more (WCAG AA) against what lies
// under it, in each theme and at both of the panel's layouts: the rows (the selected one on its
// tint, the avatars' letters on their discs), the details, the comparison's kept, removed and
// added lines, and the three buttons (the restore button in the accent). Measured in the
// recorded scene (contrast_readings.hpp).
#include "contrast_readings.hpp"
#include "history/history_view.hpp"
#include "panels/panel_draw.hpp"

#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::history::DiffLine;
using file_explorer::history::HistoryRowTexts;
using file_explorer::history::HistoryViewTexts;

namespace {

HistoryViewTexts comparing_texts() {
    HistoryViewTexts texts;
    texts.rows = {HistoryRowTexts{"A", "Edited (current version)", "Ann · today"},
                  HistoryRowTexts{"B", "Created", "Bob · yesterday"},
                  HistoryRowTexts{"C", "Renamed", "Cy · last week"}};
    texts.selected = 1;
    texts.detail_title = "Compare with current";
    texts.detail_lines = {"Action: Created", "By: Bob"};
    texts.compare = true;
    texts.diff = std::vector<DiffLine>{{' ', "kept"}, {'-', "removed"}, {'+', "added"}};
    texts.activity_label = "Show activity";
    texts.compare_label = "Hide comparison";
    texts.restore_label = "Restore selected";
    texts.restore_emphasis = true;
    return texts;
}

TEST(HistoryViewContrast, EveryTextReadsAtLeastAtAA) {
    const auto text = morv_ui::TextRenderer::fixed_advance();
    const HistoryViewTexts texts = comparing_texts();
    for (const char* theme_name : {"dark", "light", "high-contrast"}) {
        const morv_ui::Theme theme = *morv_ui::Theme::named(theme_name);
        // Wide (timeline beside the details) and narrow (timeline above them).
        for (const morv_ui::Rect window :
             {morv_ui::Rect{0, 0, 1200, 800}, morv_ui::Rect{0, 0, 600, 800}}) {
            SCOPED_TRACE(std::string(theme_name) + " " + std::to_string(window.width()));
            panels::ModalPanel panel;
            panel.title = "History";
            panel.summary = "notes.txt";
            panel.history = panels::HistoryPanelState{};
            morv_ui::Scene scene;
            const morv_ui::Rect p = panels::draw_panel_frame(scene, *text, theme, window, panel);
            history::draw_history_body(scene, *text, theme, p, texts);
            const auto all = contrast_test::readings(scene, theme.colors.window_background,
                                                     [](const morv_ui::TextRun&) { return true; });
            std::vector<std::string> seen;
            for (const contrast_test::Reading& r : all) {
                EXPECT_GE(r.ratio, morv_ui::kTextContrast) << '"' << r.text << '"';
                seen.push_back(r.text);
            }
            // The selected row, the removed line and the emphasised button were measured.
            for (const char* wanted :
                 {"Bob · yesterday", "- removed", "+ added", "Restore selected", "B"}) {
                EXPECT_NE(std::find(seen.begin(), seen.end(), wanted), seen.end()) << wanted;
            }
        }
    }
}

} // namespace
