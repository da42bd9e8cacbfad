// Spacer: takes space, draws nothing.
#include "morv_ui/spacer.hpp"

namespace morv_ui {

std::unique_ptr<Spacer> Spacer::fixed(float width, float height) {
    auto s = std::make_unique<Spacer>();
    s->fixed_ = SizeF{width, height};
    return s;
}

NodeId Spacer::build_layout(LayoutTree& tree, const LayoutContext&) {
    NodeStyle s;
    // A fixed spacer takes its exact size in points and, with flex_shrink 0, keeps that size when
    // space runs short; otherwise it grows to fill the free space, sized as a percentage of its
    // parent with a zero minimum so it can shrink to nothing.
    if (fixed_) {
        s.size = {Dimension::points(fixed_->width), Dimension::points(fixed_->height)};
        s.flex_shrink = 0;
    } else {
        s.flex_grow = 1;
        s.size.width = Dimension::percent(1.0f);
        s.size.height = Dimension::percent(1.0f);
        s.min_size = {Dimension::points(0), Dimension::points(0)};
    }
    return tree.new_leaf(s);
}

void Spacer::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    // The bounds are the laid-out rectangle placed at the parent's origin.
    bounds_ = tree.layout(node).rect_at(origin);
}

} // namespace morv_ui
