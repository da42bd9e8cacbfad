#pragma once
// Text measuring and drawing. The real renderer shapes with pango and the pinned DejaVu Sans
// font, and the cairo scene renderer draws with the same engine, so measured and drawn widths
// agree. Tests use the fixed-advance fake, whose every character is `advance` x size wide.
#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/scene.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morv_ui {

class TextRenderer {
public:
    virtual ~TextRenderer() = default;

    // The pango renderer with the pinned font.
    static std::shared_ptr<TextRenderer> create();
    // The fake: every character (scalar value) is advance x size wide, lines are 1.2 x size.
    static std::shared_ptr<TextRenderer> fixed_advance(double advance = 0.5);

    // Width of one line of text at a size (invalid UTF-8 is measured lossily).
    virtual double measure(std::string_view text, float size,
                           FontWeight weight = FontWeight::Regular) const = 0;
    // Height of one line at a size.
    virtual double line_height(float size) const = 0;

    // The text shortened to max_width: empty when max_width <= 0; the text itself when it
    // fits; else the longest prefix (by characters) that fits once "…" is appended, followed
    // by "…"; "…" alone when no prefix fits.
    std::string ellipsize(std::string_view text, float size, double max_width,
                          FontWeight weight = FontWeight::Regular) const;

    // Records one line of text with its top-left corner at `origin`, shortened to max_width
    // when given. Invalid UTF-8 is drawn lossily. Returns the drawn width.
    double draw_text(Scene& scene, std::string_view text, Point origin, float size, Color color,
                     std::optional<double> max_width = std::nullopt,
                     FontWeight weight = FontWeight::Regular) const;
};

} // namespace morv_ui
