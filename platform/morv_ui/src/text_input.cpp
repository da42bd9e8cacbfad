// The one-line text field.
#include <morv_ui/text_input.hpp>

#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

namespace {

// A UTF-8 continuation byte has the top bits 10. For example, 0xA9 & 0xC0 is 0x80, so it is a
// continuation byte, while 'e' (0x65) gives 0x40. The boundary helpers below step over these
// bytes, so every offset they return lands on the first byte of a character.
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Letters, digits and every non-ASCII character make words; the rest separates them.
bool is_word_byte(char c) {
    // Both the lead byte and the continuation bytes of a multi-byte character are 0x80 or above.
    // So looking at a character's first byte is enough to class the whole character as part of a
    // word.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
           (u >= 'A' && u <= 'Z') || u == '_';
}

// One line of text: line breaks and tabs become blanks, other control characters go.
std::string single_line(std::string_view text) {
    // The filter below only drops or rewrites bytes under 0x80. The bytes of a multi-byte
    // character are all 0x80 or above, so they pass through unchanged.
    std::string clean = morv_base::lossy_utf8(text);
    std::string out;
    out.reserve(clean.size());
    for (char c : clean) {
        const auto u = static_cast<unsigned char>(c);
        // Each of these bytes becomes its own blank, so "a\r\nb" becomes "a  b" with two blanks.
        if (c == '\n' || c == '\r' || c == '\t') {
            out.push_back(' ');
        } else if (u < 0x20 || u == 0x7F) {
            continue;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Clamps the offset to the text, steps back one byte, then keeps stepping back past continuation
// bytes. For example, in "aé" (61 C3 A9), prev(3) lands on 2, which is a continuation byte, then
// on 1, which is C3, and returns 1. An offset of 0 stays 0.
size_t utf8_prev_boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    if (offset == 0) {
        return 0;
    }
    --offset;
    while (offset > 0 && is_continuation(text[offset])) {
        --offset;
    }
    return offset;
}

// Steps forward one byte, then past continuation bytes. In "aé", next(1) goes to 2 (A9) and then
// to 3. An offset at or past the end returns the text size.
size_t utf8_next_boundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) {
        return text.size();
    }
    ++offset;
    while (offset < text.size() && is_continuation(text[offset])) {
        ++offset;
    }
    return offset;
}

// Moves back only while the offset sits inside a character. The end of the text is kept as it is,
// so floor(2) in "aé" gives 1 and floor(3) gives 3.
size_t utf8_floor_boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && is_continuation(text[offset])) {
        --offset;
    }
    return offset;
}

std::unique_ptr<TextInput> TextInput::local() {
    return std::make_unique<TextInput>();
}

TextInput& TextInput::with_id(std::string id) {
    id_ = std::move(id);
    return *this;
}
// Stored as a raw byte; select_word_at compares it with TextInputKind::FileName to choose
// file-name selection.
TextInput& TextInput::with_kind(uint8_t kind) {
    kind_ = kind;
    return *this;
}
TextInput& TextInput::with_placeholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    redraw_ = true;
    return *this;
}

// Cleans the text down to one line and puts both ends at the end, so nothing is selected. It does
// not set dirty_, so take_dirty reports only edits made through edited(), not text set here.
void TextInput::set_text(std::string_view text) {
    text_ = single_line(text);
    cursor_ = anchor_ = text_.size();
    scroll_x_ = 0;
    redraw_ = true;
}

// Hands out the text once after each edit and clears the flag. A second call returns nothing until
// the next edit.
std::optional<std::string> TextInput::take_dirty() {
    if (!dirty_) {
        return std::nullopt;
    }
    dirty_ = false;
    return text_;
}

