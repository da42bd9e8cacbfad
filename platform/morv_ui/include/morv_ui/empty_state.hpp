#pragma once
// EmptyState: the centred card of a view that has nothing to show (an optional icon, a title
// and a detail line), painted directly over an area.
#include <morv_ui/context.hpp>
#include <morv_ui/icons.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace morv_ui {

class Scene;
class TextRenderer;
struct Theme;

struct EmptyState {
    // Paints over `area` (centre cx, cy): the icon (44 x 44) above, the title (heading size,
    // primary text) and the detail (body size, secondary text), both centred and shortened to
    // the area's width minus 48; a card behind them that lightens while `pointer` is over it.
    // Nothing is painted when the area is 1 wide or high or less. The card also grows to hold
    // each rectangle of `held` (a spinner above, a button below, drawn by the caller) with its
    // own padding around it, so they sit inside it instead of touching its edge.
    static void paint(Scene& scene, const TextRenderer& text, const Theme& theme, const Rect& area,
                      std::string_view title, std::string_view detail,
                      std::optional<icons::Icon> icon, Point pointer,
                      std::initializer_list<Rect> held = {});
    static void paint(DrawContext& ctx, const Rect& area, std::string_view title,
                      std::string_view detail, std::optional<icons::Icon> icon, Point pointer,
                      std::initializer_list<Rect> held = {});
};

} // namespace morv_ui
