#pragma once
// A recorded frame: the drawing commands of one frame in order, in window coordinates.
// Widgets record into a Scene; one cairo renderer plays it (the window and the PNG of the
// screenshot mode are the same frame); tests read the recorded commands.
#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/image.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morv_ui {

enum class FontWeight : uint8_t { Regular = 0, Medium = 1, Bold = 2 };

struct FillRect {
    Rect rect;
    Color color;
    bool operator==(const FillRect&) const = default;
};
struct FillRoundedRect {
    Rect rect;
    double radius = 0;
    Color color;
    bool operator==(const FillRoundedRect&) const = default;
};
struct StrokeRoundedRect {
    Rect rect;
    double radius = 0;
    Color color;
    double width = 1;
    bool operator==(const StrokeRoundedRect&) const = default;
};
struct FillCircle {
    Point center;
    double radius = 0;
    Color color;
    bool operator==(const FillCircle&) const = default;
};
struct StrokeCircle {
    Point center;
    double radius = 0;
    Color color;
    double width = 1;
    bool operator==(const StrokeCircle&) const = default;
};
struct Line {
    Point from;
    Point to;
    Color color;
    double width = 1;
    bool operator==(const Line&) const = default;
};
// A text run: one line of text whose top-left corner is `origin`, shortened with an ellipsis
// to `max_width` when given (the shortening happens when the run is recorded, so `text` is
// what is drawn). Text is valid UTF-8.
struct TextRun {
    std::string text;
    Point origin;
    float size = 14;
    Color color;
    std::optional<double> max_width;
    FontWeight weight = FontWeight::Regular;
    double measured_width = 0; // width of `text` as the text renderer measured it
    bool operator==(const TextRun&) const = default;
};
struct DrawImage {
    ImageRef image;
    Rect dest; // where the whole picture is scaled to
    Rect clip; // visible part (the cover box)
    double radius = 0;
    float opacity = 1;
    bool operator==(const DrawImage&) const = default;
};
struct DrawIcon {
    icons::Icon icon;
    Rect box;
    Color color;
    double stroke_width = 1.5;
    bool operator==(const DrawIcon&) const = default;
};
struct PushLayer {
    float opacity = 1;
    std::optional<Rect> clip;
    double clip_radius = 0;
    // See Scene::push_retained_layer.
    bool retained = false;
    // See Scene::push_scroll_layer: the offset its content is scrolled by.
    std::optional<Point> scrolled_by;
    bool operator==(const PushLayer&) const = default;
};
struct PopLayer {
    bool operator==(const PopLayer&) const = default;
};

using SceneCommand =
    std::variant<FillRect, FillRoundedRect, StrokeRoundedRect, FillCircle, StrokeCircle, Line,
                 TextRun, DrawImage, DrawIcon, PushLayer, PopLayer>;

class Scene {
public:
    void fill_rect(const Rect& r, Color c);
    void fill_rounded_rect(const Rect& r, double radius, Color c);
    void stroke_rounded_rect(const Rect& r, double radius, Color c, double width);
    void fill_circle(Point center, double radius, Color c);
    void stroke_circle(Point center, double radius, Color c, double width);
    void line(Point from, Point to, Color c, double width);
    // Records a prepared run; widgets normally go through TextRenderer::draw_text.
    void text(TextRun run);
    void image(DrawImage img);
    void icon(icons::Icon icon, const Rect& box, Color c, double stroke_width);
    // Layers nest; every push needs one pop. Unbalanced pops are ignored by the renderer and
    // missing pops are closed at the end of the frame.
    void push_layer(float opacity, std::optional<Rect> clip, double clip_radius = 0);
    // A layer (full opacity, no clip) whose look changes seldom, such as a modal panel: while
    // its commands stay the same from frame to frame, the renderer may keep the pixels of the
    // part that its first command paints opaque and copy them instead of drawing it again.
    // What earlier commands draw inside that opaque part is hidden, so the renderer may leave
    // it out. The picture is the same as with push_layer(1, none).
    void push_retained_layer();
    // A layer clipped to a scrolling viewport whose content is drawn at the viewport's origin
    // minus `offset`. It draws as push_layer(1, viewport) does; the offset tells the renderer
    // that, between two frames, what the layer holds may have moved by the offsets'
    // difference, so that pixels which only moved can be moved instead of drawn again.
    void push_scroll_layer(const Rect& viewport, Point offset);
    void pop_layer();
    // Records every command of another scene, in order.
    void append(const Scene& other);

    const std::vector<SceneCommand>& commands() const { return commands_; }
    void clear() { commands_.clear(); }
    bool empty() const { return commands_.empty(); }
    size_t size() const { return commands_.size(); }

    // Test helpers: every text run in order, and the first run with exactly this text.
    std::vector<const TextRun*> text_runs() const;
    const TextRun* find_text(std::string_view text) const;
    // Every command of type T in order.
    template <typename T> std::vector<const T*> all() const {
        std::vector<const T*> out;
        for (const auto& c : commands_) {
            if (auto* p = std::get_if<T>(&c)) {
                out.push_back(p);
            }
        }
        return out;
    }

private:
    std::vector<SceneCommand> commands_;
};

} // namespace morv_ui
