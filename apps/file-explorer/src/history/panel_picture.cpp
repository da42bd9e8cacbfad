// The modal panel's recorded drawing and the history texts it is drawn from.
#include "history/panel_picture.hpp"

#include "panels/panel_draw.hpp"

namespace file_explorer::history {
using identities::IdentityDirectory;
using panels::draw_general_body;
using panels::draw_panel_close_box;
using panels::draw_panel_frame;
using panels::ModalPanel;

const HistoryViewTexts& PanelPictureCache::history_texts(const ModalPanel& panel,
                                                         const IdentityDirectory& people) {
    // The texts change only with the panel or the people who name its versions; a frame that
    // finds both as they were reuses them (no message formatting, no diff).
    if (!history_texts_ || !history_texts_for_ || !(*history_texts_for_ == *panel.history) ||
        history_texts_people_ != people) {
        history_texts_ = history_view_texts(panel, people);
        history_texts_for_ = *panel.history;
        history_texts_people_ = people;
    }
    return *history_texts_;
}

const morv_ui::Scene& PanelPictureCache::picture(const ModalPanel& panel,
                                                 const IdentityDirectory& people,
                                                 const morv_ui::Rect& window,
                                                 const morv_ui::Theme& theme,
                                                 const morv_ui::TextRenderer& text) {
    const HistoryViewTexts* texts = panel.history ? &history_texts(panel, people) : nullptr;
    // The probe tells apart two renderers that came to live at the same address.
    const double probe = text.measure("Wg", theme.text_body);
    const Picture* last = picture_ ? &*picture_ : nullptr;
    const bool same = last != nullptr && last->text == &text && last->text_probe == probe &&
                      last->bounds == window && last->theme == theme &&
                      last->texts.has_value() == (texts != nullptr) &&
                      (texts == nullptr || *last->texts == *texts) && last->panel == panel;
    if (!same) {
        Picture picture{
            panel, texts ? std::optional(*texts) : std::nullopt, window, theme, &text, probe, {}};
        morv_ui::Scene& scene = picture.scene;
        // The panel looks the same until its state changes while the window behind it may
        // not: the renderer keeps its pixels and leaves out what it hides.
        scene.push_retained_layer();
        const morv_ui::Rect p = draw_panel_frame(scene, text, theme, window, panel);
        if (texts != nullptr) {
            draw_history_body(scene, text, theme, p, *texts);
        } else {
            draw_general_body(scene, text, theme, window, panel);
        }
        draw_panel_close_box(scene, theme, p);
        scene.pop_layer();
        picture_ = std::move(picture);
    }
    return picture_->scene;
}

} // namespace file_explorer::history
