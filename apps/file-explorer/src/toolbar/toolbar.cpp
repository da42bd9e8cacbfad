// The file toolbar: its controls by width and state, their layout around the path bar, and
// the anchors of the menus its buttons open.
#include "toolbar/toolbar.hpp"

#include "i18n/i18n.hpp"

#include <morv_ui/button.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/toggle_group.hpp>

namespace file_explorer::toolbar {
using commands::AppCommand;
using commands::CommandQueue;

using morv_ui::Rect;

namespace {

// Every control is this tall; icon buttons are exactly 36 wide, and labelled buttons at least 104.
constexpr double kButtonHeight = 32;
constexpr double kIconButtonWidth = 36;
constexpr double kTextButtonWidth = 104;
// Padding around the whole row, and the gap between neighbouring controls.
constexpr float kPadX = 8;
constexpr float kPadY = 6;
constexpr float kGap = 6;

// A toolbar button publishing itself as a control whose press pushes `command`. An icon
// button has a fixed width; a button with a label is at least `width` wide and grows to hold
// its whole label (a German label is longer than the English one).
std::unique_ptr<morv_ui::Button> command_button(const char* id, std::string label, uint8_t icon,
                                                double width, const char* name_message,
                                                bool enabled, CommandQueue queue,
                                                AppCommand command) {
    // Checked before `label` is moved into the button, which leaves the local empty.
    const bool labelled = !label.empty();
    auto button = morv_ui::Button::create(id, std::move(label));
    // One translated message serves as both the accessible name and the hint.
    const std::string name = i18n::message(name_message);
    if (labelled) {
        button->with_min_size(width, kButtonHeight);
    } else {
        button->with_size(width, kButtonHeight);
    }
    button->with_icon(morv_ui::icons::Icon{icon})
        .with_accessible_name(name)
        .with_hint_text(name)
        .with_enabled(enabled)
        .with_control([queue = std::move(queue), command = std::move(command)](
                          const morv_ui::ControlInvocation&) { queue.push(command); });
    return button;
}

// An empty box gives no rectangle instead of being dereferenced.
std::optional<Rect> bounds_of(const morv_ui::WidgetBox& widget) {
    return widget ? std::optional<Rect>(widget->widget_bounds()) : std::nullopt;
}

} // namespace

// `path_bar_` is declared before `queue_`, so it is built from `queue` before `queue_` moves it;
// swapping the two members would hand the path bar the queue after the move.
FileToolbar::FileToolbar(CommandQueue queue) : path_bar_(queue), queue_(std::move(queue)) {}

void FileToolbar::set_state(ToolbarState state) {
    state_ = std::move(state);
    // The controls are not rebuilt here; the new flags show at the next build_layout.
    path_bar_.set_location(state_.current_folder, state_.home, state_.roots);
}

// Always reports the shortcut as handled.
bool FileToolbar::begin_path_editing() {
    path_bar_.begin_edit();
    return true;
}

// Leading controls are Back, Forward when not compact, then Up; Up is always last, which
// up_button_bounds relies on.
void FileToolbar::rebuild_controls() {
    leading_.clear();
    trailing_.clear();
    leading_.push_back(command_button("files.back", {}, morv_ui::icons::kBack, kIconButtonWidth,
                                      "files-back", state_.can_go_back, queue_, cmd::GoBack{}));
    if (!compact_) {
        leading_.push_back(command_button("files.forward", {}, morv_ui::icons::kForward,
                                          kIconButtonWidth, "files-forward", state_.can_go_forward,
                                          queue_, cmd::GoForward{}));
    }
    leading_.push_back(command_button("files.up", {}, morv_ui::icons::kUp, kIconButtonWidth,
                                      "files-up", state_.has_parent, queue_, cmd::GoUp{}));

    // Trailing order when not compact: the switch, the sort button in grid view, then extract or
    // view options last; in compact only the last of these remains.
    if (!compact_) {
        auto toggle = morv_ui::ToggleGroup::create(
            {i18n::message("files-view-list"), i18n::message("files-view-grid")},
            state_.grid ? 1 : 0);
        toggle->with_segmented_control(
            "files.view-mode", [queue = queue_](const morv_ui::ControlInvocation& invocation) {
                // Only the two segments mean a view; any other index is refused, never taken
                // as the list.
                if (invocation.segment == 0 || invocation.segment == 1) {
                    queue.push(cmd::SetViewMode{invocation.segment == 1});
                }
            });
        trailing_.push_back(std::move(toggle));
        if (state_.grid) {
            trailing_.push_back(command_button("files.sort_menu", i18n::message("files-sort-by"),
                                               morv_ui::icons::kSort, kTextButtonWidth,
                                               "files-sort-by", true, queue_, cmd::ShowSortMenu{}));
        }
    }
    // In compact the extract button is an icon at icon width; when refused it is disabled and its
    // name comes from the message saying why.
    if (state_.in_archive) {
        trailing_.push_back(command_button(
            "files.archive.extract",
            compact_ ? std::string() : i18n::message("files-archive-extract"),
            morv_ui::icons::kDownload, compact_ ? kIconButtonWidth : kTextButtonWidth,
            state_.extract_refused ? "files-archive-extract-not-in-trash" : "files-archive-extract",
            !state_.extract_refused, queue_, cmd::ExtractBrowsedArchive{}));
    } else {
        trailing_.push_back(command_button("files.view_menu", {}, morv_ui::icons::kMore,
                                           kIconButtonWidth, "files-view-options", true, queue_,
                                           cmd::ShowAppMenu{}));
    }
}

// ---- Layout ---------------------------------------------------------------------------------

morv_ui::NodeId FileToolbar::build_layout(morv_ui::LayoutTree& tree,
                                          const morv_ui::LayoutContext& ctx) {
    // Rebuilt on every layout so that a compact change found by the previous apply_layout takes
    // effect; compact_ starts true, so the first layout is the compact one.
    rebuild_controls();
    std::vector<morv_ui::NodeId> kids;
    for (auto& control : leading_) {
        kids.push_back(control->build_layout(tree, ctx));
    }
    // The path bar sits between the leading and trailing nodes; apply_layout walks the children in
    // this same order.
    const morv_ui::NodeId bar = path_bar_.build_layout(tree, ctx);
    morv_ui::NodeStyle bar_style = tree.style(bar);
    // A little more room on each side of the path than between neighbouring buttons.
    bar_style.margin = morv_ui::Edges::symmetric(kGap, 0);
    tree.set_style(bar, bar_style);
    kids.push_back(bar);
    for (auto& control : trailing_) {
        kids.push_back(control->build_layout(tree, ctx));
    }
    nodes_ = kids;
    morv_ui::NodeStyle style;
    style.direction = morv_ui::FlexDirection::Row;
    // Full width and never shrinking, with the controls centred vertically.
    style.size.width = morv_ui::Dimension::percent(1.0f);
    style.flex_shrink = 0;
    style.align_items = morv_ui::Align::Center;
    style.padding = morv_ui::Edges::symmetric(kPadX, kPadY);
    style.gap_column = kGap;
    return tree.new_with_children(style, kids);
}

void FileToolbar::apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                               morv_ui::Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    // For example a width of 700 is below 760 and turns compact; any change marks the structure
    // dirty so the next layout rebuilds the controls.
    const bool compact = bounds_.width() < kCompactBelow;
    if (compact != compact_) {
        compact_ = compact;
        structure_changed_ = true;
    }
    const auto& kids = tree.children(node);
    const morv_ui::Point own{bounds_.left, bounds_.top};
    size_t k = 0;
    // Children are matched to controls by position; the bounds checks stop short when the tree
    // holds fewer nodes than there are controls.
    for (auto& control : leading_) {
        if (k < kids.size()) {
            control->apply_layout(tree, kids[k++], own);
        }
    }
    if (k < kids.size()) {
        path_bar_.apply_layout(tree, kids[k++], own);
    }
    for (auto& control : trailing_) {
        if (k < kids.size()) {
            control->apply_layout(tree, kids[k++], own);
        }
    }
}

