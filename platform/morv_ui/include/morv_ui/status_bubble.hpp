#pragma once
// StatusBubble: a small pill that shows a status text for a while after it is poked, stays
// while hovered, and fades out. Its owner computes the pill's place and draws it through
// draw_pill inside a layer with the bubble's alpha.
#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>

#include <morv_base/clock.hpp>

#include <chrono>
#include <optional>
#include <string_view>

namespace morv_ui {

class Scene;
class TextRenderer;
struct Theme;

class StatusBubble {
public:
    using Duration = std::chrono::steady_clock::duration;
    static constexpr Duration kFadeIn = std::chrono::milliseconds(120);
    static constexpr Duration kFadeOut = std::chrono::milliseconds(280);

    explicit StatusBubble(Duration shown_for = std::chrono::milliseconds(1900))
        : shown_for_(shown_for) {}

    // Shows the bubble and restarts its timer.
    void poke(morv_base::MonoInstant now);
    // The same without the fade-in: fully shown at once, for a text that arrives with a whole
    // new frame anyway (a folder's listing), so that no frames follow only to fade it in.
    void show_at_once(morv_base::MonoInstant now);
    // While hovered the bubble stays fully visible; leaving restarts the timer.
    void set_hover(bool hovered, morv_base::MonoInstant now);
    bool hovered() const { return hovered_; }
    // Opacity now: fades in after a poke, holds for the duration (or while hovered), fades
    // out; 0 before the first poke and after the fade.
    float alpha(morv_base::MonoInstant now) const;
    // Shown at all (including while fading out).
    bool is_visible(morv_base::MonoInstant now) const;
    // Whether the alpha is changing now (fading in or out). A bubble that waits at full
    // opacity needs no frames: its owner wakes at fade_out_at instead.
    bool needs_frame(morv_base::MonoInstant now) const;
    // When the fade-out begins, or none while hidden or hovered.
    std::optional<morv_base::MonoInstant> fade_out_at() const;
    Duration shown_for() const { return shown_for_; }
    // How long the next poke shows the bubble (a text that needs longer to read).
    void set_shown_for(Duration shown_for) { shown_for_ = shown_for; }

    // Size of the pill for the text at the size: text width + 2 x 12 by text line + 2 x 7.
    static Size pill_size(const TextRenderer& text, std::string_view label, float size);
    // Draws the pill (raised surface, border, fully rounded) with the text centred in it.
    static void draw_pill(Scene& scene, const TextRenderer& text, const Theme& theme,
                          const Rect& rect, std::string_view label, float size);

private:
    Duration shown_for_;
    std::optional<morv_base::MonoInstant> poked_at_;
    bool hovered_ = false;
};

} // namespace morv_ui
