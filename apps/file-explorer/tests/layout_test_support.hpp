#pragma once
// Shared by the tests of the window's chrome (sidebar, path bar, toolbar): lays a widget out
// in a rectangle through the real layout engine, draws it with the fixed-advance text
// renderer (every character 0.5 x size wide) and feeds it events.
#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/widget.hpp>

#include <memory>

namespace chrome_test {

// Lays `widget` out as the only child of a box of the rectangle's size at its origin.
inline void place(morv_ui::Widget& widget, const morv_ui::Rect& rect,
                  const morv_ui::TextRenderer* text = nullptr) {
    morv_ui::LayoutTree tree;
    morv_ui::LayoutContext ctx;
    ctx.text = text;
    static const morv_ui::Theme theme;
    ctx.theme = &theme;
    const morv_ui::NodeId child = widget.build_layout(tree, ctx);
    morv_ui::NodeStyle style;
    style.size = {morv_ui::Dimension::points(static_cast<float>(rect.width())),
                  morv_ui::Dimension::points(static_cast<float>(rect.height()))};
    style.align_items = morv_ui::Align::FlexStart;
    const morv_ui::NodeId root = tree.new_with_children(style, {child});
    morv_ui::AvailableSize available{
        morv_ui::AvailableSpace::definite(static_cast<float>(rect.width())),
        morv_ui::AvailableSpace::definite(static_cast<float>(rect.height()))};
    (void)tree.compute_layout(root, available);
    widget.apply_layout(tree, child, rect.origin());
}

// Lays a whole window's root out in width x height as the window loop does: again while the
// root reports its structure changed (the toolbar starts compact and reports its first wide
// layout; the sidebar joins once the window knows it is wide enough). False when the layout
// engine refused the tree.
inline bool lay_out_root(morv_ui::Widget& root, float width, float height,
                         const morv_ui::TextRenderer* text) {
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    for (int pass = 0; pass < 3; ++pass) {
        morv_ui::LayoutTree tree;
        morv_ui::LayoutContext ctx{1.0f, text, &theme};
        const morv_ui::NodeId node = root.build_layout(tree, ctx);
        if (!tree.compute_layout(node, {morv_ui::AvailableSpace::definite(width),
                                        morv_ui::AvailableSpace::definite(height)})) {
            return false;
        }
        root.apply_layout(tree, node, {0, 0});
        if (!root.take_structure_dirty()) {
            break;
        }
    }
    return true;
}

struct Frame {
    morv_ui::Scene scene;
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance(0.5);
    morv_ui::Theme theme;

    const morv_ui::Scene& draw(morv_ui::Widget& widget) {
        scene.clear();
        morv_ui::DrawContext ctx{scene, *text, theme};
        widget.draw(ctx);
        return scene;
    }
};

// Sends one event; whether a widget marked it handled.
inline bool send(morv_ui::Widget& widget, const morv_ui::Event& event,
                 morv_ui::EventContext* out = nullptr) {
    morv_ui::EventContext ctx;
    widget.handle_event(event, ctx);
    if (out != nullptr) {
        *out = ctx;
    }
    return ctx.handled;
}

} // namespace chrome_test