// Reports and clears the flag in one step.
bool FileToolbar::take_structure_dirty() {
    return std::exchange(structure_changed_, false);
}

// ---- Menu anchors ---------------------------------------------------------------------------

std::optional<Rect> FileToolbar::sort_button_bounds() const {
    // With two or more trailing controls the second is taken (the sort button in grid view, after
    // the switch); with one, that one.
    if (trailing_.size() >= 2) {
        return bounds_of(trailing_[1]);
    }
    if (trailing_.size() == 1) {
        return bounds_of(trailing_[0]);
    }
    return std::nullopt;
}

std::optional<Rect> FileToolbar::up_button_bounds() const {
    // Up is always the last leading control.
    return leading_.empty() ? std::nullopt : bounds_of(leading_.back());
}

std::optional<Rect> FileToolbar::options_button_bounds() const {
    // Inside an archive the last trailing control is Extract, not the options button, so there is
    // none.
    if (state_.in_archive || trailing_.empty()) {
        return std::nullopt;
    }
    return bounds_of(trailing_.back());
}

morv_ui::Point FileToolbar::sort_menu_anchor() const {
    if (auto r = sort_button_bounds()) {
        // Menus open at the button's bottom-right corner, 2 below it.
        return {r->right, r->bottom + 2};
    }
    // Without the button the menu opens at the toolbar's bottom-right corner.
    return {bounds_.right, bounds_.bottom};
}

