// The path bar: breadcrumb input and drawing, the switch to the text field and back.
#include "pathbar/path_bar.hpp"

#include "i18n/i18n.hpp"
#include "pathbar/path_completion.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

namespace file_explorer::pathbar {
using commands::CommandQueue;
using folder::display_path;
using folder::Roots;

using morv_ui::Event;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::Rect;

namespace {

// How long a key waits for its suggestions before the frame goes on without them: a folder of a
// few thousand names is read within it, and one read already is matched in microseconds, so
// ordinary typing shows them with the key itself.
constexpr std::chrono::milliseconds kCompletionWait{5};

} // namespace

// The completer starts with no thread and no wake callback, so each completion runs on the caller
// until complete_in_background replaces it.
PathBar::PathBar(CommandQueue commands)
    : input_(morv_ui::Autocomplete::create()),
      completer_(std::make_shared<PathCompleter>(nullptr, false)), commands_(std::move(commands)) {
    input_->with_id(kInputId);
    input_->with_placeholder(i18n::message("files-path-placeholder"));
}

void PathBar::set_location(std::filesystem::path location,
                           std::optional<std::filesystem::path> home, Roots roots) {
    // While editing, only the stored location changes; end_edit rebuilds the segments from it, so
    // the breadcrumbs are current again when the field closes.
    location_ = std::move(location);
    home_ = std::move(home);
    roots_ = std::move(roots);
    if (!editing_) {
        replace_segments(location_segments(location_, home_, roots_));
    }
}

// Keeps the keyboard index inside the new segments. With five segments and index 4, replacing them
// with three gives index 2; with no index yet it takes the last. Hover is dropped because its
// index points into the old layout.
void PathBar::replace_segments(std::vector<LocationSegment> segments) {
    segments_ = std::move(segments);
    if (segments_.empty()) {
        keyboard_current_.reset();
    } else if (keyboard_current_) {
        keyboard_current_ = std::min(*keyboard_current_, segments_.size() - 1);
    } else {
        keyboard_current_ = segments_.size() - 1;
    }
    hovered_.reset();
}

void PathBar::begin_edit() {
    editing_ = true;
    // The base and home are fixed for the whole edit, so a location change while typing does not
    // move the folder that completions and the committed text resolve against.
    edit_base_ = location_;
    edit_home_ = home_;
    // The source holds its own copies of the completer pointer, base, home and listing callback,
    // so it does not reach back into the bar.
    input_->set_suggestion_source([completer = completer_, base = edit_base_, home = edit_home_,
                                   shown = shown_](std::string_view text) {
        // The listing shown now: a name the window listed since editing began is offered.
        std::optional<ShownListing> listing = shown ? shown() : std::nullopt;
        // The entry count is passed only when the shown listing is of the base folder; 0 tells the
        // completer that the count is unknown.
        const size_t names =
            listing && folder::same_path(listing->folder, base) ? listing->entries->size() : 0;
        auto ready = completer->suggestions({std::string(text), home, base, names, listing},
                                            kCompletionWait);
        // When suggestions are not ready within the wait, the list stays empty. The completer
        // later raises an arrival, and take_completions then shows them.
        return ready ? std::move(*ready) : std::vector<morv_ui::Suggestion>{};
    });
    input_->set_text(display_path(location_, home_));
    input_->begin_edit();
}

void PathBar::complete_in_background(std::function<void()> wake) {
    completer_ = std::make_shared<PathCompleter>(std::move(wake), true);
}

bool PathBar::take_completions() {
    // take_arrival is called first, so an arrival is cleared even when editing has already ended
    // and it will not be shown later.
    if (!completer_->take_arrival() || !editing_) {
        return false;
    }
    // Refreshing asks the source again with the same text, and the completer hands over the
    // finished suggestions for that request.
    input_->refresh_suggestions();
    return true;
}

void PathBar::end_edit() {
    editing_ = false;
    input_->close();
    replace_segments(location_segments(location_, home_, roots_));
}

// ---- Layout and drawing ---------------------------------------------------------------------

morv_ui::NodeId PathBar::build_layout(morv_ui::LayoutTree& tree, const morv_ui::LayoutContext&) {
    morv_ui::NodeStyle style;
    // The bar has full width and a fixed height, and it may shrink to zero width, so the
    // breadcrumbs collapse instead of pushing the toolbar wider.
    style.size.width = morv_ui::Dimension::percent(1.0f);
    style.size.height = morv_ui::Dimension::points(static_cast<float>(kHeight));
    style.flex_grow = 1;
    style.flex_shrink = 1;
    style.min_size.width = morv_ui::Dimension::points(0);
    return tree.new_leaf(style);
}

void PathBar::apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
    // The text field takes the same rectangle, so switching modes does not move the bar.
    input_->move_to(bounds_);
}

