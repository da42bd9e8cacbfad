// Theme values: the dark and light palettes, text sizes and radii, and the derived colours.
#include <morv_ui/theme.hpp>

#include <cmath>

namespace morv_ui {

// A non-finite t counts as 0, and t is clamped to 0..1. Every channel, alpha included, moves
// linearly: mixing red 0 towards 1 at t = 0.25 gives 0.25.
Color Color::mix(const Color& o, float t) const {
    if (!std::isfinite(t)) {
        t = 0;
    }
    t = std::clamp(t, 0.0f, 1.0f);
    return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
}

Color Colors::lift(double amount) const {
    if (!std::isfinite(amount)) {
        amount = 0;
    }
    amount = std::clamp(amount, 0.0, 1.0);
    // A fully lifted surface is 14 % of the way from the background to the text colour.
    Color target = window_background.mix(text_primary, 0.14f);
    // The target is opaque even when the two mixed colours are not.
    target.a = 1;
    return window_background.mix(target, static_cast<float>(amount));
}

// Maps a byte alpha onto 0..1, so 51 gives the text colour at 0.2 alpha.
Color Colors::hairline_on(uint8_t alpha) const {
    return text_primary.with_alpha(alpha / 255.0f);
}

namespace {

// Unscaled text sizes; with_text_scale multiplies these constants, not a theme's current sizes.
constexpr float kCaption = 11, kSmall = 12, kBody = 14, kHeading = 15, kTitle = 20;

// Sets the name and text sizes only; each palette fills in its own colours.
Theme base(std::string name) {
    Theme t;
    t.name = std::move(name);
    t.text_caption = kCaption;
    t.text_small = kSmall;
    t.text_body = kBody;
    t.text_heading = kHeading;
    t.text_title = kTitle;
    return t;
}

} // namespace

Theme Theme::dark() {
    Theme t = base("dark");
    Colors& c = t.colors;
    c.window_background = Color::hex(0x17191D);
    c.surface = Color::hex(0x1E2126);
    c.surface_raised = Color::hex(0x262A31);
    c.text_primary = Color::hex(0xE8EAED);
    c.text_secondary = Color::hex(0x9AA0A9);
    c.accent = Color::hex(0x4C8DFF);
    c.border = Color::hex(0x3A3F47);
    c.separator = Color::hex(0xFFFFFF, 0.10f);
    c.scrim = Color::hex(0x000000, 0.55f);
    c.focus_ring = Color::hex(0x7FB0FF);
    c.success = Color::hex(0x3FB27F);
    c.danger = Color::hex(0xF0575B);
    c.warning = Color::hex(0xE5A03A);
    c.is_dark = true;
    return t;
}

Theme Theme::light() {
    Theme t = base("light");
    Colors& c = t.colors;
    c.window_background = Color::hex(0xF7F7F8);
    c.surface = Color::hex(0xEFEFF1);
    c.surface_raised = Color::hex(0xFFFFFF);
    c.text_primary = Color::hex(0x1B1D21);
    c.text_secondary = Color::hex(0x5C636D);
    c.accent = Color::hex(0x2F6FE4);
    c.border = Color::hex(0xD3D6DB);
    c.separator = Color::hex(0x000000, 0.10f);
    c.scrim = Color::hex(0x000000, 0.35f);
    c.focus_ring = Color::hex(0x2F6FE4);
    c.success = Color::hex(0x1E8E5A);
    c.danger = Color::hex(0xD13438);
    c.warning = Color::hex(0xB7791F);
    c.is_dark = false;
    return t;
}

// Unknown names give nothing. High contrast starts from dark, so every colour not overridden here,
// and is_dark, stays as in dark.
std::optional<Theme> Theme::named(std::string_view name) {
    if (name == "dark") {
        return dark();
    }
    if (name == "light") {
        return light();
    }
    if (name == "high-contrast") {
        Theme t = dark();
        t.name = "high-contrast";
        t.colors.window_background = Color::hex(0x000000);
        t.colors.surface = Color::hex(0x0A0A0A);
        t.colors.surface_raised = Color::hex(0x141414);
        t.colors.text_primary = Color::hex(0xFFFFFF);
        t.colors.text_secondary = Color::hex(0xD0D0D0);
        t.colors.accent = Color::hex(0x5CA8FF);
        t.colors.border = Color::hex(0xFFFFFF);
        t.colors.focus_ring = Color::hex(0xFFD500);
        return t;
    }
    return std::nullopt;
}

Theme Theme::with_text_scale(float scale) const {
    // A non-finite scale or one outside 0.5..4 becomes 1.
    if (!std::isfinite(scale) || scale < 0.5f || scale > 4.0f) {
        scale = 1.0f;
    }
    // Copies the theme so colours and other fields are kept.
    Theme t = *this;
    t.text_scale = scale;
    // Built from the unscaled constants, so scaling twice does not compound: a scale of 2 always
    // gives a body size of 28.
    t.text_caption = kCaption * scale;
    t.text_small = kSmall * scale;
    t.text_body = kBody * scale;
    t.text_heading = kHeading * scale;
    t.text_title = kTitle * scale;
    return t;
}

Theme Theme::with_reduced_motion(bool flag) const {
    Theme t = *this;
    t.reduced_motion = flag;
    return t;
}

} // namespace morv_ui
