// What the working area shows when there are no entries to list: the error card with its
// retry button below the centre, the empty-folder note (the Trash's own icon in the Trash),
// and nothing at all when the window leaves no room for the content.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <morv_ui/button.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using test_support::ScopedEnv;
using test_support::TempDir;

// Shared setup for each test. The members are built in declaration order, so `tmp` exists before
// the two environment variables point into it. XDG_DATA_HOME becomes tmp/data, which holds the
// Trash folder the empty-Trash case opens. MORV_WORKSPACE_ROOTS names the folder tmp/none, which
// is never created.
struct Fixture {
    TempDir tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "none").c_str()};
    // Constructed in the body, after both ScopedEnv members have already changed the environment,
    // so the widget reads the temporary data home and roots.
    std::unique_ptr<FileExplorerWidget> widget;
    // A fixed-advance renderer gives text widths that do not depend on installed fonts. `frame`
    // reads this pointer on every call, so a test can replace it before drawing, as the
    // label-growth test does.
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();

    Fixture() {
        fs::create_directories(tmp / "start");
        widget =
            std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home", morv_ui::UserDirs());
    }
    FileExplorerWidget& w() { return *widget; }
    // Lays the window out at this size and draws one frame.
    morv_ui::Scene frame(float width, float height) {
        // A fresh layout tree is built for every frame at scale 1.0. `apply_layout` at origin {0,
        // 0} puts `content_rect` and the retry button's bounds in window coordinates, and those
        // bounds are only set once it has run. Only `draw` runs, not `draw_overlay`.
        morv_ui::LayoutTree tree;
        morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
        auto root = widget->build_layout(tree, ctx);
        EXPECT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(width),
                                               morv_ui::AvailableSpace::definite(height)}));
        widget->apply_layout(tree, root, {0, 0});
        morv_ui::Scene scene;
        morv_ui::DrawContext draw{scene, *text, theme};
        widget->draw(draw);
        return scene;
    }
};

TEST(Placeholders, AFailedListingShowsTheCardWithTheRetryButtonBelowTheCentre) {
    Fixture f;
    f.w().navigate_to(f.tmp / "missing");
    ASSERT_TRUE(f.w().load_error());
    const morv_ui::Scene scene = f.frame(800, 600);
    const morv_ui::Rect area = f.w().content_rect();
    // The placeholders are placed relative to the centre of the content area. For example, if the
    // area were {0, 40, 800, 600}, then cx = 400 and cy = 320, and the button would be expected at
    // {336, 388, 464, 424}.
    const double cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    // Exact equality: a 128-wide, 36-high button whose top sits 68 below the centre.
    EXPECT_EQ(f.w().retry_button().widget_bounds(),
              (morv_ui::Rect{cx - 64, cy + 68, cx + 64, cy + 104}));
    EXPECT_TRUE(scene.find_text(i18n::message("files-load-error-title")));
    EXPECT_TRUE(scene.find_text(i18n::message("files-try-again")));
    // A failed listing also has no entries, yet it must show the error card and not the
    // empty-folder note.
    EXPECT_FALSE(scene.find_text(i18n::message("files-empty-folder")));
}

