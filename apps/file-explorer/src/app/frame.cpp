// The root widget's frame cycle: sync, layout, drawing and the loop's scheduling answers.
#include "app/files_app.hpp"
#include "app/placeholders.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "menus/menu_fit.hpp"
#include "menus/open_menus.hpp"
#include "nearby/nearby_session.hpp"
#include "panels/status_line.hpp"
#include "refresh/live_listing.hpp"
#include "search/search_session.hpp"
#include "sidebar/places_sidebar.hpp"
#include "thumbnails/window_thumbnails.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"
#include "views/file_view.hpp"
#include "views/rename_session.hpp"

#include <morv_base/path_components.hpp>
#include <morv_ui/button.hpp>
#include <morv_ui/column.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/nav_shell.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/scrollable.hpp>
#include <morv_ui/spacer.hpp>
#include <morv_ui/spinner.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <utility>

namespace file_explorer {
using sidebar::PlacesSidebar;
using toolbar::ToolbarState;
using views::build_grid_file_view;
using views::build_list_file_view;
using views::EntrySnapshot;
using views::FileView;
using views::ThumbnailAccess;

using morv_ui::Dimension;
using morv_ui::NodeStyle;

void FileExplorerWidget::sync(morv_ui::State& state) {
    const auto now = clock_->now();
    if (now >= live_listing_->next_refresh()) {
        // On the listing's schedule, which the next call moves.
        search_->records().check_root_generations();
    }
    poll_trash_work(); // its outcome lists the trash again
    keep_listing_current(now);
    if (search_->sync()) {
        status_->set_standing(kSearchNeedsRefresh); // set without a rebuild
    }
    if (toolbar_->path_bar().take_completions()) {
        structure_dirty_ = true; // suggestions that came after their key
    }
    thumbnails_->take_arrivals();
    rename_->sync(state);
    retry_button_->sync(state);
    if (!error_card_shown()) {
        // Gone with its card: the part that takes the keyboard in its place has it now, and
        // the next card starts without a ring.
        retry_button_->set_focus(false);
    }
    shell_->sync(state);
}

std::unique_ptr<morv_ui::Widget> FileExplorerWidget::build_content() {
    content_.scroll = nullptr;
    content_.view = nullptr;
    if (load_.loading || load_.error) {
        return std::make_unique<morv_ui::Spacer>();
    }
    // The listing's view goes into a scrollable column whose offset survives rebuilds.
    auto scroll = std::make_unique<morv_ui::Scrollable>();
    scroll->with_persisted_offset(content_.scroll_offset);
    const double item_zoom = 1.0 + 0.15 * std::clamp(look_.zoom_step, -2, 6);
    const EntrySnapshot snapshot = folder_.entries;
    std::optional<ThumbnailAccess> thumbnails;
    if (const auto& service = thumbnails_->service()) {
        thumbnails = ThumbnailAccess{*service, thumbnails_->table(), thumbnails_->scaled(),
                                     thumbnails_->awaited(), thumbnails_->keys()};
    }
    std::unique_ptr<FileView> view;
    if (look_.grid) {
        view = build_grid_file_view(snapshot, folder_.selection, queue_, rename_->target(),
                                    item_zoom, look_.text_scale, pointer_.at, content_.view_state,
                                    drag_->rows(), std::move(thumbnails));
    } else {
        view =
            build_list_file_view(snapshot, folder_.selection, queue_, rename_->target(), item_zoom,
                                 look_.text_scale, pointer_.at, content_.view_state, drag_->rows(),
                                 std::move(thumbnails), folder_.sort_column, folder_.descending);
    }
    content_.scroll = scroll.get();
    content_.view = view.get();
    scroll->with_child(std::move(view));
    auto column = std::make_unique<morv_ui::Column>();
    column->push(std::move(scroll));
    return column;
}

morv_ui::NodeId FileExplorerWidget::build_layout(morv_ui::LayoutTree& tree,
                                                 const morv_ui::LayoutContext& ctx) {
    look_.text_scale = ctx.text_scale;
    ToolbarState toolbar_state;
    toolbar_state.current_folder = folder_.location;
    toolbar_state.home = folders_.home;
    toolbar_state.roots = folders_.workspace_roots;
    toolbar_state.can_go_back = !folder_.back.empty();
    toolbar_state.can_go_forward = !folder_.forward.empty();
    toolbar_state.has_parent = !morv_base::parent_path(folder_.location).empty();
    toolbar_state.grid = look_.grid;
    toolbar_state.in_archive = containing_archive().has_value();
    toolbar_state.extract_refused =
        toolbar_state.in_archive && trash_refuses(cmd::ExtractBrowsedArchive{});
    toolbar_->set_state(std::move(toolbar_state));

    const double scale_extra = std::max(static_cast<double>(ctx.text_scale) - 1.0, 0.0);
    shell_->set_compact_threshold(std::max(1.0, 640.0 + 900.0 * scale_extra));
    shell_->set_layout_flag();
    layout_built_ = true;

    // The sidebar is made anew at each layout; what lasts is in the shared sidebar state. The
    // Trash is listed while its folder exists.
    std::optional<std::filesystem::path> trash = fileops::trash_files_dir();
    struct stat st {};
    if (trash && (::stat(trash->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        trash.reset();
    }
    auto sidebar = PlacesSidebar::system_place_rows(places_.sidebar, folder_.location, queue_,
                                                    std::move(trash), pointer_.at);
    sidebar->add_workspace_roots(folders_.workspace_roots);
    shell_->set_sidebar(std::move(sidebar));
    shell_->set_content(build_content());

    const morv_ui::NodeId toolbar_node = toolbar_->build_layout(tree, ctx);
    const morv_ui::NodeId shell_node = shell_->build_layout(tree, ctx);

    NodeStyle shell_style;
    shell_style.size.width = Dimension::percent(1.0f);
    shell_style.size.height = Dimension::auto_();
    shell_style.min_size.height = Dimension::points(0);
    shell_style.flex_grow = 1;
    shell_style.flex_shrink = 1;
    shell_style.flex_basis = Dimension::points(0);
    tree.set_style(shell_node, shell_style);

    NodeStyle root_style;
    root_style.direction = morv_ui::FlexDirection::Column;
    root_style.size.width = Dimension::percent(1.0f);
    root_style.size.height = Dimension::percent(1.0f);
    root_style.flex_grow = 0;
    root_style.flex_shrink = 1;
    return tree.new_with_children(root_style, {toolbar_node, shell_node});
}

void FileExplorerWidget::apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                                      morv_ui::Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    const auto& kids = tree.children(node);
    if (kids.size() >= 2) {
        const morv_ui::Point root_origin{bounds_.left, bounds_.top};
        toolbar_->apply_layout(tree, kids[0], root_origin);
        shell_->apply_layout(tree, kids[1], root_origin);
        if (std::exchange(content_.reveal_cursor, false) && scroll_to_cursor()) {
            shell_->apply_layout(tree, kids[1], root_origin); // at the new offset
        }
    }
    // The menus stay inside the window when it changed size (scrolling where they no longer
    // fit), and the templates submenu, placed before its labels were measured, goes beside its
    // item again now that its width is known.
    menus_->fit_to(bounds_);
}

bool FileExplorerWidget::scroll_to_cursor() {
    const auto cursor = folder_.selection.cursor();
    if (!content_.scroll || !content_.view || !cursor || *cursor >= folder_.entries->size()) {
        return false;
    }
    // Both rectangles are in window coordinates; the list's header stays over the top rows.
    const morv_ui::Rect item = content_.view->item_rect(*cursor);
    const morv_ui::Rect viewport = content_.scroll->viewport();
    const double top = viewport.top + (look_.grid ? 0.0 : 30.0 * content_.view->item_zoom());
    double dy = 0;
    if (item.top < top) {
        dy = item.top - top;
    } else if (item.bottom > viewport.bottom) {
        dy = std::min(item.bottom - viewport.bottom, item.top - top);
    }
    if (dy == 0 || !std::isfinite(dy)) {
        return false;
    }
    content_.scroll_offset->y += dy;
    return true;
}

morv_ui::Rect FileExplorerWidget::content_rect() const {
    return shell_ ? shell_->content_rect() : morv_ui::Rect{};
}

void FileExplorerWidget::draw_frame(morv_ui::DrawContext& ctx, bool with_presence) {
    thumbnails_->frame_drawn();
    ctx.scene.fill_rect(bounds_, ctx.theme.colors.window_background);
    if (!layout_built_ && bounds_.width() > 0 && bounds_.height() > 0) {
        structure_dirty_ = true;
    }
    if (with_presence) {
        shell_->draw_with_presence(ctx);
    } else {
        shell_->draw(ctx);
    }
    if (shell_->is_compact() && shell_->is_sidebar_shown()) {
        ctx.scene.fill_rect(shell_->content_rect(), ctx.theme.colors.scrim);
    }
    draw_folder_placeholder(*this, ctx, *spinner_, pointer_.at);
    if (with_presence) {
        toolbar_->draw_with_presence(ctx);
    } else {
        toolbar_->draw(ctx);
    }
    if (folder_.entries->empty() && !load_.error && !load_.loading) {
        draw_empty_note(ctx);
    }
    draw_rename_editor(ctx);
    scroll_revealed_into_view();
}

void FileExplorerWidget::draw(morv_ui::DrawContext& ctx) {
    poll_share_jobs();
    poll_history_jobs();
    draw_frame(ctx, false);
}

void FileExplorerWidget::draw_with_presence(morv_ui::DrawContext& ctx) {
    // The window loop draws through here after a worker's wake-up, with no input event: the
    // share and history outcomes must be taken here too, or they wait for the next keypress.
    poll_share_jobs();
    poll_history_jobs();
    poll_remote_operation();
    poll_opener_ends();
    poll_trash_work();
    draw_frame(ctx, true);
}

std::string FileExplorerWidget::empty_folder_text() const {
    return i18n::message(in_trash_folder() ? "files-empty-trash" : "files-empty-folder");
}

void FileExplorerWidget::draw_empty_note(morv_ui::DrawContext& ctx) const {
    const morv_ui::Rect area = content_rect();
    if (area.width() <= 1 || area.height() <= 1) {
        return;
    }
    const double cx = (area.left + area.right) / 2;
    const double cy = (area.top + area.bottom) / 2;
    const morv_ui::Color colour = ctx.theme.colors.text_secondary;
    const uint8_t icon = in_trash_folder() ? morv_ui::icons::kTrash : morv_ui::icons::kFolder;
    morv_ui::icons::draw_icon(ctx.scene, morv_ui::icons::Icon{icon},
                              morv_ui::Rect{cx - 20, cy - 50, cx + 20, cy - 10}, colour, 1.5);
    const std::string text = empty_folder_text();
    const float size = ctx.theme.base_text_size();
    const double width = ctx.text.measure(text, size);
    ctx.text.draw_text(ctx.scene, text, {cx - width / 2, cy - 0.2 * size}, size, colour);
}

std::vector<const morv_ui::Widget*> FileExplorerWidget::children() const {
    if (modal_panel_) {
        return {};
    }
    return {toolbar_.get(), shell_.get(), &menus_->menu(), &menus_->submenu()};
}

std::vector<morv_ui::Widget*> FileExplorerWidget::children_mut() {
    if (modal_panel_) {
        return {};
    }
    return {toolbar_.get(), shell_.get(), &menus_->menu(), &menus_->submenu()};
}

bool FileExplorerWidget::take_structure_dirty() {
    // Every source is asked, so no flag stays set behind a short-circuit.
    const bool toolbar = toolbar_->take_structure_dirty();
    const bool own = structure_dirty_;
    const bool shell = shell_->take_structure_dirty();
    structure_dirty_ = false;
    return toolbar || own || shell;
}

bool FileExplorerWidget::needs_idle_sync() const {
    // The record search goes one step per sync until the scan is through.
    return !search_->records().scan_finished() || shell_->needs_idle_sync();
}

bool FileExplorerWidget::needs_animation_frame() const {
    if (thumbnails_->frame_due())
        return true;
    if (shell_->needs_animation_frame())
        return true;
    if (toolbar_->needs_animation_frame())
        return true;
    if (load_.loading && !spinner_->frames_suppressed())
        return true;
    // The bubble asks for frames only while its opacity moves (fading in or out, and once
    // more when it has faded), or when its text is new; waiting at full opacity costs nothing.
    if (status_->alpha_moves(bubble_can_show(), clock_->now()))
        return true;
    return bubble_can_show() && status_->is_new(status_text());
}

std::optional<morv_ui::Deadline> FileExplorerWidget::next_wake_deadline() const {
    morv_base::MonoInstant wake = live_listing_->next_refresh();
    if (const auto relist = live_listing_->wake_at(clock_->now())) {
        wake = std::min(wake, *relist);
    }
    if (const auto fade = status_->fade_out_at(); fade && *fade > clock_->now()) {
        wake = std::min(wake, *fade);
    }
    if (auto nearby = nearby_->client().next_wake(); nearby && *nearby < wake) {
        wake = *nearby;
    }
    return morv_ui::Deadline::from_instant(wake);
}

std::optional<morv_ui::ControlInvocation> FileExplorerWidget::take_control_invocation() {
    if (auto invocation = retry_button_->take_control_invocation()) {
        return invocation;
    }
    return Widget::take_control_invocation(); // children in order; none while a panel is open
}

} // namespace file_explorer
