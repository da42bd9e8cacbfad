// The general panel's parts as recorded in a scene: the action button the keyboard is on
// carries the focus ring, in the theme's ring colour, whether it is the panel's only button or
// one of two; a remote folder panel's rows carry it while they have the keyboard.
#include "panels/panel_draw.hpp"
#include "panels/panel_geometry.hpp"

#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

using namespace file_explorer;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::ModalPanel;
using morv_ui::Rect;

namespace {

// The focus rings of the panel's body.
std::vector<Rect> rings_of(const ModalPanel& panel, const Rect& window,
                           const morv_ui::Theme& theme) {
    const auto text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Scene scene;
    panels::draw_general_body(scene, *text, theme, window, panel);
    std::vector<Rect> out;
    for (const auto& command : scene.commands()) {
        const auto* stroke = std::get_if<morv_ui::StrokeRoundedRect>(&command);
        if (stroke != nullptr && stroke->color == theme.colors.focus_ring) {
            out.push_back(stroke->rect);
        }
    }
    return out;
}

// How many of the rings lie round the part, outside its edge (the light theme outlines an
// action in the ring's own colour, on its edge).
size_t rings_round(const std::vector<Rect>& rings, const Rect& part) {
    return static_cast<size_t>(std::count_if(rings.begin(), rings.end(), [&](const Rect& r) {
        return r.left < part.left && r.right > part.right && r.top < part.top &&
               r.bottom > part.bottom;
    }));
}

} // namespace

TEST(PanelDraw, TheButtonThatHasTheKeyboardCarriesTheFocusRing) {
    const Rect window{0, 0, 800, 600};
    for (const char* theme_name : {"dark", "light", "high-contrast"}) {
        SCOPED_TRACE(theme_name);
        const morv_ui::Theme theme = *morv_ui::Theme::named(theme_name);
        // One button, a destructive one or not: Enter presses it, and it shows the ring.
        for (const ConfirmKind kind : {ConfirmKind::EmptyTrash, ConfirmKind::NearbyFailed}) {
            ModalPanel one;
            one.title = "Title";
            one.lines = {"row"};
            one.confirm = kind;
            const auto button = panels::panel_action_button_rect(window, one);
            ASSERT_TRUE(button);
            EXPECT_EQ(rings_round(rings_of(one, window, theme), *button), 1u);
        }
        // Two buttons: the ring goes with the keyboard.
        ModalPanel two;
        two.title = "Title";
        two.confirm = ConfirmKind::NearbyIncoming;
        two.second = ConfirmKind::NearbyDecline;
        const auto confirm = panels::panel_action_button_rect(window, two);
        const auto second = panels::panel_second_button_rect(window, two);
        ASSERT_TRUE(confirm && second);
        EXPECT_EQ(rings_round(rings_of(two, window, theme), *confirm), 1u);
        EXPECT_EQ(rings_round(rings_of(two, window, theme), *second), 0u);
        two.second_focused = true;
        EXPECT_EQ(rings_round(rings_of(two, window, theme), *confirm), 0u);
        EXPECT_EQ(rings_round(rings_of(two, window, theme), *second), 1u);
        // No action: no button, no ring.
        ModalPanel none;
        none.title = "Title";
        none.lines = {"row"};
        EXPECT_TRUE(rings_of(none, window, theme).empty());
    }
}

TEST(PanelDraw, TheRowsOfARemoteFolderPanelCarryTheRingWhileTheyHaveTheKeyboard) {
    const Rect window{0, 0, 800, 600};
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    ModalPanel panel;
    panel.title = "Remote";
    panel.lines = {"a.txt", "b.txt", "c.txt"};
    panel.remote = panels::RemoteFolderPart{"account", true, 1, 0, std::nullopt, false};
    const auto first = panels::general_row_rect(window, panel, 0);
    const auto last = panels::general_row_rect(window, panel, 2);
    ASSERT_TRUE(first && last);
    const std::vector<Rect> rings = rings_of(panel, window, theme);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_LT(rings[0].top, first->top);
    EXPECT_GT(rings[0].bottom, last->bottom);
    EXPECT_LT(rings[0].left, first->left);
    EXPECT_GT(rings[0].right, first->right);
    // A question asked about a row: the keyboard is on its answer, which carries the ring.
    panel.confirm = ConfirmKind::RemoteDelete;
    panel.remote->prompt = "Delete?";
    const auto button = panels::panel_action_button_rect(window, panel);
    ASSERT_TRUE(button);
    EXPECT_EQ(rings_round(rings_of(panel, window, theme), *button), 1u);
    // A name being typed: the field has the keyboard, the rows do not.
    panel.confirm.reset();
    panel.remote->typing = true;
    EXPECT_TRUE(rings_of(panel, window, theme).empty());
}
