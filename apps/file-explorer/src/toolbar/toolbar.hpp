#pragma once
// The window's toolbar row. It holds the toolbar's state as the root hands it over at each
// layout; its buttons and path bar are not built yet, so it takes no space and draws nothing.
#include "commands/command.hpp"
#include "folder/listing.hpp"

#include <morv_ui/widget.hpp>

namespace file_explorer {

struct ToolbarState {
    std::filesystem::path current_folder;
    std::optional<std::filesystem::path> home;
    Roots roots;
    bool can_go_back = false;
    bool can_go_forward = false;
    bool has_parent = false;
    bool grid = false;
    bool in_archive = false;
};

class FileToolbar final : public morv_ui::Widget {
public:
    explicit FileToolbar(CommandQueue queue) : queue_(std::move(queue)) {}
    void set_state(ToolbarState state) { state_ = std::move(state); }
    const ToolbarState& state() const { return state_; }
    // The Up button's rectangle, a drop target for the parent folder; none while the
    // toolbar has no buttons.
    std::optional<morv_ui::Rect> up_button_bounds() const { return std::nullopt; }
    // Starts editing the path bar (primary+L); false while the toolbar has no path bar.
    bool begin_path_editing() { return false; }

    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override {}
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override {}
    std::string_view widget_type_name() const override { return "FileToolbar"; }
    morv_ui::Rect widget_bounds() const override { return bounds_; }
    bool take_structure_dirty() override {
        bool was = structure_changed_;
        structure_changed_ = false;
        return was;
    }
    bool needs_animation_frame() const override { return false; }

private:
    CommandQueue queue_;
    ToolbarState state_;
    morv_ui::Rect bounds_;
    bool structure_changed_ = false;
};

} // namespace file_explorer