void PathBar::lay_out(const morv_ui::TextRenderer& text) {
    laid_out_ = layout_breadcrumbs(segments_, roots_, bounds_, [&](std::string_view s) {
        return text.measure(s, kBreadcrumbTextSize);
    });
}

void PathBar::draw(morv_ui::DrawContext& ctx) {
    if (editing_) {
        input_->draw(ctx);
        return;
    }
    // The layout is rebuilt on each draw. Pointer hit tests and cursor shapes use the layout from
    // the last draw.
    lay_out(ctx.text);
    const morv_ui::Colors& colors = ctx.theme.colors;
    const double separator_width = ctx.text.measure(kBreadcrumbSeparator, kBreadcrumbTextSize);
    for (size_t i = 0; i < laid_out_.size(); ++i) {
        const BreadcrumbSegment& s = laid_out_[i];
        const Rect box{s.x0, s.y0, s.x1, s.y1};
        // Centers text of the breadcrumb size vertically in the segment box, then raises it by a
        // fixed offset.
        const double text_top = s.y0 + (box.height() - kBreadcrumbTextSize) / 2 - 2.6;
        // A segment with no label is the place icon. It is drawn brighter when it is the current
        // location.
        if (!s.label) {
            morv_ui::icons::draw_icon(ctx.scene, morv_ui::icons::Icon{s.icon}, box,
                                      s.current ? colors.text_primary : colors.text_secondary, 1.5);
            continue;
        }
        if (s.separator) {
            // The separator ends 6 units before its segment starts.
            ctx.text.draw_text(ctx.scene, kBreadcrumbSeparator,
                               {s.x0 - 6 - separator_width, text_top}, kBreadcrumbTextSize,
                               colors.text_secondary);
        }
        morv_ui::Color colour = colors.text_secondary;
        if (s.current) {
            colour = colors.text_primary;
        } else if (hovered_ == i && s.target) {
            colour = colors.accent;
        }
        // The last segment may still be wider than the bar: it is cut with an ellipsis at the
        // bar's edge instead of running over the controls beside it.
        ctx.text.draw_text(ctx.scene, *s.label, {s.x0, text_top}, kBreadcrumbTextSize, colour,
                           std::max(0.0, bounds_.right - 4 - s.x0));
    }
    // The keyboard's segment is ringed while the breadcrumbs have focus.
    if (focused_ && keyboard_current_ && *keyboard_current_ < segments_.size()) {
        // keyboard_current_ indexes the segments, not the laid-out row, which adds the icon and
        // "…". The ring is found by matching folder paths. A segment collapsed into "…" gets no
        // ring.
        const auto& folder = segments_[*keyboard_current_].folder;
        for (const BreadcrumbSegment& s : laid_out_) {
            if (s.label && s.target && morv_base::same_path(*s.target, folder)) {
                // The right edge is clamped like the label's cut, so the ring of a clipped last
                // segment stays inside the bar.
                const Rect ring{s.x0 - 4, bounds_.top + 5, std::min(s.x1, bounds_.right - 4) + 4,
                                bounds_.bottom - 5};
                ctx.scene.stroke_rounded_rect(ring, 6, colors.focus_ring, 2.0);
                break;
            }
        }
    }
    // The half-unit offset puts the one-unit line on whole pixels along the bar's bottom edge.
    ctx.scene.line({bounds_.left, bounds_.bottom - 0.5}, {bounds_.right, bounds_.bottom - 0.5},
                   colors.separator.scale_alpha(0.6f), 1.0);
}

