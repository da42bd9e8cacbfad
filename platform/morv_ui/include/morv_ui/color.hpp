#pragma once
// sRGB colours (straight alpha, components 0..1) and the theme's colour set with the two
// derived colours that several widgets draw with (`lift`, `hairline_on`).
#include <algorithm>
#include <cstdint>

namespace morv_ui {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Color rgb8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    // From 0xRRGGBB.
    static constexpr Color hex(uint32_t rgb, float alpha = 1.0f) {
        return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
                alpha};
    }
    static constexpr Color white(float alpha = 1.0f) { return {1, 1, 1, alpha}; }
    static constexpr Color black(float alpha = 1.0f) { return {0, 0, 0, alpha}; }
    static constexpr Color transparent() { return {0, 0, 0, 0}; }
    // The same colour with alpha replaced.
    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    // The same colour with alpha multiplied by a factor.
    constexpr Color scale_alpha(float factor) const { return {r, g, b, a * factor}; }
    // Linear mix in sRGB space; t = 0 gives *this, t = 1 gives other.
    Color mix(const Color& other, float t) const;
    bool operator==(const Color&) const = default;
};

// The theme's colour roles.
struct Colors {
    Color window_background;
    Color surface;        // panels, sidebar and header bands
    Color surface_raised; // panels and badges above the surface
    Color text_primary;
    Color text_secondary;
    Color accent;
    Color border;
    Color separator;
    Color scrim;
    Color focus_ring;
    Color success;
    Color danger;
    Color warning;
    bool is_dark = true;

    // A surface lifted from the window background towards the text colour: amount 0 is the
    // background itself, 1 a clearly raised tone (hover highlights use 0.72, the sidebar 0.35).
    Color lift(double amount) const;
    // A hairline colour over the window background: the primary text colour with the given
    // alpha (0-255).
    Color hairline_on(uint8_t alpha) const;
    bool operator==(const Colors&) const = default;
};

} // namespace morv_ui
