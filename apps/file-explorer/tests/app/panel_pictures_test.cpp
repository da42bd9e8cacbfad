// The modal panels as pixels: the window drawn with the real text renderer and the cairo
// renderer, as the screen and the screenshot mode show it. The scrim really darkens the window,
// the close box stands out from the panel, the destructive button is tinted, and the history
// panel marks its selected row. Each picture is also written to <build>/shots/ for a person to
// look at.
#include "history_fixture.hpp"
#include "panels/panel_geometry.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_ui/renderer.hpp>

#include <cmath>

using namespace file_explorer;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::history_layout;
using file_explorer::panels::history_row_rect;
using file_explorer::panels::modal_panel_rect;
using file_explorer::panels::panel_action_button_rect;
using file_explorer::panels::panel_close_box_rect;
using namespace history_test;

namespace {

struct Picture {
    morv_ui::RenderedFrame frame;

    // The window as the loop draws it: the widgets, then everything above them.
    static Picture of(FileExplorerWidget& w, uint32_t width, uint32_t height, const char* name) {
        static const auto text = morv_ui::TextRenderer::create();
        const morv_ui::Theme theme = morv_ui::Theme::dark().with_reduced_motion(true);
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, *text, theme};
        w.draw_with_presence(ctx);
        w.draw_overlay(ctx);
        Picture p{morv_ui::OffscreenRenderer(width, height).render_resilient(scene)};
        if (name != nullptr) {
            const auto png = morv_ui::OffscreenRenderer::encode_png(p.frame);
            EXPECT_TRUE(png);
            std::filesystem::create_directories(std::filesystem::path(FE_BINARY_DIR) / "shots");
            if (png) {
                const auto path = std::filesystem::path(FE_BINARY_DIR) / "shots" / name;
                EXPECT_TRUE(atomic_file::write(
                    path,
                    std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
            }
        }
        return p;
    }
    // Brightness 0..765 of the pixel under the point.
    int brightness(double x, double y) const {
        const auto px = frame.rgba_at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        return px[0] + px[1] + px[2];
    }
};

} // namespace

TEST(PanelPictures, ConfirmationPanel) {
    HistoryRoot r;
    r.select("plain.txt");
    const Picture before = Picture::of(r.w(), 800, 600, nullptr);
    // Deleting inside the trash asks first.
    r.w().run_command(cmd::TrashSelection{});
    r.w().navigate_to(r.tmp / "data" / "Trash" / "files");
    r.w().run_command(cmd::SelectAll{});
    r.w().run_command(cmd::TrashSelection{});
    ASSERT_EQ(r.w().modal_panel()->confirm, ConfirmKind::PermanentDelete);
    r.layout();
    const Picture shot = Picture::of(r.w(), 800, 600, "confirmation-panel.png");

    const morv_ui::Rect bounds{0, 0, 800, 600};
    const morv_ui::Rect p = modal_panel_rect(bounds, *r.w().modal_panel());
    // The scrim darkens the window around the panel.
    EXPECT_LT(shot.brightness(10, 300), before.brightness(10, 300));
    // The close box's outline stands out from the panel around it.
    const morv_ui::Rect box = panel_close_box_rect(p);
    const double y = box.center().y;
    EXPECT_GT(std::abs(shot.brightness(std::floor(box.left), y) - shot.brightness(box.left - 6, y)),
              20);
    // The destructive button is tinted inside, not just outlined.
    const morv_ui::Rect button = *panel_action_button_rect(bounds, r.w().modal_panel());
    const auto inside = shot.frame.rgba_at(static_cast<uint32_t>(button.left + 6),
                                           static_cast<uint32_t>(button.top + 4));
    const auto panel_px = shot.frame.rgba_at(static_cast<uint32_t>(p.left + 6),
                                             static_cast<uint32_t>(button.top + 4));
    EXPECT_GT(inside[0], panel_px[0] + 10); // the danger colour is red
}

TEST(PanelPictures, HistoryPanelWideAndNarrow) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    ASSERT_TRUE(records_fixtures::set_attr(r.file(), "user.morv.history-preview." + kOlder,
                                           "# Launch brief\n\nShip: Friday\nOwner: Ada\n"));
    test_support::write_file(r.file(), "# Launch brief\n\nShip: Monday\nOwner: Ada\n");
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    r.w().run_command(cmd::PreviewVersion{id16(kOlder)});
    r.finish_jobs();
    r.w().run_command(cmd::ToggleCompare{});

    struct Size {
        float width, height;
        const char* name;
        bool narrow;
    } sizes[] = {{1200, 720, "history-panel-wide.png", false},
                 {560, 720, "history-panel-narrow.png", true}};
    for (const auto& s : sizes) {
        r.layout(s.width, s.height);
        const Picture shot = Picture::of(r.w(), static_cast<uint32_t>(s.width),
                                         static_cast<uint32_t>(s.height), s.name);
        const morv_ui::Rect bounds{0, 0, s.width, s.height};
        const auto& panel = r.w().modal_panel();
        EXPECT_EQ(history_layout(modal_panel_rect(bounds, *panel)).narrow, s.narrow);
        // The selected (older) row is outlined in the accent colour: its left edge is bluer than
        // the panel beside it.
        const morv_ui::Rect row = *history_row_rect(bounds, panel, 0);
        const auto edge = shot.frame.rgba_at(static_cast<uint32_t>(row.left),
                                             static_cast<uint32_t>(row.center().y));
        const auto beside = shot.frame.rgba_at(static_cast<uint32_t>(row.left - 8),
                                               static_cast<uint32_t>(row.center().y));
        EXPECT_GT(edge[2], beside[2] + 20) << s.name;
    }
}
