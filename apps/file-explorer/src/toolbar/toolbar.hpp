#pragma once
// FileToolbar: the bar across the top of the working area — Back, Forward and Up on the
// left, the path bar in the middle, and on the right the list/grid switch, the sort button
// (grid view) and either the archive extract button (inside a browsed archive) or the
// view-options button. Its controls are rebuilt at every layout from the state the root hands
// over, and published as "morv.control:" resources. Below a width of 760 it becomes compact
// and leaves out Forward, the switch and the sort button (the application menu offers them).
#include "commands/command.hpp"
#include "folder/listing.hpp"
#include "pathbar/path_bar.hpp"

#include <morv_ui/widget.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace file_explorer::toolbar {

struct ToolbarState {
    std::filesystem::path current_folder;
    std::optional<std::filesystem::path> home;
    folder::Roots roots;
    bool can_go_back = false;
    bool can_go_forward = false;
    bool has_parent = false;
    bool grid = false;
    bool in_archive = false;
    // The browsed archive lies in a trash folder, where nothing is extracted: its Extract
    // button shows unavailable, its name saying why.
    bool extract_refused = false;
};

class FileToolbar final : public morv_ui::Widget {
public:
    static constexpr double kCompactBelow = 760;

    explicit FileToolbar(commands::CommandQueue queue);

    // Stores the flags and hands the location to the path bar.
    void set_state(ToolbarState state);
    const ToolbarState& state() const { return state_; }
    bool is_compact() const { return compact_; }
    // Whether Forward is folded into the application menu (compact and able to go forward).
    bool forward_folded() const { return compact_ && state_.can_go_forward; }
    pathbar::PathBar& path_bar() { return path_bar_; }
    const pathbar::PathBar& path_bar() const { return path_bar_; }
    // Starts editing the path bar (primary+L).
    bool begin_path_editing();

    // Menu placement: the buttons' rectangles and the points where their menus open.
    std::optional<morv_ui::Rect> sort_button_bounds() const;
    std::optional<morv_ui::Rect> up_button_bounds() const;
    std::optional<morv_ui::Rect> options_button_bounds() const;
    morv_ui::Point sort_menu_anchor() const;
    morv_ui::Point options_menu_anchor() const;

    const std::vector<morv_ui::WidgetBox>& leading_controls() const { return leading_; }
    const std::vector<morv_ui::WidgetBox>& trailing_controls() const { return trailing_; }

    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override;
    void draw_with_presence(morv_ui::DrawContext& ctx) override;
    void draw_overlay(morv_ui::DrawContext& ctx) override;
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override;
    std::vector<const morv_ui::Widget*> children() const override;
    std::vector<morv_ui::Widget*> children_mut() override;
    std::optional<uint32_t> cursor_shape(morv_ui::Point p) const override;
    bool take_structure_dirty() override;
    bool is_focusable() const override { return true; }
    void sync(morv_ui::State&) override {}
    std::string_view widget_type_name() const override { return "FileToolbar"; }
    morv_ui::Rect widget_bounds() const override { return bounds_; }

private:
    void rebuild_controls();
    void draw_parts(morv_ui::DrawContext& ctx, bool presence);

    pathbar::PathBar path_bar_;
    std::vector<morv_ui::WidgetBox> leading_;
    std::vector<morv_ui::WidgetBox> trailing_;
    commands::CommandQueue queue_;
    morv_ui::Rect bounds_;
    ToolbarState state_;
    bool compact_ = true;
    bool structure_changed_ = false;
    std::vector<morv_ui::NodeId> nodes_;
};

} // namespace file_explorer::toolbar
