// The text field with suggestions.
#include <morv_ui/autocomplete.hpp>

#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <exception>

namespace morv_ui {

// Wraps a text input of the Path kind with a popup of suggestions. After begin_edit sets the
// editing state, each text change re-runs the owner's SuggestionSource through refresh, which
// resets the highlight, the scroll offset and the dismissal. Arrow keys, Tab, pointer moves and
// presses on the popup move the highlight or accept a row into the text; other input goes to the
// wrapped input. Enter without a highlighted open row, Escape, a Default action or a press outside
// produces an outcome, which the owner collects once with take_outcome. close clears the editing
// state. The popup is drawn in the overlay pass and exposed as a List child in the accessibility
// tree.
Autocomplete::Autocomplete() {
    input_.with_kind(static_cast<uint8_t>(TextInputKind::Path));
}

Autocomplete& Autocomplete::with_id(std::string id) {
    input_.with_id(std::move(id));
    return *this;
}

Autocomplete& Autocomplete::with_placeholder(std::string placeholder) {
    input_.with_placeholder(std::move(placeholder));
    return *this;
}

// Replacing the source re-runs it immediately only while editing. Otherwise the new source is
// first used by the next begin_edit, set_text or edit.
void Autocomplete::set_suggestion_source(SuggestionSource source) {
    source_ = std::move(source);
    if (editing_) {
        refresh();
    }
}

// Highlight and first_row_ are reset before the new list arrives, so old row indices are not
// carried over onto different suggestions. With no source, or a source that throws, the list ends
// up empty.
void Autocomplete::refresh() {
    highlighted_.reset();
    first_row_ = 0;
    dismissed_ = false;
    suggestions_.clear();
    if (!source_) {
        return;
    }
    // The source is the owner's code (it lists folders); a failure there must not end the
    // window.
    try {
        suggestions_ = source_(input_.text());
    } catch (const std::exception&) {
        suggestions_.clear();
    }
}

// refresh clears dismissed_, so the flag is saved and restored here; a re-query therefore does not
// undo a dismissal. Outside editing this does nothing.
void Autocomplete::refresh_suggestions() {
    if (!editing_) {
        return;
    }
    const bool dismissed = dismissed_;
    refresh();
    dismissed_ = dismissed;
}

// Drops any outcome left from an earlier edit, focuses the input with all its text selected, and
// loads suggestions for the current text.
void Autocomplete::begin_edit() {
    editing_ = true;
    holding_ = false;
    outcome_.reset();
    input_.set_focus(true);
    input_.select_all();
    refresh();
}

void Autocomplete::set_text(std::string_view text) {
    input_.set_text(text);
    if (editing_) {
        refresh();
    }
}

void Autocomplete::close() {
    editing_ = false;
    holding_ = false;
    suggestions_.clear();
    highlighted_.reset();
    first_row_ = 0;
    input_.set_focus(false);
    input_.clear_selection();
}

// The reset is needed because a moved-from optional stays engaged. A second call returns nullopt
// until a new Commit or Cancel is set.
std::optional<AutocompleteOutcome> Autocomplete::take_outcome() {
    auto out = std::move(outcome_);
    outcome_.reset();
    return out;
}

// Out-of-range indices are ignored. The chosen value replaces the text and a new query runs on it.
// Editing continues, so accepting a row never produces an outcome.
void Autocomplete::accept(size_t i) {
    if (i >= suggestions_.size()) {
        return;
    }
    const std::string value = suggestions_[i].value;
    input_.set_text(value);
    refresh();
}

// The popup sits 4 px below the input, is at least 280 wide, and has 4 px of padding above and
// below the rows. Rows are capped at kVisibleRows, so with 3 suggestions the height is 3 *
// kRowHeight + 8.
Rect Autocomplete::popup_rect() const {
    const Rect in = input_.widget_bounds();
    const size_t rows = std::min(suggestions_.size(), kVisibleRows);
    const double width = std::max(in.width(), 280.0);
    return Rect::from_xywh(in.left, in.bottom + 4, width, rows * kRowHeight + 8);
}

std::optional<Rect> Autocomplete::open_overlay_rect() const {
    if (!popup_open()) {
        return std::nullopt;
    }
    return popup_rect();
}

// Scrolls by the least amount that shows the highlighted row. If kVisibleRows were 8 and
// first_row_ 0, highlighting row 9 sets first_row_ to 9 + 1 - 8 = 2.
void Autocomplete::ensure_visible() {
    if (!highlighted_) {
        return;
    }
    if (*highlighted_ < first_row_) {
        first_row_ = *highlighted_;
    } else if (*highlighted_ >= first_row_ + kVisibleRows) {
        first_row_ = *highlighted_ + 1 - kVisibleRows;
    }
}

void Autocomplete::handle_event(const Event& event, EventContext& ctx) {
    if (!editing_) {
        return;
    }
    const Point p = event.position();
    const bool in_popup = popup_open() && popup_rect().contains(p);
    // Maps a point to a suggestion index: the distance below the 4 px top padding, divided by
    // kRowHeight, plus first_row_. Points in the padding or below the last suggestion give
    // nullopt.
    const auto row_at = [&](Point q) -> std::optional<size_t> {
        const Rect r = popup_rect();
        if (!popup_open() || !r.contains(q)) {
            return std::nullopt;
        }
        const double y = q.y - r.top - 4;
        if (y < 0) {
            return std::nullopt;
        }
        const size_t row = first_row_ + static_cast<size_t>(y / kRowHeight);
        return row < suggestions_.size() ? std::optional<size_t>(row) : std::nullopt;
    };
    switch (event.kind) {
    case EventKind::PointerPress:
        if (event.button != PointerButton::Primary) {
            return;
        }
        // A press on the popup accepts the row under it and keeps the input focused. holding_
        // makes the matching release reach the input as well.
        if (in_popup) {
            holding_ = true;
            if (auto row = row_at(p)) {
                accept(*row);
                input_.set_focus(true);
            }
            ctx.handled = true;
            return;
        }
        if (input_.widget_bounds().contains(p)) {
            holding_ = true;
            input_.handle_event(event, ctx);
            return;
        }
        // A press elsewhere ends editing; the press itself goes on to whatever is there.
        outcome_ = AutocompleteOutcome{AutocompleteOutcome::Kind::Cancel, {}};
        return;
    case EventKind::PointerRelease:
        // Only a release whose press began on the popup or the input is consumed; any other
        // release passes through.
        if (holding_ && event.button == PointerButton::Primary) {
            holding_ = false;
            input_.handle_event(event, ctx);
            ctx.handled = true;
        }
        return;
    case EventKind::PointerMove:
        if (in_popup) {
            highlighted_ = row_at(p);
            ctx.handled = true;
            return;
        }
        input_.handle_event(event, ctx);
        return;
    case EventKind::Scroll:
        if (in_popup) {
            // first_row_ stays within [0, size - kVisibleRows]. Only the sign of scroll_dy
            // matters, so each scroll event moves exactly one row.
            const size_t max_first =
                suggestions_.size() > kVisibleRows ? suggestions_.size() - kVisibleRows : 0;
            if (event.scroll_dy > 0) {
                first_row_ = std::min(first_row_ + 1, max_first);
            } else if (event.scroll_dy < 0 && first_row_ > 0) {
                --first_row_;
            }
            ctx.handled = true;
        }
        return;
    case EventKind::KeyPress:
        break;
    default:
        return;
    }
    // The navigation keys below are consumed and flagged from_text_field. Every other key, and key
    // events without a key such as text input, go to the input, and any edit that dirties it
    // re-runs the source.
    const size_t n = suggestions_.size();
    if (event.key) {
        switch (*event.key) {
        case Key::Down:
            if (n > 0) {
                dismissed_ = false;
                // From no highlight, Down selects row 0; it stops at the last row and clears
                // dismissed_.
                highlighted_ = highlighted_ ? std::min(*highlighted_ + 1, n - 1) : 0;
                ensure_visible();
            }
            ctx.handled = true;
            ctx.from_text_field = true;
            return;
        case Key::Up:
            // Up from row 0 clears the highlight rather than wrapping to the last row; Up with no
            // highlight does nothing.
            if (highlighted_) {
                if (*highlighted_ == 0) {
                    highlighted_.reset();
                } else {
                    highlighted_ = *highlighted_ - 1;
                }
                ensure_visible();
            }
            ctx.handled = true;
            ctx.from_text_field = true;
            return;
        case Key::Tab:
            // Tab with no highlight accepts the first suggestion.
            if (popup_open()) {
                accept(highlighted_.value_or(0));
            }
            ctx.handled = true;
            ctx.from_text_field = true;
            return;
        case Key::Enter:
            // Enter accepts a highlighted row while the popup is open and keeps editing. Otherwise
            // it commits the typed text.
            if (highlighted_ && popup_open()) {
                accept(*highlighted_);
            } else {
                outcome_ = AutocompleteOutcome{AutocompleteOutcome::Kind::Commit, input_.text()};
            }
            ctx.handled = true;
            ctx.from_text_field = true;
            return;
        case Key::Escape:
            outcome_ = AutocompleteOutcome{AutocompleteOutcome::Kind::Cancel, {}};
            ctx.handled = true;
            ctx.from_text_field = true;
            return;
        default:
            break;
        }
    }
    input_.set_focus(true);
    input_.handle_event(event, ctx);
    if (input_.take_dirty()) {
        refresh();
    }
}

// The popup area shows a pointer cursor; everywhere else the input decides.
std::optional<uint32_t> Autocomplete::cursor_shape(Point p) const {
    if (popup_open() && popup_rect().contains(p)) {
        return cursor::kPointer;
    }
    return input_.cursor_shape(p);
}

// Only the input takes part in layout. The popup is placed from the input's bounds and drawn in
// draw_overlay, so it does not move neighbouring widgets.
NodeId Autocomplete::build_layout(LayoutTree& tree, const LayoutContext& ctx) {
    return input_.build_layout(tree, ctx);
}

void Autocomplete::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    input_.apply_layout(tree, node, origin);
}

