// The pop-up menu.
#include <morv_ui/context_menu.hpp>

#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

namespace {
constexpr double kPadLeft = 12;
constexpr double kCheckColumn = 22;
constexpr double kPadRight = 18;
} // namespace

MenuItem MenuItem::separator_item() {
    MenuItem m;
    m.separator = true;
    m.enabled = false;
    return m;
}

std::optional<bool> MenuItem::checked() const {
    if (style[2] == 0) {
        return false;
    }
    if (style[2] == 1) {
        return true;
    }
    return std::nullopt;
}

MenuItem menu_item(std::string label, std::function<void()> callback, uint8_t check) {
    MenuItem m;
    m.label = std::move(label);
    m.callback = std::make_shared<const std::function<void()>>(std::move(callback));
    m.style = {0, 1, check, 0xFF};
    return m;
}

ContextMenu& ContextMenu::push(MenuItem item) {
    items_.push_back(std::move(item));
    label_widths_.clear();
    return *this;
}

void ContextMenu::clear() {
    items_.clear();
    label_widths_.clear();
    highlighted_.reset();
    activated_.reset();
}

void ContextMenu::open_at(Point p) {
    requested_ = p;
    open_ = true;
    highlighted_.reset();
    activated_.reset();
}

void ContextMenu::close() {
    open_ = false;
    highlighted_.reset();
}

void ContextMenu::set_viewport(const Rect& viewport) {
    viewport_ = viewport;
}

bool ContextMenu::has_checks() const {
    return std::any_of(items_.begin(), items_.end(),
                       [](const MenuItem& m) { return m.checked().has_value(); });
}

double ContextMenu::label_width(size_t i) const {
    if (label_widths_.size() == items_.size() && label_widths_size_ == text_size_) {
        return label_widths_[i];
    }
    return static_cast<double>(items_[i].label.size()) * text_size_ * 0.55;
}

void ContextMenu::measure_labels(const TextRenderer& text) {
    if (label_widths_.size() == items_.size() && label_widths_size_ == text_size_) {
        return;
    }
    label_widths_.clear();
    for (const MenuItem& item : items_) {
        label_widths_.push_back(item.separator ? 0.0 : text.measure(item.label, text_size_));
    }
    label_widths_size_ = text_size_;
}

Size ContextMenu::menu_size() const {
    double w = 0;
    double h = 2 * kPadY;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].separator) {
            h += kSeparatorHeight;
        } else {
            h += kItemHeight;
            w = std::max(w, label_width(i));
        }
    }
    w += kPadLeft + kPadRight + (has_checks() ? kCheckColumn : 0);
    return {std::max(kMinWidth, std::ceil(w)), h};
}

Rect ContextMenu::rect() const {
    const Size s = menu_size();
    double x = requested_.x;
    double y = requested_.y;
    if (!viewport_.is_empty()) {
        // Keep the menu inside the viewport: move it left and up as far as needed, never past
        // the viewport's left and top edges.
        x = std::max(std::min(x, viewport_.right - s.width), viewport_.left);
        y = std::max(std::min(y, viewport_.bottom - s.height), viewport_.top);
    }
    return Rect::from_xywh(x, y, s.width, s.height);
}

Rect ContextMenu::item_rect(size_t i) const {
    const Rect r = rect();
    double y = r.top + kPadY;
    for (size_t k = 0; k < items_.size() && k <= i; ++k) {
        const double h = items_[k].separator ? kSeparatorHeight : kItemHeight;
        if (k == i) {
            return Rect{r.left, y, r.right, y + h};
        }
        y += h;
    }
    return {};
}

std::optional<size_t> ContextMenu::item_at(Point p) const {
    if (!open_ || !rect().contains(p)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (item_rect(i).contains(p)) {
            return items_[i].selectable() ? std::optional<size_t>(i) : std::nullopt;
        }
    }
    return std::nullopt;
}

void ContextMenu::set_highlighted(std::optional<size_t> index) {
    if (index && (*index >= items_.size() || !items_[*index].selectable())) {
        return;
    }
    highlighted_ = index;
}

std::optional<size_t> ContextMenu::take_activated() {
    auto out = activated_;
    activated_.reset();
    return out;
}

bool ContextMenu::activate(size_t i) {
    if (i >= items_.size() || !items_[i].selectable()) {
        return false;
    }
    activated_ = i;
    open_ = false;
    highlighted_.reset();
    if (items_[i].callback && *items_[i].callback) {
        (*items_[i].callback)();
    }
    return true;
}

void ContextMenu::move_highlight(int direction) {
    const size_t n = items_.size();
    if (n == 0) {
        return;
    }
    // Start before the first item (down) or after the last (up) when nothing is highlighted;
    // wrap around; give up after one full round (no item can be chosen).
    size_t at = highlighted_ ? *highlighted_ : (direction > 0 ? n - 1 : 0);
    for (size_t step = 0; step < n; ++step) {
        at = direction > 0 ? (at + 1) % n : (at + n - 1) % n;
        if (items_[at].selectable()) {
            highlighted_ = at;
            return;
        }
    }
}

