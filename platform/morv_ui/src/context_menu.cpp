// The pop-up menu, cut to its viewport's height and scrolled there when its items are taller.
#include <morv_ui/context_menu.hpp>

#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

namespace {
// Padding before the check column or label; `menu_size` adds it, `kPadRight` and, when any item
// has a check state, `kCheckColumn` to the widest label, and `draw` starts each row at the menu's
// left plus this.
constexpr double kPadLeft = 12;
// Width kept for the check mark whenever `has_checks` holds, even on rows that have no mark;
// `draw` moves every label right by it so labels line up.
constexpr double kCheckColumn = 22;
// Right padding; `draw` lets a label run to half of it short of the menu's right edge.
constexpr double kPadRight = 18;
} // namespace

// Marked disabled as well as separator; `measure_labels` gives it width 0 and the height sums give
// it `kSeparatorHeight` instead of `kItemHeight`.
MenuItem MenuItem::separator_item() {
    MenuItem m;
    m.separator = true;
    m.enabled = false;
    return m;
}

// The third style byte is a three-way state: 0 unchecked, 1 checked, and any other value (for
// example the 0xFF that `menu_item` can be given) means no check state at all, which is what
// `has_checks` looks for.
std::optional<bool> MenuItem::checked() const {
    if (style[2] == 0) {
        return false;
    }
    if (style[2] == 1) {
        return true;
    }
    return std::nullopt;
}

// The callback sits behind a shared pointer to const, so copies of the item share one function;
// the check argument becomes `style[2]`, read back by `checked`.
MenuItem menu_item(std::string label, std::function<void()> callback, uint8_t check) {
    MenuItem m;
    m.label = std::move(label);
    m.callback = std::make_shared<const std::function<void()>>(std::move(callback));
    m.style = {0, 1, check, 0xFF};
    return m;
}

// Appending empties the width cache, so `label_width` estimates until the next `measure_labels`
// fills it again for the longer list.
ContextMenu& ContextMenu::push(MenuItem item) {
    items_.push_back(std::move(item));
    label_widths_.clear();
    return *this;
}

// Highlight and pending activation are dropped because their indices would point past the emptied
// list; whether the menu is open is left unchanged.
void ContextMenu::clear() {
    items_.clear();
    label_widths_.clear();
    highlighted_.reset();
    activated_.reset();
}

// Only the requested corner is stored; `rect` moves it into the viewport each time it is asked.
// Scroll goes back to the first rows, and an activation left from an earlier opening is dropped so
// `take_activated` does not report it now.
void ContextMenu::open_at(Point p) {
    requested_ = p;
    open_ = true;
    highlighted_.reset();
    activated_.reset();
    scroll_ = 0;
}

// The pending activation is kept, so a choice made before the close can still be taken.
void ContextMenu::close() {
    open_ = false;
    highlighted_.reset();
}

// An empty viewport turns clamping off: `rect` uses the requested point and full height, and
// `scrolls` is false.
void ContextMenu::set_viewport(const Rect& viewport) {
    viewport_ = viewport;
}

bool ContextMenu::has_checks() const {
    return std::any_of(items_.begin(), items_.end(),
                       [](const MenuItem& m) { return m.checked().has_value(); });
}

// The measured width is used only when the cache covers every item at the current text size;
// otherwise the width is guessed as 0.55 of the text size per byte, so a 10-byte label at size 14
// counts as 77. The caller must pass i below the item count.
double ContextMenu::label_width(size_t i) const {
    if (label_widths_.size() == items_.size() && label_widths_size_ == text_size_) {
        return label_widths_[i];
    }
    return static_cast<double>(items_[i].label.size()) * text_size_ * 0.55;
}

// Measures again only when the item count or the text size differs from the cache; `push` and
// `clear` empty it to force this. Separators get 0 so they never widen the menu.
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

// Height is both `kPadY` paddings plus every row's own height; width is the widest non-separator
// label plus padding, rounded up and at least `kMinWidth`. Example: widest label 77.2 and no check
// states gives 77.2 + 12 + 18 = 107.2, so 108 unless `kMinWidth` is larger.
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
    double height = s.height;
    if (!viewport_.is_empty()) {
        // Keep the menu inside the viewport: move it left and up as far as needed, never past
        // the viewport's left and top edges; a menu taller than the viewport is cut to it.
        height = std::min(height, viewport_.height());
        // Example: viewport from 0 to 800, menu 200 wide, opened at x 700: min(700, 600) = 600,
        // then max(600, 0) keeps 600. A menu 900 wide gives min(700, -100) = -100, raised to 0, so
        // the left edge wins over the right.
        x = std::max(std::min(x, viewport_.right - s.width), viewport_.left);
        y = std::max(std::min(y, viewport_.bottom - height), viewport_.top);
    }
    return Rect::from_xywh(x, y, s.width, height);
}

