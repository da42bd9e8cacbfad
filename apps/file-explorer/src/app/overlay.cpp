// Everything painted above the widgets, in one fixed order of layers: the path bar's completion
// popup, the navigation shell's overlay, the status bubble, the modal panel, the context menus,
// the highlight of the folder under a drag and the badge that follows the pointer. Each frame
// is drawn from the current state; nothing here reads the file system.
#include "app/files_app.hpp"
#include "history/history_view.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_draw.hpp"
#include "panels/panel_geometry.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>

namespace file_explorer {

std::string FileExplorerWidget::status_text() const {
    return status_.text(folder_.entries->size(), folder_.selection.count());
}

void FileExplorerWidget::draw_status_bubble(morv_ui::DrawContext& ctx) {
    status_.draw(ctx, status_text(), bounds_, pointer_, containing_archive().has_value(),
                 clock_->now());
}

const HistoryViewTexts& FileExplorerWidget::history_texts() const {
    // The texts change only with the panel or the people who name its versions; a frame that
    // finds both as they were reuses them (no message formatting, no diff).
    if (!history_texts_ || !history_texts_for_ ||
        !(*history_texts_for_ == *modal_panel_->history) ||
        history_texts_people_ != identities_.directory()) {
        history_texts_ = history_view_texts(*modal_panel_, identities_.directory());
        history_texts_for_ = *modal_panel_->history;
        history_texts_people_ = identities_.directory();
    }
    return *history_texts_;
}

void FileExplorerWidget::draw_modal_panel(morv_ui::DrawContext& ctx) const {
    const ModalPanel& panel = *modal_panel_;
    draw_panel_scrim(ctx.scene, ctx.theme, bounds_, modal_panel_rect(bounds_, panel));
    const HistoryViewTexts* texts = panel.history ? &history_texts() : nullptr;
    // The panel is drawn from its state, the window's bounds, the theme and the text renderer
    // alone: a frame that finds them as they were copies the commands recorded then instead of
    // building labels and measuring texts again. The probe tells apart two renderers that came
    // to live at the same address.
    const double probe = ctx.text.measure("Wg", ctx.theme.text_body);
    const PanelPicture* last = panel_picture_ ? &*panel_picture_ : nullptr;
    const bool same = last != nullptr && last->text == &ctx.text && last->text_probe == probe &&
                      last->bounds == bounds_ && last->theme == ctx.theme &&
                      last->texts.has_value() == (texts != nullptr) &&
                      (texts == nullptr || *last->texts == *texts) && last->panel == panel;
    if (!same) {
        PanelPicture picture{panel,     texts ? std::optional(*texts) : std::nullopt,
                             bounds_,   ctx.theme,
                             &ctx.text, probe,
                             {}};
        morv_ui::Scene& scene = picture.scene;
        // The panel looks the same until its state changes while the window behind it may
        // not: the renderer keeps its pixels and leaves out what it hides.
        scene.push_retained_layer();
        const morv_ui::Rect p = draw_panel_frame(scene, ctx.text, ctx.theme, bounds_, panel);
        if (texts != nullptr) {
            draw_history_body(scene, ctx.text, ctx.theme, p, *texts);
        } else {
            draw_general_body(scene, ctx.text, ctx.theme, bounds_, panel);
        }
        draw_panel_close_box(scene, ctx.theme, p);
        scene.pop_layer();
        panel_picture_ = std::move(picture);
    }
    ctx.scene.append(panel_picture_->scene);
}

bool FileExplorerWidget::bubble_can_show() const {
    // Nothing to count while a listing is under way; the sidebar may cover the corner.
    return !loading_ && !(shell_->is_compact() && shell_->is_sidebar_shown());
}

void FileExplorerWidget::draw_overlay(morv_ui::DrawContext& ctx) {
    status_.set_reduced_motion(ctx.theme.reduced_motion);
    toolbar_->draw_overlay(ctx); // the path bar's completion popup
    shell_->draw_overlay(ctx);
    if (bubble_can_show()) {
        draw_status_bubble(ctx);
    } else {
        status_.note_hidden();
    }
    if (search_open_ && !modal_panel_) {
        search_popup_->place(bounds_, ctx.theme);
        search_popup_->draw(ctx);
    }
    if (modal_panel_) {
        draw_modal_panel(ctx);
        draw_remote_name_input(ctx);
    }
    if (context_menu_->is_open()) {
        context_menu_->draw(ctx);
    }
    if (submenu_->is_open()) {
        submenu_->draw(ctx);
    }
    drag_.draw_highlight(ctx, up_drop_target());
    drag_.draw_badge(ctx, bounds_, pointer_);
}

} // namespace file_explorer
