// Spacer: takes space, draws nothing.
#include <morv_ui/spacer.hpp>

namespace morv_ui {

std::unique_ptr<Spacer> Spacer::fixed(float width, float height) {
    auto s = std::make_unique<Spacer>();
    s->fixed_ = SizeF{width, height};
    return s;
}

NodeId Spacer::build_layout(LayoutTree& tree, const LayoutContext&) {
    NodeStyle s;
    if (fixed_) {
        s.size = {Dimension::points(fixed_->width), Dimension::points(fixed_->height)};
        s.flex_shrink = 0;
    } else {
        // Takes the free space along its parent's direction and stretches across it.
        s.flex_grow = 1;
        s.flex_shrink = 1;
        s.flex_basis = Dimension::points(0);
        s.min_size = {Dimension::points(0), Dimension::points(0)};
    }
    return tree.new_leaf(s);
}

void Spacer::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
}

} // namespace morv_ui
