// Spinner, EmptyState and StatusBubble: the small status visuals.
#include <morv_ui/empty_state.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/spinner.hpp>
#include <morv_ui/status_bubble.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

// ---- Spinner ------------------------------------------------------------------------------

void Spinner::set_interaction_environment(const InteractionEnvironment& env) {
    // Remembered so draw can hold the dots still when reduced motion is asked for.
    suppressed_ = env.reduced_motion;
}

// A fixed square of size_ points that never shrinks.
NodeId Spinner::build_layout(LayoutTree& tree, const LayoutContext&) {
    NodeStyle s;
    s.size = {Dimension::points(static_cast<float>(size_)),
              Dimension::points(static_cast<float>(size_))};
    s.flex_shrink = 0;
    return tree.new_leaf(s);
}

void Spinner::apply_layout(const LayoutTree& tree, NodeId node, Point origin) {
    bounds_ = tree.layout(node).rect_at(origin);
}

void Spinner::draw(DrawContext& ctx) {
    const double side = std::min(bounds_.width(), bounds_.height());
    // The negated test also rejects NaN; at 2 points or less the inset radius would not be
    // positive.
    if (!(side > 2) || !std::isfinite(side)) {
        return;
    }
    const Point c = bounds_.center();
    // The inset keeps the track stroke and the 1.8-point dots inside the bounds: a 24-point side
    // gives radius 10.
    const double r = side / 2 - 2;
    const Color track = ctx.theme.colors.text_secondary.scale_alpha(0.25f);
    ctx.scene.stroke_circle(c, r, track, 2.5);
    // The arc: eight dots of falling opacity, turning once per second.
    double phase = 0;
    // Either reduced-motion flag leaves phase at 0, so the dots are drawn at rest.
    if (!suppressed_ && !ctx.theme.reduced_motion) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(ctx.now.time_since_epoch())
                .count();
        phase = static_cast<double>(ms % 1000) / 1000.0 * 2 * M_PI;
    }
    // Dot i trails the head by i eighths of a half turn, so the eight span seven eighths of it,
    // and alpha falls 0.11 a step, down to 0.23 at the last.
    for (int i = 0; i < 8; ++i) {
        const double a = phase - i * (M_PI / 8);
        const Point p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        ctx.scene.fill_circle(p, 1.8, ctx.theme.colors.accent.scale_alpha(1.0f - i * 0.11f));
    }
}

// ---- EmptyState -------------------------------------------------------------------------

void EmptyState::paint(Scene& scene, const TextRenderer& text, const Theme& theme, const Rect& area,
                       std::string_view title, std::string_view detail,
                       std::optional<icons::Icon> icon, Point pointer,
                       std::initializer_list<Rect> held) {
    // The card is as wide as the wider text plus 48, at most the area less 16. Its height adds
    // icon, two lines at 1.3 times their sizes, 6 between and padding: with sizes 20 and 14 and an
    // icon, 42 + 26 + 6 + 18.2 + 32 = 124.2.
    if (!(area.width() > 1) || !(area.height() > 1)) {
        return;
    }
    const Point c = area.center();
    const double max_w = std::max(0.0, area.width() - 48);
    const float ts = theme.text_heading;
    const float ds = theme.text_body;
    const double tw = std::min(text.measure(title, ts), max_w);
    const double dw = std::min(text.measure(detail, ds), max_w);
    const double card_w = std::min(area.width() - 16, std::max(tw, dw) + 48);
    constexpr double kPad = 16;
    constexpr double kIcon = 36;
    const double icon_h = icon ? kIcon + 6 : 0;
    const double card_h = icon_h + ts * 1.3 + 6 + ds * 1.3 + 2 * kPad;
    Rect card{c.x - card_w / 2, c.y - card_h / 2, c.x + card_w / 2, c.y + card_h / 2};
    // Each held rect widens the card to cover it plus kPad.
    for (const Rect& r : held) {
        card = Rect{std::min(card.left, r.left - kPad), std::min(card.top, r.top - kPad),
                    std::max(card.right, r.right + kPad), std::max(card.bottom, r.bottom + kPad)};
    }
    // Hover is tested against the widened card and brightens its fill.
    const bool hover = card.contains(pointer);
    if (card.width() > 0) {
        scene.fill_rounded_rect(card, theme.radius_panel, theme.colors.lift(hover ? 0.45 : 0.25));
    }
    // The texts stay where the card of their own would hold them.
    double y = c.y - card_h / 2 + kPad;
    if (icon) {
        const Rect box{c.x - kIcon / 2, y, c.x + kIcon / 2, y + kIcon};
        icons::draw_icon(scene, *icon, box, theme.colors.text_secondary, 1.5);
        y += icon_h;
    }
    text.draw_text(scene, title, {c.x - tw / 2, y}, ts, theme.colors.text_primary, max_w,
                   FontWeight::Medium);
    y += ts * 1.3 + 6;
    text.draw_text(scene, detail, {c.x - dw / 2, y}, ds, theme.colors.text_secondary, max_w);
}