// Compares the full, uncut height with the viewport's; when this holds, `rect` has cut the height
// to the viewport and the arrow strips appear.
bool ContextMenu::scrolls() const {
    return !viewport_.is_empty() && menu_size().height > viewport_.height();
}

// Height of each of the two strips, top and bottom, that hold the scroll arrows; with a viewport
// 40 taller than a row, each strip is at most 20.
double ContextMenu::arrow_height() const {
    if (!scrolls()) {
        return 0;
    }
    // In a viewport too low for both strips and a row, the strips give way to the row.
    return std::clamp((viewport_.height() - kItemHeight) / 2, 0.0, kScrollArrowHeight);
}

// The band where rows show: the menu rectangle less both arrow strips; it equals `rect` whenever
// nothing scrolls.
Rect ContextMenu::items_clip() const {
    const Rect r = rect();
    const double arrow = arrow_height();
    return Rect{r.left, r.top + arrow, r.right, r.bottom - arrow};
}

// How far the content reaches below the rows band; items 600 high in a band 400 high give 200.
// Both `kPadY` paddings count as content, so at full scroll the last row ends that padding above
// the band's bottom.
double ContextMenu::max_scroll() const {
    if (!scrolls()) {
        return 0;
    }
    return std::max(0.0, menu_size().height - items_clip().height());
}

// The stored value can fall out of range when the viewport grows or items go, so readers clamp it
// here instead of using `scroll_` directly.
double ContextMenu::scroll_offset() const {
    return std::clamp(scroll_, 0.0, max_scroll());
}

// A non-finite delta is ignored so NaN never reaches `scroll_`; a positive delta moves the rows
// up, showing later ones.
void ContextMenu::scroll_by(double dy) {
    if (std::isfinite(dy)) {
        scroll_ = std::clamp(scroll_offset() + dy, 0.0, max_scroll());
    }
}

// Offset of row i's top from the menu's top before scrolling, and its height, by summing the
// earlier rows, so the cost grows with i. An index past the end sums every row and gets a plain
// row's height.
std::pair<double, double> ContextMenu::item_span(size_t i) const {
    double top = kPadY;
    for (size_t k = 0; k < i && k < items_.size(); ++k) {
        top += items_[k].separator ? kSeparatorHeight : kItemHeight;
    }
    const bool separator = i < items_.size() && items_[i].separator;
    return {top, separator ? kSeparatorHeight : kItemHeight};
}

void ContextMenu::scroll_into_view(size_t i) {
    if (i >= items_.size() || !scrolls()) {
        return;
    }
    const auto [top, height] = item_span(i);
    const double view = items_clip().height();
    // The padding beside the row shows too where there is room for it; the row comes first.
    const double margin = std::clamp((view - height) / 2, 0.0, kPadY);
    double offset = scroll_offset();
    // The smallest change that shows the row whole: up when it starts above the band, down when it
    // ends below, else the offset stays. Example: offset 0, band 400, row top 500 and height 28
    // gives offset 128 plus the margin.
    if (top - margin < offset) {
        offset = top - margin;
    } else if (top + height + margin > offset + view) {
        offset = top + height + margin - view;
    }
    scroll_ = std::clamp(offset, 0.0, max_scroll());
}

// A press inside the menu but outside the rows band lands on a strip and scrolls by one row
// height; a press on the rows returns false so `handle_event` goes on to pick a row.
bool ContextMenu::press_scroll_arrow(Point p) {
    if (!open_ || !scrolls() || !rect().contains(p)) {
        return false;
    }
    const Rect clip = items_clip();
    if (p.y < clip.top) {
        scroll_by(-kItemHeight);
        return true;
    }
    if (p.y >= clip.bottom) {
        scroll_by(kItemHeight);
        return true;
    }
    return false;
}

// Screen rectangle of row i: menu top, plus the top strip and the row's offset, minus the scroll.
// It is as wide as the menu and may lie outside `items_clip`; an index past the end gives an empty
// rectangle.
Rect ContextMenu::item_rect(size_t i) const {
    if (i >= items_.size()) {
        return {};
    }
    const Rect r = rect();
    const auto [top, height] = item_span(i);
    const double y = r.top + arrow_height() + top - scroll_offset();
    return Rect{r.left, y, r.right, y + height};
}