TEST(Placeholders, TheCardHoldsTheSpinnerAndTheRetryButtonWithItsPadding) {
    // What the card must hold, 16 (its padding) clear of each edge: the retry button below the
    // centre, or the spinner above it.
    const struct {
        const char* what;
        bool error;
    } cases[] = {{"error", true}, {"loading", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Fixture for each case, so the loading state never inherits the demo error.
        Fixture f;
        if (c.error) {
            f.w().show_demo_load_error();
        } else {
            f.w().show_loading_state();
        }
        const morv_ui::Scene scene = f.frame(800, 600);
        const morv_ui::Rect area = f.w().content_rect();
        const double cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
        // The spinner box is 28 square, centred on cx, and runs from 76 to 48 above the centre.
        // `padded` widens either rectangle by 16 on every side, so the button case needs a card
        // spanning at least cx-80..cx+80 and cy+52..cy+120.
        const morv_ui::Rect held = c.error ? morv_ui::Rect{cx - 64, cy + 68, cx + 64, cy + 104}
                                           : morv_ui::Rect{cx - 14, cy - 76, cx + 14, cy - 48};
        const morv_ui::Rect padded{held.left - 16, held.top - 16, held.right + 16,
                                   held.bottom + 16};
        const auto* title = scene.find_text(
            i18n::message(c.error ? "files-load-error-title" : "files-loading-title"));
        ASSERT_TRUE(title);
        bool holds = false;
        // Any single rounded fill that contains the title's origin and encloses all of `padded`
        // passes. Other fills, such as the button's own, are ignored because they do not contain
        // the title.
        for (const auto* fill : scene.all<morv_ui::FillRoundedRect>()) {
            const morv_ui::Rect& r = fill->rect;
            // The card: the rounded fill behind the title.
            if (r.contains(title->origin) && r.left <= padded.left && r.right >= padded.right &&
                r.top <= padded.top && r.bottom >= padded.bottom) {
                holds = true;
            }
        }
        EXPECT_TRUE(holds);
    }
}

TEST(Placeholders, AnEmptyFolderGetsItsNoteAndTheTrashItsOwnIcon) {
    const struct {
        const char* what;
        bool trash;
        uint8_t icon;
        const char* text;
    } cases[] = {{"folder", false, morv_ui::icons::kFolder, "files-empty-folder"},
                 {"trash", true, morv_ui::icons::kTrash, "files-empty-trash"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The Trash's files folder sits under the XDG_DATA_HOME set by the fixture. The ordinary
        // case opens tmp/start, which the constructor created empty.
        f.w().navigate_to(c.trash ? f.tmp / "data" / "Trash" / "files" : f.tmp / "start");
        const morv_ui::Scene scene = f.frame(800, 600);
        const morv_ui::Rect area = f.w().content_rect();
        const double cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
        bool found = false;
        for (const auto* icon : scene.all<morv_ui::DrawIcon>()) {
            // Only an icon in exactly this 40-square box counts: centred on cx, with its bottom 10
            // above the centre. If it moves by any amount, `found` stays false.
            if (icon->box == morv_ui::Rect{cx - 20, cy - 50, cx + 20, cy - 10}) {
                EXPECT_EQ(icon->icon.code, c.icon);
                EXPECT_EQ(icon->stroke_width, 1.5);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        const auto* note = scene.find_text(i18n::message(c.text));
        ASSERT_TRUE(note);
        // The note is centred on its measured width, and its origin sits 0.2 of the base text size
        // above the centre. With a base size of 15, that is cy - 3.
        EXPECT_DOUBLE_EQ(note->origin.x + note->measured_width / 2, cx);
        EXPECT_DOUBLE_EQ(note->origin.y, cy - 0.2 * f.theme.base_text_size());
    }
}

TEST(Placeholders, NoRoomForTheContentDrawsNoPlaceholder) {
    // Both placeholder kinds are checked: an empty folder and a missing one.
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "error card" : "empty note");
        Fixture f;
        f.w().navigate_to(failed ? f.tmp / "missing" : f.tmp / "start");
        // A window as high as its toolbar leaves the content at most 1 high.
        const morv_ui::Scene scene = f.frame(800, 1);
        ASSERT_LE(f.w().content_rect().height(), 1);
        EXPECT_FALSE(scene.find_text(i18n::message("files-empty-folder")));
        EXPECT_FALSE(scene.find_text(i18n::message("files-load-error-title")));
    }
}

} // namespace

namespace {

TEST(Placeholders, TheCardGrowsToHoldTheWholeLabelOfItsButton) {
    // The German label, measured wider than the English one's 128-pixel button leaves room
    // for: the button grows, stays centred, draws its label whole, and the card holds it.
    Fixture f;
    // Set before `frame`, so both layout and drawing measure with this advance. Each later frame
    // call uses it too.
    f.text = morv_ui::TextRenderer::fixed_advance(0.6);
    const std::string label =
        i18n::format_message(*i18n::LanguageId::parse("de-DE"), "files-try-again", nullptr);
    ASSERT_EQ(label, "Erneut versuchen");
    // The label is set before the error state is shown and laid out, so the button's size is
    // computed from the German text.
    f.w().retry_button().set_label(label);
    f.w().show_demo_load_error();
    const morv_ui::Scene scene = f.frame(800, 600);
    const morv_ui::Rect area = f.w().content_rect();
    const double cx = (area.left + area.right) / 2;
    const morv_ui::Rect button = f.w().retry_button().widget_bounds();
    // Wider than the 128 pixels that the English button gets in the first test, while its midpoint
    // still lands on cx.
    EXPECT_GT(button.width(), 128);
    EXPECT_DOUBLE_EQ((button.left + button.right) / 2, cx);
    const auto* drawn = scene.find_text(label);
    ASSERT_NE(drawn, nullptr);
    // The whole measured run of the label must fit between the button's left and right edges.
    EXPECT_GE(drawn->origin.x, button.left);
    EXPECT_LE(drawn->origin.x + drawn->measured_width, button.right);
    const auto* title = scene.find_text(i18n::message("files-load-error-title"));
    ASSERT_NE(title, nullptr);
    bool holds = false;
    for (const auto* fill : scene.all<morv_ui::FillRoundedRect>()) {
        const morv_ui::Rect& r = fill->rect;
        // Only the horizontal 16-pixel margin around the grown button is checked here. The
        // vertical fit is covered by the earlier card test.
        if (r.contains(title->origin) && r.left <= button.left - 16 &&
            r.right >= button.right + 16) {
            holds = true;
        }
    }
    EXPECT_TRUE(holds);
}

} // namespace
