#pragma once
// The visual theme: colour roles, text sizes, corner radii, text scale and reduced motion.
// Widgets read every colour and size by role from the Theme handed to draw.
#include <morv_ui/color.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace morv_ui {

struct Theme {
    std::string name = "dark";
    Colors colors;

    // Text sizes in logical pixels, already multiplied by the text scale.
    float text_caption = 11;
    float text_small = 12;
    float text_body = 14; // the base text size
    float text_heading = 15;
    float text_title = 20;

    // Corner radii.
    double radius_corner = 8; // rows, buttons
    double radius_panel = 14; // modal panels, menus
    double radius_badge = 10; // drag badge, status pill

    float text_scale = 1.0f;
    bool reduced_motion = false;

    float base_text_size() const { return text_body; }

    static Theme dark();
    static Theme light();
    // The theme of that name ("dark", "light", "high-contrast"); none for another name.
    static std::optional<Theme> named(std::string_view name);
    // The theme with every text size multiplied by scale (relative to the unscaled sizes);
    // a scale that is not a finite number in 0.5..4.0 is taken as 1.
    Theme with_text_scale(float scale) const;
    Theme with_reduced_motion(bool flag) const;
    bool operator==(const Theme&) const = default;
};

} // namespace morv_ui