// Points on the strips are refused first, so a row scrolled under a strip cannot be picked. The
// first row holding the point decides, and a separator or disabled row there gives nothing rather
// than a neighbour.
std::optional<size_t> ContextMenu::item_at(Point p) const {
    if (!open_ || !items_clip().contains(p)) {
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
    // An index past the end or on an unselectable item leaves the current highlight in place;
    // nullopt clears it.
    if (index && (*index >= items_.size() || !items_[*index].selectable())) {
        return;
    }
    highlighted_ = index;
}

std::optional<size_t> ContextMenu::take_activated() {
    // Each activation is handed out once and then forgotten.
    auto out = activated_;
    activated_.reset();
    return out;
}

bool ContextMenu::activate(size_t i) {
    if (i >= items_.size() || !items_[i].selectable()) {
        return false;
    }
    // The menu is closed and its highlight cleared before the callback runs, so a callback that
    // reopens the menu or changes its items starts from a closed menu.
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
        // Example: four items, none highlighted, direction +1: start at 3, the first step goes to
        // (3 + 1) % 4 = 0. A direction of 0 counts as upward.
        at = direction > 0 ? (at + 1) % n : (at + n - 1) % n;
        if (items_[at].selectable()) {
            highlighted_ = at;
            scroll_into_view(at);
            return;
        }
    }
}

void ContextMenu::move_highlight_by_page(int direction) {
    if (!highlighted_) {
        move_highlight(direction);
        return;
    }
    // The farthest choosable item whose top is at most a page from the highlighted one's, and
    // at least the next one when a single row is more than a page.
    const double page = std::max(kItemHeight, items_clip().height() - kItemHeight);
    const double target = item_span(*highlighted_).first + direction * page;
    std::optional<size_t> best;
    // Walks from the highlight toward the end, keeping the last selectable row within the target;
    // the first selectable row past it ends the walk and is taken only when none within was found.
    // With no selectable row that way the highlight stays.
    for (size_t k = *highlighted_; direction > 0 ? k + 1 < items_.size() : k > 0;) {
        k = direction > 0 ? k + 1 : k - 1;
        if (!items_[k].selectable()) {
            continue;
        }
        const double top = item_span(k).first;
        const bool within = direction > 0 ? top <= target : top >= target;
        if (!within && best) {
            break;
        }
        best = k;
        if (!within) {
            break;
        }
    }
    if (best) {
        highlighted_ = best;
        scroll_into_view(*best);
    }
}

void ContextMenu::handle_event(const Event& event, EventContext& ctx) {
    // A closed menu handles nothing, so every event passes on.
    if (!open_) {
        return;
    }
    const Point p = event.position();
    switch (event.kind) {
    case EventKind::PointerMove:
        if (rect().contains(p)) {
            // Over a strip, separator or disabled row this clears the highlight; moves outside the
            // menu leave it as it was.
            highlighted_ = item_at(p);
        }
        return;
    case EventKind::PointerPress:
        if (rect().contains(p)) {
            // Other buttons pressed inside the menu are swallowed with no effect; any press
            // outside closes the menu, and either way the press is marked handled.
            if (event.button == PointerButton::Primary && !press_scroll_arrow(p)) {
                if (auto i = item_at(p)) {
                    activate(*i);
                }
            }
        } else {
            close();
        }
        ctx.handled = true;
        return;
    case EventKind::Scroll:
        // The wheel over a menu that scrolls moves its items; the row now under the pointer
        // is the highlighted one, as a move there would make it.
        if (scrolls() && rect().contains(p)) {
            scroll_by(event.scroll_dy);
            highlighted_ = item_at(p);
            ctx.handled = true;
        }
        return;
    case EventKind::KeyPress:
        break;
    default:
        return;
    }
    // Key events that carry no key are left unhandled.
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
        // Clearing first makes the search start before the first item, so it lands on the first
        // selectable one; End does the same from the last.
        highlighted_.reset();
        move_highlight(+1);
        break;
    case Key::End:
        highlighted_.reset();
        move_highlight(-1);
        break;
    case Key::PageDown:
        move_highlight_by_page(+1);
        break;
    case Key::PageUp:
        move_highlight_by_page(-1);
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
        // Keys not listed return without marking the event handled, so they reach other widgets.
        return;
    }
    ctx.handled = true;
}

// Text size and measurements are updated only when the context supplies theme and text; otherwise
// cached or estimated widths stand. The leaf carries the full, uncut menu size, positioned
// absolutely and not shrunk.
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