void Autocomplete::draw(DrawContext& ctx) {
    input_.draw(ctx);
}

void Autocomplete::draw_overlay(DrawContext& ctx) {
    if (!popup_open()) {
        return;
    }
    const Colors& c = ctx.theme.colors;
    Scene& scene = ctx.scene;
    const Rect r = popup_rect();
    const double radius = 8;
    // The shadow is the same shape shifted 3 px down in 25% black, painted before the body so the
    // body covers it.
    scene.fill_rounded_rect(r.translate(0, 3), radius, Color::black(0.25f));
    scene.fill_rounded_rect(r, radius, c.surface_raised);
    scene.stroke_rounded_rect(r.inset(0.5, 0.5), radius, c.border, 1.0);
    const float size = ctx.theme.text_body;
    const double lh = ctx.text.line_height(size);
    // The layer clips rows to the popup inset by 1 px, so highlights and long labels stay inside
    // the border. It is popped after the loop.
    scene.push_layer(1.0f, r.inset(1, 1));
    const size_t last = std::min(suggestions_.size(), first_row_ + kVisibleRows);
    for (size_t i = first_row_; i < last; ++i) {
        const Rect row = Rect::from_xywh(r.left, r.top + 4 + (i - first_row_) * kRowHeight,
                                         r.width(), kRowHeight);
        if (highlighted_ == i) {
            scene.fill_rounded_rect(row.inset(4, 1), 6, c.accent.with_alpha(0.3f));
        }
        icons::draw_icon(scene, suggestions_[i].icon,
                         Rect::from_xywh(row.left + 10, row.top + (kRowHeight - 16) / 2, 16, 16),
                         c.text_secondary, 1.5);
        // A suggestion with an empty label shows its value instead.
        const std::string& label =
            suggestions_[i].label.empty() ? suggestions_[i].value : suggestions_[i].label;
        ctx.text.draw_text(scene, label, Point{row.left + 34, row.top + (kRowHeight - lh) / 2},
                           size, c.text_primary, std::max(0.0, row.width() - 44));
    }
    scene.pop_layer();
}

