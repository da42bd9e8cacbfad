// Column: children top to bottom; every operation passes on to the children in order.
#include <morv_ui/column.hpp>

namespace morv_ui {

// Lays out child widgets in a vertical flex column that fills the parent's width, grows and
// shrinks with it, and spaces children by gap_ inside padding_. It forwards sync, update, layout,
// drawing, events, resource operations and dirty-flag queries to each child in insertion order.
// build_layout records each child's node in child_nodes_, and apply_layout pairs children with the
// tree's child nodes by index. push ignores empty boxes, so every stored child can be
// dereferenced.
Column& Column::push(WidgetBox child) {
    if (child) {
        children_.push_back(std::move(child));
    }
    return *this;
}

void Column::sync(State& state) {
    for (auto& c : children_) {
        c->sync(state);
    }
}

bool Column::update(State& state) {
    bool any = false;
    for (auto& c : children_) {
        // update is called before ||, so every child updates even after an earlier one reports a
        // change.
        any = c->update(state) || any;
    }
    return any;
}

NodeId Column::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    child_nodes_.clear();
    for (auto& c : children_) {
        child_nodes_.push_back(c->build_layout(tree, ctx));
    }
    // A minimum height of 0 lets the column shrink below its content inside a flex parent.
    NodeStyle s;
    s.direction = FlexDirection::Column;
    s.size.width = Dimension::percent(1.0f);
    s.min_size.height = Dimension::points(0);
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.gap_row = gap_;
    s.padding = padding_;
    return tree.new_with_children(s, child_nodes_);
}

void Column::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    const auto& kids = tree.children(node);
    // Stops at the shorter of the two lists. Children are positioned relative to this column's
    // origin.
    for (size_t i = 0; i < children_.size() && i < kids.size(); ++i) {
        children_[i]->apply_layout(tree, kids[i], bounds_.origin());
    }
}

void Column::draw(DrawContext& ctx) {
    for (auto& c : children_) {
        c->draw_with_presence(ctx);
    }
}

void Column::handle_event(const Event& event, EventContext& ctx) {
    for (auto& c : children_) {
        // Stops at the first child that marks the event handled, so earlier children take
        // priority.
        c->handle_event(event, ctx);
        if (ctx.handled) {
            return;
        }
    }
}

std::vector<const Widget*> Column::children() const {
    std::vector<const Widget*> out;
    out.reserve(children_.size());
    for (const auto& c : children_) {
        out.push_back(c.get());
    }
    return out;
}

void Column::for_each_child(const std::function<void(const Widget&)>& visit) const {
    for (const auto& c : children_) {
        visit(*c);
    }
}

std::vector<Widget*> Column::children_mut() {
    std::vector<Widget*> out;
    out.reserve(children_.size());
    for (auto& c : children_) {
        out.push_back(c.get());
    }
    return out;
}

// needs_commit, on_commit and the overrides below that call Widget do not visit the children.
bool Column::needs_commit() const {
    return Widget::needs_commit();
}
void Column::on_commit() {
    Widget::on_commit();
}

StartOutcome Column::start_resource_operation_with_document(const OperationId& id,
                                                            const ResourceInvocation& inv,
                                                            persist::Document* document) {
    for (auto& c : children_) {
        // The first child whose answer is not NotSupported wins; if none answers, the base Widget
        // does.
        StartOutcome o = c->start_resource_operation_with_document(id, inv, document);
        if (o.kind != StartOutcome::Kind::NotSupported) {
            return o;
        }
    }
    return Widget::start_resource_operation_with_document(id, inv, document);
}

// The column wants capture as soon as any child does.
bool Column::wants_pointer_capture() const {
    for (const auto& c : children_) {
        if (c->wants_pointer_capture()) {
            return true;
        }
    }
    return false;
}

bool Column::take_structure_dirty() {
    bool any = false;
    for (auto& c : children_) {
        any = c->take_structure_dirty() || any; // every child is asked, so no flag stays set
    }
    return any;
}

bool Column::needs_redraw() const {
    return Widget::needs_redraw();
}

// Damage comes only from the children; the column adds no rect of its own.
void Column::collect_damage(std::vector<Rect>& damage) const {
    for (const auto& c : children_) {
        c->collect_damage(damage);
    }
}

void Column::mark_drawn() {
    Widget::mark_drawn();
}
void Column::release_scene_cache() {
    Widget::release_scene_cache();
}
bool Column::is_layout_dirty() const {
    return Widget::is_layout_dirty();
}

void Column::draw_with_presence(DrawContext& ctx) {
    if (!clip_leaves_visible(ctx.clip(), bounds_)) {
        return;
    }
    draw(ctx);
}

} // namespace morv_ui