// The default cursor is given over the whole open menu; elsewhere no shape is chosen here.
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
    // Measuring runs even while closed, so widths are ready for `rect` and hit tests at the next
    // opening.
    text_size_ = ctx.theme.text_body;
    measure_labels(ctx.text);
    if (!open_) {
        return;
    }
    const Colors& c = ctx.theme.colors;
    Scene& scene = ctx.scene;
    const Rect r = rect();
    const double radius = std::min(ctx.theme.radius_panel, 10.0);
    // The shadow is the same shape moved 3 down at a quarter black, drawn first so the body covers
    // all but its lower edge.
    scene.fill_rounded_rect(r.translate(0, 3), radius, Color::black(0.25f));
    scene.fill_rounded_rect(r, radius, c.surface_raised);
    scene.stroke_rounded_rect(r.inset(0.5, 0.5), radius, c.border, 1.0);
    const bool checks = has_checks();
    const double lh = ctx.text.line_height(text_size_);
    // Scrolled items show only between the arrows; rows out of sight are not drawn.
    const bool scrolling = scrolls();
    const Rect clip = items_clip();
    if (scrolling) {
        // The layer clips rows to the band; it is popped before the arrows are drawn so they show
        // in the strips.
        scene.push_layer(1.0f, clip);
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        const MenuItem& item = items_[i];
        const Rect ir = item_rect(i);
        if (scrolling && (ir.bottom <= clip.top || ir.top >= clip.bottom)) {
            continue;
        }
        if (item.separator) {
            // Centred on the row and rounded to a whole pixel plus 0.5, so the 1-wide line covers
            // one pixel row; it stops 8 short of each side.
            const double y = std::round(ir.top + ir.height() / 2) + 0.5;
            scene.line(Point{r.left + 8, y}, Point{r.right - 8, y}, c.separator, 1.0);
            continue;
        }
        if (highlighted_ == i) {
            scene.fill_rounded_rect(ir.inset(4, 1), 6, c.accent.with_alpha(0.3f));
        }
        double x = r.left + kPadLeft;
        if (checks) {
            // Only a checked item draws a mark; unchecked items and items with no state leave the
            // column empty.
            if (item.checked() == true) {
                icons::draw_icon(scene, icons::Icon{icons::kCheck},
                                 Rect::from_xywh(x, ir.top + (ir.height() - 14) / 2, 14, 14),
                                 item.enabled ? c.accent : c.text_secondary, 1.8);
            }
            x += kCheckColumn;
        }
        const Color fg = item.enabled ? c.text_primary : c.text_secondary.scale_alpha(0.6f);
        // Centred in the row by line height; the width limit is held at 0 or more for very narrow
        // menus.
        ctx.text.draw_text(scene, item.label, Point{x, ir.top + (ir.height() - lh) / 2}, text_size_,
                           fg, std::max(0.0, r.right - kPadRight / 2 - x));
    }
    if (scrolling) {
        scene.pop_layer();
        draw_scroll_arrows(ctx, r);
    }
}

void ContextMenu::draw_scroll_arrows(DrawContext& ctx, const Rect& r) const {
    const double arrow = arrow_height();
    // Also 0 when the viewport is too low for strips beside a row.
    if (arrow <= 0) {
        return;
    }
    // An arrow is bright while there is more that way, faint at that end.
    const Colors& c = ctx.theme.colors;
    const double side = std::min(14.0, arrow);
    const double offset = scroll_offset();
    const auto draw = [&](uint8_t code, double strip_top, bool more) {
        const Rect box = Rect::from_xywh(r.left + (r.width() - side) / 2,
                                         strip_top + (arrow - side) / 2, side, side);
        icons::draw_icon(ctx.scene, icons::Icon{code}, box,
                         more ? c.text_secondary : c.text_secondary.scale_alpha(0.3f), 1.8);
    };
    // The up arrow is bright once scrolled at all, the down arrow while below `max_scroll`.
    draw(icons::kChevronUp, r.top, offset > 0);
    draw(icons::kChevronDown, r.bottom - arrow, offset < max_scroll());
}

std::optional<AccessNode> ContextMenu::accessibility() const {
    if (!open_) {
        return std::nullopt;
    }
    AccessNode node = AccessNode(Role::Menu).with_id("morv.context-menu").with_bounds(rect());
    std::vector<AccessNode> kids;
    size_t count = 0;
    for (const auto& item : items_) {
        // Separators are skipped so positions count only real items.
        count += item.separator ? 0 : 1;
    }
    size_t pos = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const MenuItem& item = items_[i];
        if (item.separator) {
            continue;
        }
        ++pos;
        // Ids carry the index in `items_`, separators included, while position counts only
        // non-separator items: for A, separator, B the second child has id suffix 2 and position 2
        // of 2.
        AccessNode child = AccessNode(Role::MenuItem)
                               .with_id("morv.context-menu:item:" + std::to_string(i))
                               .with_label(item.label)
                               .with_selected(highlighted_ == i)
                               .with_position(pos, count)
                               .with_bounds(item_rect(i));
        child.disabled = !item.enabled;
        if (auto ch = item.checked()) {
            // The state flag is set only for items with a check state.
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
        // At most nine digits keep the index from overflowing; empty or non-digit text is refused,
        // and `activate` checks the range. Other ids and actions, or a closed menu, go to the base
        // class.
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