std::optional<AccessNode> Autocomplete::accessibility() const {
    auto node = input_.accessibility();
    if (!node) {
        return node;
    }
    // While the popup is open, every suggestion, not just the visible rows, becomes a list item.
    // Each item has a 1-based position, and the highlighted one is marked selected.
    node->role = Role::ComboBox;
    if (popup_open()) {
        std::vector<AccessNode> rows;
        for (size_t i = 0; i < suggestions_.size(); ++i) {
            const auto& s = suggestions_[i];
            rows.push_back(AccessNode(Role::ListItem)
                               .with_label(s.label.empty() ? s.value : s.label)
                               .with_selected(highlighted_ == i)
                               .with_position(i + 1, suggestions_.size()));
        }
        *node = std::move(*node).with_child(AccessNode(Role::List).with_children(std::move(rows)));
    }
    return node;
}

// Focus only focuses the input. Default commits the current text while editing, as Enter does with
// no highlight. Other actions are declined.
bool Autocomplete::perform_action(const SemanticAction& action) {
    if (action.is(SemanticActionKind::Focus)) {
        input_.set_focus(true);
        return true;
    }
    if (action.is(SemanticActionKind::SetValue)) {
        return false; // values come through set_text
    }
    if (action.is(SemanticActionKind::Default) && editing_) {
        outcome_ = AutocompleteOutcome{AutocompleteOutcome::Kind::Commit, input_.text()};
        return true;
    }
    return false;
}

} // namespace morv_ui