void PathBar::draw_overlay(morv_ui::DrawContext& ctx) {
    if (editing_) {
        input_->draw_overlay(ctx);
    }
}

std::optional<Rect> PathBar::open_overlay_rect() const {
    return editing_ ? input_->open_overlay_rect() : std::nullopt;
}

// ---- Input ----------------------------------------------------------------------------------

void PathBar::handle_event(const Event& event, morv_ui::EventContext& ctx) {
    if (!editing_) {
        // A press beside the segments only sets a request. The edit starts after the event is
        // handled, and focus moves to this widget's key so typing goes to the field.
        handle_breadcrumb_event(event, ctx);
        if (edit_request_) {
            edit_request_ = false;
            begin_edit();
            ctx.focus_request = std::string(kWidgetKey);
        }
        return;
    }
    input_->handle_event(event, ctx);
    // Commit and cancel both end the edit; only a commit opens the typed path, resolved against
    // the home and base fixed when editing began.
    if (auto outcome = input_->take_outcome()) {
        if (outcome->kind == morv_ui::AutocompleteOutcome::Kind::Commit) {
            commands_.push(
                cmd::OpenPath{resolve_typed_path(outcome->text, edit_home_, edit_base_)});
        }
        end_edit();
    }
}

void PathBar::handle_breadcrumb_event(const Event& event, morv_ui::EventContext& ctx) {
    const Point p = event.position();
    switch (event.kind) {
    case EventKind::PointerMove:
        pointer_ = p;
        // The pointer position is hit-tested against the layout from the last draw.
        hovered_ = breadcrumb_at(laid_out_, bounds_, p);
        return;
    case EventKind::PointerLeave:
        hovered_.reset();
        return;
    case EventKind::PointerPress:
        if (event.button != morv_ui::PointerButton::Primary) {
            return;
        }
        // breadcrumb_at returns only clickable segments, so the target dereferenced here is always
        // present.
        if (auto hit = breadcrumb_at(laid_out_, bounds_, p)) {
            commands_.push(cmd::Navigate{*laid_out_[*hit].target});
            ctx.handled = true;
        } else if (bounds_.contains(p)) {
            edit_request_ = true;
            ctx.handled = true;
        }
        return;
    case EventKind::KeyPress:
        break;
    default:
        return;
    }
    // Keys move the keyboard segment only while the breadcrumbs have focus and there are segments.
    // A missing key code is ignored.
    if (!focused_ || !event.key || segments_.empty()) {
        return;
    }
    const size_t last = segments_.size() - 1;
    // Clamps a stale or missing index to the last segment, for example index 7 with four segments
    // becomes 3.
    const size_t current = std::min(keyboard_current_.value_or(last), last);
    switch (*event.key) {
    case Key::Left:
        // Left and Right stop at the ends instead of wrapping around.
        keyboard_current_ = current == 0 ? 0 : current - 1;
        ctx.handled = true;
        return;
    case Key::Right:
        keyboard_current_ = std::min(current + 1, last);
        ctx.handled = true;
        return;
    case Key::Home:
        keyboard_current_ = 0;
        ctx.handled = true;
        return;
    case Key::End:
        keyboard_current_ = last;
        ctx.handled = true;
        return;
    case Key::Enter:
        if (activate_current()) {
            ctx.handled = true;
        }
        return;
    default:
        return;
    }
}

bool PathBar::activate_current() {
    if (segments_.empty()) {
        return false;
    }
    const size_t last = segments_.size() - 1;
    const size_t current = std::min(keyboard_current_.value_or(last), last);
    // An earlier segment opens its folder. The last one is the location itself, so activating it
    // asks for the text field; the caller turns edit_request_ into begin_edit.
    if (current < last) {
        commands_.push(cmd::Navigate{segments_[current].folder});
    } else {
        edit_request_ = true;
    }
    return true;
}

