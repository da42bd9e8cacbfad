// Everything painted above the widgets, in one fixed order of layers: the path bar's completion
// popup, the navigation shell's overlay, the status bubble, the modal panel, the context menus,
// the highlight of the folder under a drag and the badge that follows the pointer. Each frame
// is drawn from the current state; nothing here reads the file system.
#include "app/files_app.hpp"
#include "history/history_view.hpp"
#include "history/panel_picture.hpp"
#include "i18n/i18n.hpp"
#include "identities/identities.hpp"
#include "menus/open_menus.hpp"
#include "panels/panel_draw.hpp"
#include "panels/panel_geometry.hpp"
#include "panels/status_line.hpp"
#include "remote/remote_session.hpp"
#include "search/search_session.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/nav_shell.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>

namespace file_explorer {
using panels::draw_panel_scrim;
using panels::modal_panel_rect;
using panels::ModalPanel;

std::string FileExplorerWidget::status_text() const {
    return status_->text(folder_.entries->size(), folder_.selection.count());
}

void FileExplorerWidget::draw_status_bubble(morv_ui::DrawContext& ctx) {
    status_->draw(ctx, status_text(), bounds_, pointer_.at, containing_archive().has_value(),
                  clock_->now());
}

void FileExplorerWidget::draw_modal_panel(morv_ui::DrawContext& ctx) const {
    const ModalPanel& panel = *modal_panel_;
    draw_panel_scrim(ctx.scene, ctx.theme, bounds_, modal_panel_rect(bounds_, panel));
    ctx.scene.append(
        panel_picture_->picture(panel, identities_->directory(), bounds_, ctx.theme, ctx.text));
}

bool FileExplorerWidget::bubble_can_show() const {
    // Nothing to count while a listing is under way; the sidebar may cover the corner.
    return !load_.loading && !(shell_->is_compact() && shell_->is_sidebar_shown());
}

void FileExplorerWidget::draw_overlay(morv_ui::DrawContext& ctx) {
    status_->set_reduced_motion(ctx.theme.reduced_motion);
    toolbar_->draw_overlay(ctx); // the path bar's completion popup
    shell_->draw_overlay(ctx);
    if (bubble_can_show()) {
        draw_status_bubble(ctx);
    } else {
        status_->note_hidden();
    }
    if (search_->is_open() && !modal_panel_) {
        search_->draw(bounds_, ctx);
    }
    if (modal_panel_) {
        // A sheet's rows are fitted by the renderer that draws them; a press finds its parts
        // where this frame put them.
        fit_panel_rows(ctx.text, ctx.theme.text_body);
        draw_modal_panel(ctx);
        remote_->draw_name_input(ctx, bounds_);
    }
    if (menus_->menu().is_open()) {
        menus_->menu().draw(ctx);
    }
    if (menus_->submenu().is_open()) {
        menus_->submenu().draw(ctx);
    }
    drag_->draw_highlight(ctx, up_drop_target());
    drag_->draw_badge(ctx, bounds_, pointer_.at);
}

} // namespace file_explorer
