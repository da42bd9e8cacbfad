#pragma once
// NavShell: the window's working area, a sidebar beside the content. Below its compact
// threshold the content takes the full width and the sidebar, when shown, lies over the
// content (the overlay rectangle, drawn in the overlay pass) and fades in unless snapped or
// reduced motion.
#include <morv_ui/widget.hpp>

namespace morv_ui {

class NavShell final : public Widget {
public:
    // Sidebar modes.
    static constexpr uint8_t kModeHidden = 0;
    static constexpr uint8_t kModeShown = 1;
    static constexpr uint8_t kModeAutomatic = 2;

    NavShell() = default;
    // A shell with both parts set.
    static std::unique_ptr<NavShell> sidebar_over_content(WidgetBox sidebar, WidgetBox content);

    void set_sidebar(WidgetBox sidebar);
    void set_content(WidgetBox content);
    Widget* sidebar() { return sidebar_.get(); }
    Widget* content() { return content_.get(); }
    bool has_content() const { return content_ != nullptr; }

    void set_compact_threshold(double logical_px);
    double compact_threshold() const { return threshold_; }
    void set_sidebar_width(double width); // default 240
    double sidebar_width() const { return sidebar_width_; }
    // The overlay sidebar's width in compact layout (default 280, capped at 85 % of the shell).
    void set_overlay_width(double width);
    void set_mode(uint8_t mode);
    uint8_t mode() const { return mode_; }
    // The open flag (the sidebar in the automatic mode of a wide shell).
    void set_open(bool open);
    bool is_open() const { return open_; }
    // Shows the sidebar over the content of a compact shell (mode 1) or returns to the
    // automatic mode.
    void set_overlay_open(bool open);
    bool is_overlay_open() const { return is_compact() && is_sidebar_shown(); }
    // Flips what the user sees: the overlay when compact, else the open flag.
    void toggle_sidebar();
    // Marks the next layout to be computed (used by the owner after it changed the parts).
    void set_layout_flag() { layout_flag_ = true; }

    bool is_compact() const { return bounds_.width() < threshold_; }
    // False without a sidebar; mode 0 false; mode 1 true; mode 2: the open flag when the shell
    // is at least as wide as its threshold, else false.
    bool is_sidebar_shown() const;
    // The sidebar's rectangle while it lies over the content (compact and shown), else none.
    std::optional<Rect> overlay_rect() const;
    bool overlay_flag() const { return overlay_rect().has_value(); }
    Rect content_rect() const { return content_rect_; }
    Rect sidebar_rect() const { return sidebar_rect_; }
    // Ends the overlay's fade-in at once.
    void snap();

    void sync(State& state) override;
    bool update(State& state) override;
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::vector<const Widget*> children() const override;
    void for_each_child(const std::function<void(const Widget&)>& visit) const override;
    std::vector<Widget*> children_mut() override;
    std::string_view widget_type_name() const override { return "NavShell"; }
    Rect widget_bounds() const override { return bounds_; }
    bool needs_idle_sync() const override;
    bool needs_animation_frame() const override;
    bool take_structure_dirty() override;
    void draw_with_presence(DrawContext& ctx) override;
    // The sidebar while it lies over the content (compact and shown), fading in.
    void draw_overlay(DrawContext& ctx) override;
    void set_interaction_environment(const InteractionEnvironment& env) override;

private:
    double overlay_progress(morv_base::MonoInstant now) const;
    void draw_parts(DrawContext& ctx, bool presence);
    WidgetBox sidebar_;
    WidgetBox content_;
    NodeId sidebar_node_ = 0, content_node_ = 0;
    bool built_compact_ = true;
    double threshold_ = 640;
    double sidebar_width_ = 240;
    double overlay_width_ = 280;
    uint8_t mode_ = kModeAutomatic;
    bool open_ = true;
    bool layout_flag_ = false;
    bool structure_dirty_ = false;
    bool reduced_motion_ = false;
    Rect bounds_, sidebar_rect_, content_rect_;
    std::optional<morv_base::MonoInstant> overlay_started_;
    bool snapped_ = false;
    bool has_sidebar_node_ = false;
    bool has_content_node_ = false;
};

} // namespace morv_ui