morv_ui::Point FileToolbar::options_menu_anchor() const {
    if (auto r = options_button_bounds()) {
        return {r->right, r->bottom + 2};
    }
    return {bounds_.right, bounds_.bottom};
}

// ---- Drawing and input ----------------------------------------------------------------------

void FileToolbar::draw_parts(morv_ui::DrawContext& ctx, bool presence) {
    // One loop serves both drawing modes; `presence` picks the widget method.
    auto paint = [&](morv_ui::Widget& w) {
        if (presence) {
            w.draw_with_presence(ctx);
        } else {
            w.draw(ctx);
        }
    };
    for (auto& control : leading_) {
        paint(*control);
    }
    // Painted in the same order as the layout and children lists.
    paint(path_bar_);
    for (auto& control : trailing_) {
        paint(*control);
    }
}

void FileToolbar::draw(morv_ui::DrawContext& ctx) {
    draw_parts(ctx, false);
}

void FileToolbar::draw_with_presence(morv_ui::DrawContext& ctx) {
    draw_parts(ctx, true);
}

void FileToolbar::draw_overlay(morv_ui::DrawContext& ctx) {
    // Only the path bar draws above the other widgets.
    path_bar_.draw_overlay(ctx);
}

void FileToolbar::handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) {
    // The path bar always sees the event first; the buttons then get it one by one until one of
    // them marks it handled.
    path_bar_.handle_event(event, ctx);
    for (auto& control : leading_) {
        if (ctx.handled) {
            return;
        }
        control->handle_event(event, ctx);
    }
    for (auto& control : trailing_) {
        if (ctx.handled) {
            return;
        }
        control->handle_event(event, ctx);
    }
}

// Leading controls, path bar, trailing controls: the layout's order, also kept by children_mut.
std::vector<const morv_ui::Widget*> FileToolbar::children() const {
    std::vector<const morv_ui::Widget*> out;
    for (const auto& control : leading_) {
        out.push_back(control.get());
    }
    out.push_back(&path_bar_);
    for (const auto& control : trailing_) {
        out.push_back(control.get());
    }
    return out;
}

std::vector<morv_ui::Widget*> FileToolbar::children_mut() {
    std::vector<morv_ui::Widget*> out;
    for (auto& control : leading_) {
        out.push_back(control.get());
    }
    out.push_back(&path_bar_);
    for (auto& control : trailing_) {
        out.push_back(control.get());
    }
    return out;
}

std::optional<uint32_t> FileToolbar::cursor_shape(morv_ui::Point p) const {
    // The path bar is asked first, and skipped in the loop so it is not asked twice.
    if (auto shape = path_bar_.cursor_shape(p)) {
        return shape;
    }
    // The buttons show the pointing hand too, so a control reads as pressable.
    for (const auto* child : children()) {
        if (child != &path_bar_) {
            if (auto shape = child->cursor_shape(p)) {
                return shape;
            }
        }
    }
    return std::nullopt;
}

} // namespace file_explorer::toolbar