std::optional<uint32_t> PathBar::cursor_shape(Point p) const {
    if (editing_) {
        return input_->cursor_shape(p);
    }
    // The pointer cursor shows over a clickable segment, the text cursor elsewhere in the bar,
    // because a press there opens the field.
    if (breadcrumb_at(laid_out_, bounds_, p)) {
        return morv_ui::cursor::kPointer;
    }
    if (bounds_.contains(p)) {
        return morv_ui::cursor::kText;
    }
    return std::nullopt;
}

void PathBar::set_focus(bool focused) {
    // While editing, focus belongs to the field; focused_ keeps its breadcrumb value for when
    // editing ends.
    if (editing_) {
        input_->set_focus(focused);
        return;
    }
    focused_ = focused;
    // On first focus the keyboard starts on the current location, the last segment.
    if (focused && !keyboard_current_ && !segments_.empty()) {
        keyboard_current_ = segments_.size() - 1;
    }
}

bool PathBar::has_focus() const {
    return editing_ ? input_->has_focus() : focused_;
}

bool PathBar::perform_action(const morv_ui::SemanticAction& action) {
    if (editing_) {
        // Matches the outcome handling in handle_event, so a commit made through an accessibility
        // action also opens the typed path and closes the field.
        const bool done = input_->perform_action(action);
        if (auto outcome = input_->take_outcome()) {
            if (outcome->kind == morv_ui::AutocompleteOutcome::Kind::Commit) {
                commands_.push(
                    cmd::OpenPath{resolve_typed_path(outcome->text, edit_home_, edit_base_)});
            }
            end_edit();
        }
        return done;
    }
    // activate_current returns true whenever there are segments. For the last segment it only sets
    // the request, which is acted on here straight away.
    if (action.is(morv_ui::SemanticActionKind::Default) && activate_current()) {
        if (edit_request_) {
            edit_request_ = false;
            begin_edit();
        }
        return true;
    }
    return false;
}

std::optional<morv_ui::AccessNode> PathBar::accessibility() const {
    if (editing_) {
        return input_->accessibility();
    }
    std::vector<morv_ui::AccessNode> children;
    const size_t count = segments_.size();
    for (size_t i = 0; i < count; ++i) {
        // The last segment is the location itself, so it is exposed as current static text rather
        // than a link.
        const bool last = i + 1 == count;
        const std::string path_text = morv_base::lossy_utf8(segments_[i].folder.native());
        // Ids are made from the folder path, so they stay stable while the same folders are shown;
        // positions count from 1.
        morv_ui::AccessNode node =
            morv_ui::AccessNode(last ? morv_ui::Role::StaticText : morv_ui::Role::Link)
                .with_id("files-breadcrumb:" + path_text)
                .with_label(segments_[i].label)
                .with_description(i18n::message_with_args(last ? "files-a11y-current-breadcrumb"
                                                               : "files-a11y-open-folder",
                                                          {{"path", path_text}}))
                .with_current(last)
                .with_position(i + 1, count);
        children.push_back(std::move(node));
    }
    std::optional<std::string> value;
    // The bar's value is the label of the segment the keyboard is on, when that index is in range.
    if (keyboard_current_ && *keyboard_current_ < count) {
        value = segments_[*keyboard_current_].label;
    }
    morv_ui::AccessNode bar = morv_ui::AccessNode(morv_ui::Role::Navigation)
                                  .with_id(kWidgetKey)
                                  .with_label(i18n::message("files-a11y-breadcrumbs"))
                                  .with_optional_value(std::move(value))
                                  .with_focused(focused_)
                                  .with_bounds(bounds_);
    // The bar is focusable as a whole; its children are not marked focusable here.
    bar.focusable = true;
    return std::move(bar).with_children(std::move(children));
}

} // namespace file_explorer::pathbar