void ContextMenu::handle_event(const Event& event, EventContext& ctx) {
    if (!open_) {
        return;
    }
    const Point p = event.position();
    switch (event.kind) {
    case EventKind::PointerMove:
        if (rect().contains(p)) {
            highlighted_ = item_at(p);
        }
        return;
    case EventKind::PointerPress:
        if (rect().contains(p)) {
            if (event.button == PointerButton::Primary) {
                if (auto i = item_at(p)) {
                    activate(*i);
                }
            }
        } else {
            close();
        }
        ctx.handled = true;
        return;
    case EventKind::KeyPress:
        break;
    default:
        return;
    }
    if (!event.key) {
        return;
    }
    switch (*event.key) {
    case Key::Down:
        move_highlight(+1);
        break;
    case Key::Up:
        move_highlight(-1);
        break;
    case Key::Home:
        highlighted_.reset();
        move_highlight(+1);
        break;
    case Key::End:
        highlighted_.reset();
        move_highlight(-1);
        break;
    case Key::Tab:
        move_highlight(event.modifiers.shift ? -1 : +1);
        break;
    case Key::Enter:
    case Key::Space:
        if (highlighted_) {
            activate(*highlighted_);
        }
        break;
    case Key::Escape:
        close();
        break;
    default:
        return;
    }
    ctx.handled = true;
}

NodeId ContextMenu::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    if (ctx.theme != nullptr) {
        text_size_ = ctx.theme->text_body;
    }
    if (ctx.text != nullptr) {
        measure_labels(*ctx.text);
    }
    const Size s = menu_size();
    NodeStyle style;
    style.position = Position::Absolute;
    style.size = {Dimension::points(static_cast<float>(s.width)),
                  Dimension::points(static_cast<float>(s.height))};
    style.flex_shrink = 0;
    return tree.new_leaf(style);
}

void ContextMenu::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    // The menu's place is the point it was opened at; the layout only confirms its size,
    // which menu_size computes from the same measurements.
}

std::optional<uint32_t> ContextMenu::cursor_shape(Point p) const {
    if (open_ && rect().contains(p)) {
        return cursor::kDefault;
    }
    return std::nullopt;
}

std::optional<Rect> ContextMenu::open_overlay_rect() const {
    if (!open_) {
        return std::nullopt;
    }
    return rect();
}

void ContextMenu::draw(DrawContext& ctx) {
    text_size_ = ctx.theme.text_body;
    measure_labels(ctx.text);
    if (!open_) {
        return;
    }
    const Colors& c = ctx.theme.colors;
    Scene& scene = ctx.scene;
    const Rect r = rect();
    const double radius = std::min(ctx.theme.radius_panel, 10.0);
    scene.fill_rounded_rect(r.translate(0, 3), radius, Color::black(0.25f));
    scene.fill_rounded_rect(r, radius, c.surface_raised);
    scene.stroke_rounded_rect(r.inset(0.5, 0.5), radius, c.border, 1.0);
    const bool checks = has_checks();
    const double lh = ctx.text.line_height(text_size_);
    for (size_t i = 0; i < items_.size(); ++i) {
        const MenuItem& item = items_[i];
        const Rect ir = item_rect(i);
        if (item.separator) {
            const double y = std::round(ir.top + ir.height() / 2) + 0.5;
            scene.line(Point{r.left + 8, y}, Point{r.right - 8, y}, c.separator, 1.0);
            continue;
        }
        if (highlighted_ == i) {
            scene.fill_rounded_rect(ir.inset(4, 1), 6, c.accent.with_alpha(0.3f));
        }
        double x = r.left + kPadLeft;
        if (checks) {
            if (item.checked() == true) {
                icons::draw_icon(scene, icons::Icon{icons::kCheck},
                                 Rect::from_xywh(x, ir.top + (ir.height() - 14) / 2, 14, 14),
                                 item.enabled ? c.accent : c.text_secondary, 1.8);
            }
            x += kCheckColumn;
        }
        const Color fg = item.enabled ? c.text_primary : c.text_secondary.scale_alpha(0.6f);
        ctx.text.draw_text(scene, item.label, Point{x, ir.top + (ir.height() - lh) / 2}, text_size_,
                           fg, std::max(0.0, r.right - kPadRight / 2 - x));
    }
}

std::optional<AccessNode> ContextMenu::accessibility() const {
    if (!open_) {
        return std::nullopt;
    }
    AccessNode node = AccessNode(Role::Menu).with_id("morv.context-menu").with_bounds(rect());
    std::vector<AccessNode> kids;
    size_t count = 0;
    for (const auto& item : items_) {
        count += item.separator ? 0 : 1;
    }
    size_t pos = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const MenuItem& item = items_[i];
        if (item.separator) {
            continue;
        }
        ++pos;
        AccessNode child = AccessNode(Role::MenuItem)
                               .with_id("morv.context-menu:item:" + std::to_string(i))
                               .with_label(item.label)
                               .with_selected(highlighted_ == i)
                               .with_position(pos, count)
                               .with_bounds(item_rect(i));
        child.disabled = !item.enabled;
        if (auto ch = item.checked()) {
            child.state_flag = *ch;
        }
        kids.push_back(std::move(child));
    }
    return std::move(node).with_children(std::move(kids));
}

bool ContextMenu::perform_semantic_action(std::string_view id, const SemanticAction& action) {
    constexpr std::string_view kPrefix = "morv.context-menu:item:";
    if (open_ && id.starts_with(kPrefix) && action.is(SemanticActionKind::Default)) {
        size_t index = 0;
        const std::string_view rest = id.substr(kPrefix.size());
        if (rest.empty() || rest.size() > 9) {
            return false;
        }
        for (char ch : rest) {
            if (ch < '0' || ch > '9') {
                return false;
            }
            index = index * 10 + static_cast<size_t>(ch - '0');
        }
        return activate(index);
    }
    return Widget::perform_semantic_action(id, action);
}

} // namespace morv_ui
