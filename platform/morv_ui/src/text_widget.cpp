// Text: one line, measured by the text renderer of the layout context when the layout is built.
#include <morv_ui/text_widget.hpp>

#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <cmath>

namespace morv_ui {

Text::Text(std::string text) : text_(std::move(text)) {}

// Changing the size invalidates both the layout and the drawing.
Text& Text::with_size(float size) {
    size_ = size;
    layout_dirty_ = dirty_ = true;
    return *this;
}
Text& Text::with_key(std::string key) {
    key_ = std::move(key);
    return *this;
}
// Only a real change resets the measured size, so a stale width is never reused for new text.
void Text::set_text(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        natural_.reset();
        dirty_ = layout_dirty_ = true;
    }
}

// A non-positive or non-finite size_ falls back to base_size_.
float Text::effective_size() const {
    return (size_ > 0 && std::isfinite(size_)) ? size_ : base_size_;
}

// The base size comes from the theme, else from 14 × text_scale when that scale is finite and
// positive, else the previous base is kept. The natural width and line height are measured here
// for measure to use.
NodeId Text::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    if (ctx.theme) {
        base_size_ = ctx.theme->base_text_size();
    } else if (std::isfinite(ctx.text_scale) && ctx.text_scale > 0) {
        base_size_ = 14.0f * ctx.text_scale;
    }
    natural_.reset();
    if (ctx.text != nullptr) {
        const float size = effective_size();
        natural_ = Natural{size, ctx.text->measure(text_, size), ctx.text->line_height(size)};
    }
    NodeStyle s;
    // With shrink on and a minimum width of 0, a parent can squeeze the text below its natural
    // width.
    s.flex_shrink = 1;
    s.min_size.width = Dimension::points(0);
    return tree.new_leaf_for_widget(s, this);
}

// The cached natural size is used only if it was measured at the current size; otherwise the width
// is 0 and the height is 1.2 × size. A known width wins, a definite available width caps it, and
// the result is rounded up, so 40.3 becomes 41.
SizeF Text::measure(KnownSize known, AvailableSize available) {
    const float size = effective_size();
    double w = 0, h = size * 1.2;
    if (natural_ && natural_->size == size) {
        w = natural_->width;
        h = natural_->line_height;
    }
    if (known.width) {
        w = *known.width;
    } else if (available.width.is_definite()) {
        w = std::min<double>(w, available.width.value);
    }
    return {static_cast<float>(std::ceil(w)), known.height.value_or(static_cast<float>(h))};
}

void Text::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    layout_dirty_ = false;
}

void Text::draw(DrawContext& ctx) {
    const float size = size_ > 0 ? size_ : ctx.theme.base_text_size();
    Color c = ctx.theme.colors.text_primary;
    switch (role_) {
    case TextRole::Secondary:
        c = ctx.theme.colors.text_secondary;
        break;
    case TextRole::Accent:
        c = ctx.theme.colors.accent;
        break;
    case TextRole::Danger:
        c = ctx.theme.colors.danger;
        break;
    case TextRole::Primary:
        break;
    }
    const double line = ctx.text.line_height(size);
    // Centres the line but never above the top of the box; the width of the box limits how wide
    // the text is drawn.
    const double top = bounds_.top + std::max(0.0, (bounds_.height() - line) / 2);
    ctx.text.draw_text(ctx.scene, text_, {bounds_.left, top}, size, c, bounds_.width());
}

std::optional<AccessNode> Text::accessibility() const {
    AccessNode n(Role::StaticText);
    n.label = text_;
    n.bounds = bounds_;
    return n;
}

void Text::draw_with_presence(DrawContext& ctx) {
    // Drawing is skipped when clip_leaves_visible reports false for these bounds.
    if (!clip_leaves_visible(ctx.clip(), bounds_)) {
        return;
    }
    draw(ctx);
}

} // namespace morv_ui
