#pragma once
// Spinner: a rotating arc showing that something is in progress. Its owner places it
// (set_bounds) and draws it; with frames suppressed (reduced motion) it draws a still arc and
// asks for no animation frames.
#include <morv_ui/widget.hpp>

namespace morv_ui {

class Spinner final : public Widget {
public:
    explicit Spinner(double size = 28) : size_(size) {}
    static std::unique_ptr<Spinner> with_size(double size) {
        return std::make_unique<Spinner>(size);
    }
    double size() const { return size_; }
    void set_bounds(const Rect& r) { bounds_ = r; }
    // When set, the spinner does not animate (the owner need not ask for frames).
    bool frames_suppressed() const { return suppressed_; }
    void set_frames_suppressed(bool flag) { suppressed_ = flag; }

    void set_interaction_environment(const InteractionEnvironment& env) override;
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override {}
    std::string_view widget_type_name() const override { return "Spinner"; }
    Rect widget_bounds() const override { return bounds_; }
    bool needs_animation_frame() const override { return !suppressed_; }

private:
    double size_;
    Rect bounds_;
    bool suppressed_ = false;
};

} // namespace morv_ui