// Ordered whatever the drag direction: anchor_ is the fixed end and cursor_ is the moving one. An
// anchor of 5 with a cursor of 2 gives {2, 5}.
std::pair<size_t, size_t> TextInput::selection() const {
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

std::string TextInput::selected_text() const {
    auto [a, b] = selection();
    return text_.substr(a, b - a);
}

void TextInput::select_all() {
    anchor_ = 0;
    cursor_ = text_.size();
    redraw_ = true;
}

// Both ends are floored to character starts, and offsets past the end clamp to the text size, so
// later substr and replace calls stay on whole characters.
void TextInput::set_selection(size_t anchor, size_t cursor) {
    anchor_ = utf8_floor_boundary(text_, anchor);
    cursor_ = utf8_floor_boundary(text_, cursor);
    redraw_ = true;
}

// insert, backspace, delete_forward and cut call this after changing text_. It marks the text for
// take_dirty and for the next draw.
void TextInput::edited() {
    dirty_ = true;
    redraw_ = true;
}

void TextInput::replace_selection(std::string_view with) {
    auto [a, b] = selection();
    text_.replace(a, b - a, with);
    cursor_ = anchor_ = a + with.size();
}

// Text that cleans to nothing with no selection is a no-op, so no edit is reported. With a
// selection, empty text still deletes the selection.
void TextInput::insert(std::string_view text) {
    const std::string clean = single_line(text);
    if (clean.empty() && !has_selection()) {
        return;
    }
    replace_selection(clean);
    edited();
}

namespace {

// First skips separators backwards, then word characters. In "foo bar" from 7 it stops at 4. In
// "foo " from 4 it skips the blank to 3, then "foo" to 0.
size_t word_start_before(std::string_view t, size_t at) {
    size_t i = at;
    while (i > 0 && !is_word_byte(t[utf8_prev_boundary(t, i)])) {
        i = utf8_prev_boundary(t, i);
    }
    while (i > 0 && is_word_byte(t[utf8_prev_boundary(t, i)])) {
        i = utf8_prev_boundary(t, i);
    }
    return i;
}

// Mirror of word_start_before going forwards: skip separators, then the word. In "foo bar" from 3
// it passes the blank and stops at 7.
size_t word_end_after(std::string_view t, size_t at) {
    size_t i = at;
    while (i < t.size() && !is_word_byte(t[i])) {
        i = utf8_next_boundary(t, i);
    }
    while (i < t.size() && is_word_byte(t[i])) {
        i = utf8_next_boundary(t, i);
    }
    return i;
}

} // namespace

// A selection is deleted as a whole first. Otherwise anchor_ is moved to the start of what to
// remove, and replace_selection deletes anchor..cursor because selection() orders the two ends.
void TextInput::backspace(bool word) {
    if (has_selection()) {
        replace_selection("");
        edited();
        return;
    }
    if (cursor_ == 0) {
        return;
    }
    anchor_ = word ? word_start_before(text_, cursor_) : utf8_prev_boundary(text_, cursor_);
    replace_selection("");
    edited();
}

// anchor_ goes past the cursor here. selection() still orders the ends, so the deleted range is
// cursor..anchor and the cursor stays where it was.
void TextInput::delete_forward(bool word) {
    if (has_selection()) {
        replace_selection("");
        edited();
        return;
    }
    if (cursor_ >= text_.size()) {
        return;
    }
    anchor_ = word ? word_end_after(text_, cursor_) : utf8_next_boundary(text_, cursor_);
    replace_selection("");
    edited();
}

// A plain left arrow over a selection collapses it to its left end without moving further. A word
// move (with or without shift) starts from cursor_, and without shift it drops the selection.
void TextInput::move_left(bool word, bool extend) {
    if (!extend && has_selection() && !word) {
        cursor_ = anchor_ = selection().first;
    } else {
        cursor_ = word ? word_start_before(text_, cursor_) : utf8_prev_boundary(text_, cursor_);
        if (!extend) {
            anchor_ = cursor_;
        }
    }
    redraw_ = true;
}

// Same rules as move_left, towards the right end of the text and the selection.
void TextInput::move_right(bool word, bool extend) {
    if (!extend && has_selection() && !word) {
        cursor_ = anchor_ = selection().second;
    } else {
        cursor_ = word ? word_end_after(text_, cursor_) : utf8_next_boundary(text_, cursor_);
        if (!extend) {
            anchor_ = cursor_;
        }
    }
    redraw_ = true;
}

void TextInput::move_home(bool extend) {
    cursor_ = 0;
    if (!extend) {
        anchor_ = cursor_;
    }
    redraw_ = true;
}

void TextInput::move_end(bool extend) {
    cursor_ = text_.size();
    if (!extend) {
        anchor_ = cursor_;
    }
    redraw_ = true;
}

// Returns false with nothing selected; otherwise returns whatever clipboard_copy reports.
bool TextInput::copy() const {
    if (!has_selection()) {
        return false;
    }
    return text_selection::clipboard_copy(selected_text());
}

// Text is removed only when the copy succeeded, so a failed clipboard write leaves the field
// unchanged.
bool TextInput::cut() {
    if (!copy()) {
        return false;
    }
    replace_selection("");
    edited();
    return true;
}

// A missing or empty clipboard returns false. insert cleans the text, so a multi-line clip is
// pasted as one line with blanks.
bool TextInput::paste() {
    auto clip = text_selection::clipboard_text();
    if (!clip || clip->empty()) {
        return false;
    }
    insert(*clip);
    return true;
}

// Shifts the scroll by the same amount the box moves, so the text keeps its place on screen. With
// left 100 and scroll 0, moving to 120 gives a scroll of 20, and origin (left + kPaddingX −
// scroll) is unchanged. keep_cursor_visible clamps the scroll again at the next draw.
void TextInput::move_to(const Rect& rect) {
    scroll_x_ += rect.left - bounds_.left;
    scroll_y_ += rect.top - bounds_.top;
    bounds_ = rect;
    redraw_ = true;
}

// An explicit positive size_ wins, then the theme's body size, then 14.
float TextInput::text_size(const Theme* theme) const {
    if (size_ > 0) {
        return size_;
    }
    return theme != nullptr ? theme->text_body : 14.0f;
}

// The width table is used only when it was built for the current text and size. Otherwise a
// character count times 0.55 × size is used, so 4 characters at 14 give 30.8.
double TextInput::measure_prefix(size_t bytes) const {
    if (measured_text_ == text_ && measured_at_size_ == measured_size_ &&
        bytes < prefix_widths_.size()) {
        return prefix_widths_[bytes];
    }
    const std::string_view prefix = std::string_view(text_).substr(0, bytes);
    return static_cast<double>(morv_base::utf8_length(prefix)) * measured_size_ * 0.55;
}

void TextInput::measure_text(const TextRenderer& text) {
    if (measured_text_ == text_ && measured_at_size_ == measured_size_ &&
        prefix_widths_.size() == text_.size() + 1) {
        return;
    }
    // The width up to every byte offset (offsets inside a character take the width before it).
    // A short text is measured prefix by prefix, as drawn; a long one adds up its characters'
    // widths, so a pasted page costs one pass, not one pass a character.
    const bool exact = text_.size() <= kExactMeasureBytes;
    // The table has one more entry than there are bytes, so the end offset text_.size() has a
    // width too.
    prefix_widths_.assign(text_.size() + 1, 0.0);
    size_t at = 0;
    double width = 0;
    while (at < text_.size()) {
        // next is always at least one byte past at, so the loop ends even at a stray byte.
        const size_t next = std::max(utf8_next_boundary(text_, at), at + 1);
        // Exact mode measures the whole prefix up to next, so shaping between neighbouring
        // characters is included. The fast mode adds each character's own width. For "ab" both
        // modes give [0, w(a), …], ending with w(ab) or w(a)+w(b).
        width = exact ? text.measure(std::string_view(text_).substr(0, next), measured_size_)
                      : width + text.measure(std::string_view(text_).substr(at, next - at),
                                             measured_size_);
        // Offsets inside a character copy the width before it. For "é" at 0, next is 2, entry 1
        // gets entry 0's value (0), and entry 2 gets the width of "é".
        for (size_t k = at + 1; k < next && k < text_.size(); ++k) {
            prefix_widths_[k] = prefix_widths_[at];
        }
        at = std::min(next, text_.size());
        prefix_widths_[at] = width;
    }
    // Recording the text and size lets the next call, and measure_prefix, trust the table.
    measured_text_ = text_;
    measured_at_size_ = measured_size_;
}

// Scans every character boundary for the one nearest to x. With origin 10 and boundaries at 10, 17
// and 24, an x of 20 picks offset 1 (distance 3 against 4). Ties keep the earlier offset because
// the test is strict.
size_t TextInput::offset_at_x(double x) const {
    const double origin = bounds_.left + kPaddingX - scroll_x_;
    size_t best = 0;
    double best_dist = std::abs(x - origin);
    // For empty text the first boundary is 0, so the i > 0 test stops the loop and 0 is returned.
    for (size_t i = utf8_next_boundary(text_, 0); i <= text_.size() && i > 0;) {
        const double d = std::abs(x - (origin + measure_prefix(i)));
        if (d < best_dist) {
            best = i;
            best_dist = d;
        }
        if (i == text_.size()) {
            break;
        }
        i = utf8_next_boundary(text_, i);
    }
    return best;
}

void TextInput::select_word_at(size_t offset) {
    if (kind_ == static_cast<uint8_t>(TextInputKind::FileName)) {
        // A file name: the name without its extension (a leading dot is part of the name).
        const size_t dot = text_.rfind('.');
        // A file name selects from 0 up to the last dot: "notes.txt" selects "notes". A dot at 0,
        // as in ".hidden", selects the whole text. The click offset is not used in this case.
        anchor_ = 0;
        cursor_ = (dot != std::string::npos && dot > 0) ? dot : text_.size();
        return;
    }
    // Grows outwards from the offset over word characters. In "foo bar", a double click at 3 (the
    // blank) selects 0..3, "foo", because the character before it is a word character.
    size_t a = offset, b = offset;
    while (a > 0 && is_word_byte(text_[utf8_prev_boundary(text_, a)])) {
        a = utf8_prev_boundary(text_, a);
    }
    while (b < text_.size() && is_word_byte(text_[b])) {
        b = utf8_next_boundary(text_, b);
    }
    anchor_ = a;
    cursor_ = b;
}

// Scrolls the least amount needed to keep the cursor inside the inner width, then clamps. With
// inner 100, total 300 and the cursor at 250 from scroll 0, the scroll becomes 150, inside [0,
// 200]. Text narrower than the box always gets a scroll of 0.
void TextInput::keep_cursor_visible() {
    const double inner = std::max(0.0, bounds_.width() - 2 * kPaddingX);
    const double cx = measure_prefix(cursor_);
    const double total = measure_prefix(text_.size());
    if (cx - scroll_x_ > inner) {
        scroll_x_ = cx - inner;
    }
    if (cx - scroll_x_ < 0) {
        scroll_x_ = cx;
    }
    scroll_x_ = std::clamp(scroll_x_, 0.0, std::max(0.0, total - inner));
    scroll_y_ = 0;
}

std::optional<std::string> TextInput::widget_key() const {
    if (id_.empty()) {
        return std::nullopt;
    }
    return id_;
}

// Losing focus also ends a drag, so later pointer moves stop extending the selection.
void TextInput::set_focus(bool focused) {
    if (focused_ != focused) {
        focused_ = focused;
        redraw_ = true;
    }
    if (!focused) {
        selecting_ = false;
    }
}

std::optional<uint32_t> TextInput::cursor_shape(Point p) const {
    if (bounds_.contains(p)) {
        return cursor::kText;
    }
    return std::nullopt;
}

// Measures here so hit testing has a width table before the first draw. The field takes the full
// parent width at a fixed height of kHeight and may grow or shrink.
NodeId TextInput::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    measured_size_ = text_size(ctx.theme);
    if (ctx.text != nullptr) {
        measure_text(*ctx.text);
    }
    NodeStyle style;
    style.size = {Dimension::percent(1.0f), Dimension::points(static_cast<float>(kHeight))};
    style.flex_grow = 1;
    style.flex_shrink = 1;
    return tree.new_leaf(style);
}

