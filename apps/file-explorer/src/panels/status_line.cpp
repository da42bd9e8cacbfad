// The status line's message, text and bubble.
#include "panels/status_line.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/scene.hpp>

namespace file_explorer::panels {

// The limit counts UTF-8 characters rather than bytes, so a 600-character message keeps its first
// 512 characters whole. Every call bumps news_, which is what makes draw show even an unchanged
// text anew.
void StatusLine::set(std::string text) {
    if (morv_base::utf8_length(text) > kMessageLimit) {
        text = morv_base::utf8_prefix(text, kMessageLimit);
    }
    message_ = std::move(text);
    failure_ = false;
    ++news_;
}

// failure_ is set after set, which clears it; in the other order the flag would be lost.
void StatusLine::set_failure(std::string text) {
    set(std::move(text));
    failure_ = true;
}

// Only a changed text reaches set, so news_ stays put and a state each sync reports again does not
// restart the bubble.
void StatusLine::set_standing(std::string text) {
    if (message_ != text) {
        set(std::move(text));
    }
}

void StatusLine::poke(morv_base::MonoInstant now) {
    held_ = true;
    bubble_.poke(now);
}

// With the message "Copied" and 3 selected, the result is files-selected-count built from base
// "Copied" and count 3; with no message, the base is the item count instead.
std::string StatusLine::text(size_t items, size_t selected) const {
    std::string base =
        message_ ? *message_ : i18n::message_with_args("files-item-count", {{"count", items}});
    if (selected == 0) {
        return base;
    }
    return i18n::message_with_args("files-selected-count", {{"base", base}, {"count", selected}});
}

float StatusLine::target_alpha(bool can_show, morv_base::MonoInstant now) const {
    if (!can_show) {
        return 0;
    }
    // With reduced motion the bubble jumps between fully shown and hidden instead of fading.
    if (reduced_motion_) {
        return bubble_.is_visible(now) ? 1.0f : 0.0f;
    }
    return bubble_.alpha(now);
}

void StatusLine::draw(morv_ui::DrawContext& ctx, const std::string& text,
                      const morv_ui::Rect& bounds, morv_ui::Point pointer, bool keep_shown,
                      morv_base::MonoInstant now) {
    // A new text or a new message restarts the bubble's shown time, longer for a failure. at_once_
    // lasts for one draw only: it is cleared below whether or not the text was new.
    if (is_new(text)) {
        last_shown_ = text;
        shown_news_ = news_;
        bubble_.set_shown_for(failure_ ? kFailureShownFor : kShownFor);
        if (at_once_) {
            bubble_.show_at_once(now);
        } else {
            bubble_.poke(now);
        }
    }
    at_once_ = false;
    if (text.empty()) {
        drawn_alpha_ = target_alpha(true, now);
        return;
    }
    const morv_ui::Size pill = morv_ui::StatusBubble::pill_size(ctx.text, text, 12);
    const double x1 = bounds.right - 14, y1 = bounds.bottom - 14;
    const double x0 = x1 - pill.width, y0 = y1 - pill.height;
    bool hovered = held_ || keep_shown;
    // The hover zone reaches 40 left of and 24 above the pill, out to the window's bottom-right
    // corner, so a pointer near it keeps the bubble showing.
    if (!hovered) {
        hovered = pointer.x >= x0 - 40 && pointer.x <= bounds.right && pointer.y >= y0 - 24 &&
                  pointer.y <= bounds.bottom;
    }
    bubble_.set_hover(hovered, now);
    const float opacity = target_alpha(true, now);
    drawn_alpha_ = opacity;
    if (opacity <= 0)
        return;
    const morv_ui::Rect rect{x0, y0, x1, y1};
    // The layer applies the opacity to the pill with a margin of 12 on each side and 14 above and
    // below.
    ctx.scene.push_layer(opacity, morv_ui::Rect{x0 - 12, y0 - 14, x1 + 12, y1 + 14});
    morv_ui::StatusBubble::draw_pill(ctx.scene, ctx.text, ctx.theme, rect, text, 12);
    ctx.scene.pop_layer();
}

} // namespace file_explorer::panels
