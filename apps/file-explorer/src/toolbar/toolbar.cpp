#include "toolbar/toolbar.hpp"

namespace file_explorer {

morv_ui::NodeId FileToolbar::build_layout(morv_ui::LayoutTree& tree,
                                          const morv_ui::LayoutContext&) {
    morv_ui::NodeStyle style;
    style.size.width = morv_ui::Dimension::percent(1.0f);
    style.size.height = morv_ui::Dimension::points(0);
    style.flex_shrink = 0;
    return tree.new_leaf(style);
}

void FileToolbar::apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                               morv_ui::Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
}

} // namespace file_explorer