void TextInput::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    redraw_ = true;
}

// Pointer events are handled here whether or not the field has focus; a primary press inside the
// field gives it focus. Key events reach the key handling further down only when focused_.
void TextInput::handle_event(const Event& event, EventContext& ctx) {
    const Point p = event.position();
    switch (event.kind) {
    case EventKind::PointerPress: {
        if (event.button != PointerButton::Primary || !bounds_.contains(p)) {
            return;
        }
        if (!id_.empty()) {
            ctx.focus_request = id_;
        }
        focused_ = true;
        const size_t at = offset_at_x(p.x);
        // Three or more clicks select all, two select a word, and one places the caret and starts
        // a drag. With shift held, a single click keeps the anchor and so extends the selection.
        if (event.click_count >= 3) {
            select_all();
        } else if (event.click_count == 2) {
            select_word_at(at);
        } else {
            cursor_ = at;
            if (!event.modifiers.shift) {
                anchor_ = at;
            }
            selecting_ = true;
        }
        redraw_ = true;
        ctx.handled = true;
        return;
    }
    case EventKind::PointerMove:
        // While dragging, only the cursor follows the pointer; the anchor stays at the press
        // point.
        if (selecting_) {
            cursor_ = offset_at_x(p.x);
            redraw_ = true;
            ctx.handled = true;
        }
        return;
    case EventKind::PointerRelease:
        if (selecting_ && event.button == PointerButton::Primary) {
            selecting_ = false;
            ctx.handled = true;
        }
        return;
    case EventKind::KeyPress:
        break;
    default:
        return;
    }
    if (!focused_) {
        return;
    }
    const Modifiers m = event.modifiers;
    const bool word = m.control; // word-wise moves and deletes
    bool consumed = true;
    // Named keys come first, then shortcuts with the primary modifier, then plain text. The
    // shortcut letter comes from event.unmodified when it is present, otherwise from event.text.
    if (event.key) {
        switch (*event.key) {
        case Key::Left:
            move_left(word, m.shift);
            break;
        case Key::Right:
            move_right(word, m.shift);
            break;
        case Key::Home:
            move_home(m.shift);
            break;
        case Key::End:
            move_end(m.shift);
            break;
        case Key::Backspace:
            backspace(word);
            break;
        case Key::Delete:
            delete_forward(word);
            break;
        case Key::Space:
            // Space with the primary modifier is left unconsumed; otherwise it is inserted as a
            // blank.
            if (m.primary()) {
                consumed = false;
            } else {
                insert(" ");
            }
            break;
        default:
            consumed = false; // Enter, Escape, Tab, arrows up and down: the owner's
            break;
        }
    } else if (m.primary()) {
        const std::string& k = event.unmodified.empty() ? event.text : event.unmodified;
        if (k == "a" || k == "A") {
            select_all();
        } else if (k == "c" || k == "C") {
            // The result of copy is ignored; the key counts as consumed either way.
            copy();
        } else if (k == "x" || k == "X") {
            cut();
        } else if (k == "v" || k == "V") {
            paste();
        } else {
            consumed = false;
        }
    } else if (!event.text.empty()) {
        insert(event.text);
    } else {
        consumed = false;
    }
    // Only consumed keys mark the context as handled and set from_text_field.
    if (consumed) {
        ctx.handled = true;
        ctx.from_text_field = true;
        redraw_ = true;
    }
}

