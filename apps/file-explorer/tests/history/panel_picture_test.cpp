// The modal panel's recorded drawing: a frame that finds the panel and everything it is drawn
// from as they were reuses the recording without measuring texts again; any change, or a
// forgotten panel, records it afresh.
#include "history/panel_picture.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace file_explorer;
using file_explorer::history::PanelPictureCache;
using file_explorer::identities::IdentityDirectory;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::HistoryPanelState;
using file_explorer::panels::ModalPanel;

namespace {

// The fixed-advance renderer, counting what it measures.
class CountingText final : public morv_ui::TextRenderer {
public:
    // Counts every call and then hands it to the fixed-advance renderer, so widths and heights
    // match the plain renderer and only the count is added.
    double measure(std::string_view text, float size, morv_ui::FontWeight weight) const override {
        ++measured;
        return inner_->measure(text, size, weight);
    }
    double line_height(float size) const override { return inner_->line_height(size); }
    // Mutable because measure is const; the test reads the count and resets it to zero between
    // frames.
    mutable size_t measured = 0;

private:
    // Each CountingText holds its own fixed-advance renderer, which does all the measuring.
    std::shared_ptr<morv_ui::TextRenderer> inner_ = morv_ui::TextRenderer::fixed_advance();
};

// A permanent-delete confirmation with a title, a summary and two lines, and no history state.
ModalPanel confirmation() {
    ModalPanel panel;
    panel.title = "Delete permanently?";
    panel.summary = "Two items";
    panel.lines = {"a.txt", "b.txt"};
    panel.confirm = ConfirmKind::PermanentDelete;
    return panel;
}

// A history panel for one path with two versions, where the second version is the only head and
// the first is selected; one case moves the selection to 1.
ModalPanel history_panel() {
    ModalPanel panel;
    panel.title = "History";
    HistoryPanelState h;
    h.path = "/w/notes.txt";
    h.versions.resize(2);
    h.versions[0].id = "11111111-1111-4111-8111-111111111111";
    h.versions[1].id = "22222222-2222-4222-8222-222222222222";
    h.heads = {h.versions[1].id};
    h.selected = 0;
    panel.history = std::move(h);
    return panel;
}

// The parts of a frame that a case may change besides the cache: the panel, an 800 x 600 window
// and the dark theme.
struct Inputs {
    ModalPanel panel;
    morv_ui::Rect window{0, 0, 800, 600};
    morv_ui::Theme theme = morv_ui::Theme::dark();
};

// Each case records a first frame, applies its change, and draws again; recorded_again says
// whether the second frame must measure more than once, which means it was recorded afresh.
TEST(PanelPictureCache, RecordsAgainOnlyWhenWhatItIsDrawnFromChanged) {
    const struct {
        const char* what;
        std::function<ModalPanel()> make;
        std::function<void(Inputs&, PanelPictureCache&)> change;
        bool recorded_again;
    } cases[] = {
        {"nothing changed", confirmation, [](Inputs&, PanelPictureCache&) {}, false},
        {"nothing changed in a history panel", history_panel, [](Inputs&, PanelPictureCache&) {},
         false},
        {"the summary", confirmation,
         [](Inputs& in, PanelPictureCache&) { in.panel.summary = "One"; }, true},
        {"the history panel's selection", history_panel,
         [](Inputs& in, PanelPictureCache&) { in.panel.history->selected = 1; }, true},
        {"the window's size", confirmation,
         [](Inputs& in, PanelPictureCache&) {
             in.window = {0, 0, 640, 480};
         },
         true},
        {"the theme", confirmation,
         [](Inputs& in, PanelPictureCache&) { in.theme = morv_ui::Theme::light(); }, true},
        {"the panel was forgotten", confirmation,
         [](Inputs&, PanelPictureCache& cache) { cache.forget(); }, true},
    };
    // One empty directory serves every case and is never changed, so it cannot be the reason a
    // frame is recorded again.
    const IdentityDirectory people;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh renderer and cache per case keep one case's count and recording out of the next.
        CountingText text;
        PanelPictureCache cache;
        Inputs in{c.make()};
        // `first` is a value of its own, so it still holds the first recording after the cache is
        // asked again.
        const morv_ui::Scene first = cache.picture(in.panel, people, in.window, in.theme, text);
        const size_t recording = text.measured;
        // A first frame must measure more than once, which is what sets a recording apart from a
        // reuse below.
        ASSERT_GT(recording, 1u);
        ASSERT_FALSE(first.commands().empty());

        c.change(in, cache);
        // The count is reset so that only the second frame's measurements are compared.
        text.measured = 0;
        const morv_ui::Scene& again = cache.picture(in.panel, people, in.window, in.theme, text);
        // A reused recording costs the renderer's probe alone.
        EXPECT_EQ(text.measured > 1, c.recorded_again);
        if (!c.recorded_again) {
            // A reused recording must give exactly the commands of the first frame.
            EXPECT_EQ(again.commands(), first.commands());
        }
    }
}

} // namespace