void EmptyState::paint(DrawContext& ctx, const Rect& area, std::string_view title,
                       std::string_view detail, std::optional<icons::Icon> icon, Point pointer,
                       std::initializer_list<Rect> held) {
    paint(ctx.scene, ctx.text, ctx.theme, area, title, detail, icon, pointer, held);
}

// ---- StatusBubble -----------------------------------------------------------------------

void StatusBubble::poke(morv_base::MonoInstant now) {
    // Restarts the cycle: fade in over kFadeIn, hold until shown_for_ after the poke, then fade
    // out over kFadeOut.
    poked_at_ = now;
}

void StatusBubble::show_at_once(morv_base::MonoInstant now) {
    // Backdating by kFadeIn skips the fade-in, so alpha is already 1.
    poked_at_ = now - kFadeIn;
}

void StatusBubble::set_hover(bool hovered, morv_base::MonoInstant now) {
    // While hovered a poked bubble counts as visible, so leaving always restarts the hold.
    if (hovered_ && !hovered && is_visible(now)) {
        poked_at_ = now - kFadeIn; // leaving restarts the timer at full opacity
    }
    hovered_ = hovered;
}

float StatusBubble::alpha(morv_base::MonoInstant now) const {
    if (!poked_at_) {
        return 0.0f;
    }
    if (now < *poked_at_) {
        return 1.0f; // a clock that went backwards: show rather than hide
    }
    const auto since = now - *poked_at_;
    // Fade-in rises linearly, so halfway through kFadeIn gives 0.5; hovering shows it fully at
    // once.
    if (since < kFadeIn) {
        const double t =
            std::chrono::duration<double>(since) / std::chrono::duration<double>(kFadeIn);
        return hovered_ ? 1.0f : static_cast<float>(std::clamp(t, 0.0, 1.0));
    }
    // shown_for_ is measured from the poke, so it includes the fade-in.
    if (hovered_ || since < shown_for_) {
        return 1.0f;
    }
    const auto fading = since - shown_for_;
    if (fading >= kFadeOut) {
        return 0.0f;
    }
    // Falls linearly from 1 to 0 over kFadeOut.
    const double t =
        std::chrono::duration<double>(fading) / std::chrono::duration<double>(kFadeOut);
    return static_cast<float>(std::clamp(1.0 - t, 0.0, 1.0));
}

// Agrees with alpha: visible while hovered or until shown_for_ plus kFadeOut have passed since the
// poke.
bool StatusBubble::is_visible(morv_base::MonoInstant now) const {
    if (!poked_at_) {
        return false;
    }
    if (hovered_ || now < *poked_at_) {
        return true;
    }
    return now - *poked_at_ < shown_for_ + kFadeOut;
}

// True only while alpha is changing; the steady hold needs no frame, and fade_out_at gives when
// the next change starts.
bool StatusBubble::needs_frame(morv_base::MonoInstant now) const {
    if (!poked_at_ || hovered_ || now < *poked_at_) {
        return false; // hidden, or held at full opacity
    }
    const auto since = now - *poked_at_;
    const bool fading_in = since < kFadeIn;
    const bool fading_out = since >= shown_for_ && since < shown_for_ + kFadeOut;
    return fading_in || fading_out;
}

// None while hovered, since hovering holds the bubble at full opacity.
std::optional<morv_base::MonoInstant> StatusBubble::fade_out_at() const {
    if (!poked_at_ || hovered_) {
        return std::nullopt;
    }
    return *poked_at_ + shown_for_;
}

Size StatusBubble::pill_size(const TextRenderer& text, std::string_view label, float size) {
    const double w = text.measure(label, size);
    // Width is the label, clamped to 4096, plus the 12-point insets on both sides that draw_pill
    // uses; height is one line plus 14.
    return {std::ceil(std::min(w, 4096.0) + 24), std::ceil(text.line_height(size) + 14)};
}

void StatusBubble::draw_pill(Scene& scene, const TextRenderer& text, const Theme& theme,
                             const Rect& rect, std::string_view label, float size) {
    if (rect.is_empty()) {
        return;
    }
    // A radius of half the height makes full round ends; the label is centred vertically and given
    // the width less both insets.
    const double radius = rect.height() / 2;
    scene.fill_rounded_rect(rect, radius, theme.colors.surface_raised);
    scene.stroke_rounded_rect(rect, radius, theme.colors.border, 1.0);
    const double line = text.line_height(size);
    text.draw_text(scene, label, {rect.left + 12, rect.top + (rect.height() - line) / 2}, size,
                   theme.colors.text_primary, std::max(0.0, rect.width() - 24));
}

} // namespace morv_ui