void TextInput::draw(DrawContext& ctx) {
    // Measures again at the theme's size before anything that reads the width table.
    measured_size_ = text_size(&ctx.theme);
    measure_text(ctx.text);
    if (bounds_.is_empty()) {
        return;
    }
    // Runs before origin is computed, so the caret and text are drawn with the updated scroll.
    keep_cursor_visible();
    const Colors& c = ctx.theme.colors;
    Scene& scene = ctx.scene;
    scene.fill_rounded_rect(bounds_, 6, c.lift(0.2));
    scene.stroke_rounded_rect(bounds_.inset(0.5, 0.5), 6, focused_ ? c.focus_ring : c.border,
                              focused_ ? 1.5 : 1.0);
    // Clips to the padded inside, leaving 2 px of slack at each side, so scrolled text does not
    // paint over the frame.
    const Rect inner = bounds_.inset(kPaddingX - 2, 2);
    scene.push_layer(1.0f, inner);
    const double line_h = ctx.text.line_height(measured_size_);
    // Centres one line in the box vertically.
    const double top = bounds_.top + (bounds_.height() - line_h) / 2 - scroll_y_;
    const double origin = bounds_.left + kPaddingX - scroll_x_;
    // The selection stays in place after focus is lost but is only painted while focused.
    if (has_selection() && focused_) {
        auto [a, b] = selection();
        const double x0 = origin + measure_prefix(a);
        const double x1 = origin + measure_prefix(b);
        scene.fill_rect(Rect{x0, top, x1, top + line_h}, c.accent.with_alpha(0.35f));
    }
    if (text_.empty()) {
        if (!placeholder_.empty()) {
            ctx.text.draw_text(scene, placeholder_, Point{origin, top}, measured_size_,
                               c.text_secondary);
        }
    } else {
        ctx.text.draw_text(scene, text_, Point{origin, top}, measured_size_, c.text_primary);
    }
    if (focused_) {
        // Snaps the caret to a pixel centre so the vertical line sits on one column.
        const double x = std::round(origin + measure_prefix(cursor_)) + 0.5;
        scene.line(Point{x, top}, Point{x, top + line_h}, c.text_primary, 1.5);
    }
    scene.pop_layer();
}

std::optional<AccessNode> TextInput::accessibility() const {
    AccessNode node(Role::TextInput);
    if (!id_.empty()) {
        node = std::move(node).with_id(id_);
    }
    if (!placeholder_.empty()) {
        node = std::move(node).with_description(placeholder_);
    }
    node = std::move(node).with_value(text_).with_bounds(bounds_).with_focused(focused_);
    node.focusable = true;
    return node;
}

} // namespace morv_ui
