// Every text of a general panel reads at 4.5:1 or more (WCAG AA) against what lies under it, in
// each theme: the title, the summary, the rows (a remote folder panel's picked row too) and the
// label of every action button, the destructive ones on their reddish tint included, with the
// keyboard on either of two buttons. Measured in the recorded scene (contrast_readings.hpp).
#include "contrast_readings.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_draw.hpp"

#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::ModalPanel;

namespace {

ModalPanel panel_with(ConfirmKind confirm, std::optional<ConfirmKind> second) {
    ModalPanel panel;
    panel.title = "Title";
    panel.summary = "Summary";
    panel.lines = {"first row", "second row"};
    panel.confirm = confirm;
    panel.second = second;
    return panel;
}

TEST(PanelContrast, EveryTextReadsAtLeastAtAA) {
    std::vector<ModalPanel> panels;
    for (uint8_t kind = 0; kind <= static_cast<uint8_t>(ConfirmKind::NearbyCancel); ++kind) {
        panels.push_back(panel_with(static_cast<ConfirmKind>(kind), std::nullopt));
    }
    // Two buttons, the keyboard on each in turn.
    for (const bool second_focused : {false, true}) {
        ModalPanel two = panel_with(ConfirmKind::NearbyIncoming, ConfirmKind::NearbyDecline);
        two.second_focused = second_focused;
        panels.push_back(two);
        ModalPanel dangerous = panel_with(ConfirmKind::EmptyTrash, ConfirmKind::PermanentDelete);
        dangerous.second_focused = second_focused;
        panels.push_back(dangerous);
    }
    // A remote folder panel with a picked row.
    ModalPanel remote = panel_with(ConfirmKind::RemoteDelete, std::nullopt);
    remote.remote = panels::RemoteFolderPart{"account", true, 1, 0, std::nullopt, false};
    panels.push_back(remote);

    const auto text = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Rect window{0, 0, 800, 600};
    for (const char* theme_name : {"dark", "light", "high-contrast"}) {
        const morv_ui::Theme theme = *morv_ui::Theme::named(theme_name);
        for (size_t k = 0; k < panels.size(); ++k) {
            SCOPED_TRACE(std::string(theme_name) + " panel " + std::to_string(k));
            const ModalPanel& panel = panels[k];
            morv_ui::Scene scene;
            panels::draw_panel_frame(scene, *text, theme, window, panel);
            panels::draw_general_body(scene, *text, theme, window, panel);
            const auto all = contrast_test::readings(scene, theme.colors.window_background,
                                                     [](const morv_ui::TextRun&) { return true; });
            // Title, summary, both rows and each button's label.
            EXPECT_EQ(all.size(), 4u + (panel.second ? 2u : 1u));
            for (const contrast_test::Reading& r : all) {
                EXPECT_GE(r.ratio, morv_ui::kTextContrast) << '"' << r.text << '"';
            }
        }
    }
}

TEST(PanelContrast, DestructiveLabelsStayReddish) {
    // Made to read, the label of a button that removes data keeps the danger colour's hue:
    // more red than green or blue.
    const auto text = morv_ui::TextRenderer::fixed_advance();
    for (const char* theme_name : {"dark", "light", "high-contrast"}) {
        SCOPED_TRACE(theme_name);
        const morv_ui::Theme theme = *morv_ui::Theme::named(theme_name);
        morv_ui::Scene scene;
        panels::draw_general_body(scene, *text, theme, {0, 0, 800, 600},
                                  panel_with(ConfirmKind::EmptyTrash, std::nullopt));
        const morv_ui::TextRun* label =
            scene.find_text(i18n::message(panels::confirm_message_id(ConfirmKind::EmptyTrash)));
        ASSERT_NE(label, nullptr);
        EXPECT_GT(label->color.r, label->color.g);
        EXPECT_GT(label->color.r, label->color.b);
    }
}

} // namespace
