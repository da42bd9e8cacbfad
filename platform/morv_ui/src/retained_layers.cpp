// Retained layers: a modal panel looks the same for many frames while the window behind it
// still changes (the status bubble, the pointer, a list refreshed by a timer). The pixels of the
// panel's opaque middle are kept and copied into each frame; only what reaches outside that
// middle is drawn again. Commands that paint only inside the middle, the panel's own as well as
// those of the window beneath it, are left out, and large fills are drawn around it. Nothing is
// clipped otherwise (cairo strokes clipped ones slightly differently), so the frame comes out
// exactly as when every command is played in order.
#include "render_play.hpp"

#include "direct_pixels.hpp"
#include "text_engine.hpp"

#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morv_ui::detail {

namespace {

// The largest opaque part kept (16 MiB of pixels); larger layers are simply played.
constexpr double kMaxKeptPixels = 2048.0 * 2048.0;
// Layers kept at once: a panel, and the panel it was just swapped with.
constexpr size_t kMaxKept = 2;

// The whole pixels that a command paints completely with an opaque colour: a filled rectangle,
// or a filled rounded rectangle less a margin that keeps clear of its corner arcs.
std::optional<PixelBox> opaque_box(const SceneCommand& command, const FrameBox& fr) {
    Rect rect;
    double radius = 0;
    Color colour;
    if (const auto* fill = std::get_if<FillRect>(&command)) {
        rect = fill->rect;
        colour = fill->color;
    } else if (const auto* rounded = std::get_if<FillRoundedRect>(&command)) {
        rect = rounded->rect;
        radius = rounded->radius;
        colour = rounded->color;
    } else {
        return std::nullopt;
    }
    const std::optional<Rect> b = fr.box(rect);
    if (!(colour.a >= 1.0f) || !b) {
        return std::nullopt;
    }
    radius = FrameBox::sane_radius(radius, *b);
    // A box inset by d on every side has its corners sqrt(2) (radius - d) from the centres of
    // the arcs; keeping that a pixel short of the radius leaves room for the arcs' flattening
    // and their antialiased edge.
    const double d = radius > 0 ? radius - (radius - 1) / std::sqrt(2.0) : 0;
    PixelBox box{static_cast<int>(std::ceil(std::max(b->left + d, 0.0))),
                 static_cast<int>(std::ceil(std::max(b->top + d, 0.0))),
                 static_cast<int>(std::floor(std::min(b->right - d, fr.w))),
                 static_cast<int>(std::floor(std::min(b->bottom - d, fr.h)))};
    if (box.width() <= 0 || box.height() <= 0 ||
        static_cast<double>(box.width()) * box.height() > kMaxKeptPixels) {
        return std::nullopt;
    }
    return box;
}

// A retained layer's opaque part as pixels, with the commands and the frame size that made it,
// and how each of those commands meets the opaque part.
struct KeptLayer {
    double w = 0, h = 0;
    PixelBox box;
    std::vector<SceneCommand> commands;
    std::vector<Coverage> coverage;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> pixels{
        nullptr, cairo_surface_destroy};
    // The runs of one colour among those pixels, written without being read at each copy.
    std::optional<PlainRuns> runs;
};

// The kept layers, shared by every renderer of the process.
class KeptLayers {
public:
    // The layer's kept pixels, drawn now when they are not kept; none when they can't be drawn.
    std::shared_ptr<const KeptLayer> find_or_draw(std::span<const SceneCommand> commands,
                                                  const FrameBox& fr, const PixelBox& box) {
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            const KeptLayer& k = **it;
            if (k.w == fr.w && k.h == fr.h && k.box == box &&
                std::equal(commands.begin(), commands.end(), k.commands.begin(),
                           k.commands.end())) {
                kept_.splice(kept_.begin(), kept_, it);
                return kept_.front();
            }
        }
        auto layer = std::make_shared<KeptLayer>();
        layer->pixels.reset(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width(), box.height()));
        cairo_t* cr = cairo_create(layer->pixels.get());
        // Same frame coordinates, moved by whole pixels: every command covers the same pixels
        // as it does in the frame.
        cairo_translate(cr, -box.x0, -box.y0);
        play_commands(cr, commands, fr);
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                           cairo_surface_status(layer->pixels.get()) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (!drawn) {
            return nullptr;
        }
        cairo_surface_flush(layer->pixels.get());
        layer->runs.emplace(layer->pixels.get());
        layer->w = fr.w;
        layer->h = fr.h;
        layer->box = box;
        layer->commands.assign(commands.begin(), commands.end());
        const Rect copied = box.rect();
        for (const SceneCommand& command : commands) {
            layer->coverage.push_back(coverage(command, copied));
        }
        kept_.push_front(std::move(layer));
        if (kept_.size() > kMaxKept) {
            kept_.pop_back();
        }
        return kept_.front();
    }

private:
    std::mutex mutex_;
    std::list<std::shared_ptr<const KeptLayer>> kept_;
};

KeptLayers& kept_layers() {
    static KeptLayers kept;
    return kept;
}

// The layer's commands: those that reach outside the opaque part drawn as they are, then the
// opaque part copied over them from the kept pixels.
void play_retained(cairo_t* cr, std::span<const SceneCommand> commands, const FrameBox& fr,
                   const PixelBox& box, const PartialFrame* partial) {
    const std::shared_ptr<const KeptLayer> kept = kept_layers().find_or_draw(commands, fr, box);
    cairo_save(cr);
    if (!kept) {
        play_commands(cr, commands, fr, nullptr, nullptr, partial);
        cairo_restore(cr);
        return;
    }
    const Rect copied = box.rect();
    play_commands(cr, commands, fr, &copied, kept->coverage.data(), partial);
    cairo_restore(cr);
    if (kept->runs && kept->runs->copy_into(cr, kept->pixels.get(), box.x0, box.y0,
                                            partial != nullptr ? &partial->box : nullptr)) {
        return;
    }
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, kept->pixels.get(), box.x0, box.y0);
    cairo_rectangle(cr, box.x0, box.y0, box.width(), box.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

// What a command can paint at most, in frame coordinates; none when that is not bounded
// (layers) or can't be told.
std::optional<Rect> paint_bounds(const SceneCommand& command) {
    // cairo's antialiasing touches only the pixels that the shape itself reaches into: the
    // shape's extent grown to whole pixels.
    auto grown = [](const Rect& r, double by) -> std::optional<Rect> {
        const Rect out{std::floor(r.left - by), std::floor(r.top - by), std::ceil(r.right + by),
                       std::ceil(r.bottom + by)};
        return std::isfinite(out.left) && std::isfinite(out.top) && std::isfinite(out.right) &&
                       std::isfinite(out.bottom)
                   ? std::optional<Rect>(out)
                   : std::nullopt;
    };
    auto point = [](Point p) {
        return Rect{p.x, p.y, p.x, p.y};
    };
    return std::visit(
        [&](const auto& c) -> std::optional<Rect> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, FillRect> || std::is_same_v<T, FillRoundedRect>) {
                return grown(c.rect, 0);
            } else if constexpr (std::is_same_v<T, StrokeRoundedRect>) {
                // Rounded or square corners: the outline stays within half the width of the
                // rectangle's edges.
                return grown(c.rect, FrameBox::sane_width(c.width) / 2);
            } else if constexpr (std::is_same_v<T, FillCircle>) {
                return grown(point(c.center), c.radius);
            } else if constexpr (std::is_same_v<T, StrokeCircle>) {
                return grown(point(c.center), c.radius + FrameBox::sane_width(c.width) / 2);
            } else if constexpr (std::is_same_v<T, Line>) {
                return grown({std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y),
                              std::max(c.from.x, c.to.x), std::max(c.from.y, c.to.y)},
                             FrameBox::sane_width(c.width) / 2);
            } else if constexpr (std::is_same_v<T, TextRun>) {
                if (c.text.empty() || !std::isfinite(c.size) || c.size <= 0) {
                    return std::nullopt;
                }
                // The glyphs' own ink, as the text engine lays the run out to draw it, and a
                // pixel more for the glyph images' edges.
                return grown(
                    engine_ink_box(c.text, c.size, c.weight).translate(c.origin.x, c.origin.y), 1);
            } else if constexpr (std::is_same_v<T, DrawImage>) {
                return grown(c.clip, 0);
            } else if constexpr (std::is_same_v<T, DrawIcon>) {
                // Icon strokes reach at most an eighth of the side beyond the square; twice that
                // is kept for safety.
                return grown(c.box, std::min(c.box.width(), c.box.height()) / 4);
            } else {
                return std::nullopt;
            }
        },
        command);
}

} // namespace

std::vector<RetainedLayer> find_retained_layers(std::span<const SceneCommand> commands,
                                                const FrameBox& fr) {
    std::vector<RetainedLayer> found;
    size_t depth = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (std::holds_alternative<PopLayer>(commands[i])) {
            depth -= depth > 0 ? 1 : 0;
            continue;
        }
        const auto* push = std::get_if<PushLayer>(&commands[i]);
        if (push == nullptr) {
            continue;
        }
        if (depth > 0 || !push->retained || !(push->opacity >= 1.0f) || push->clip) {
            ++depth;
            continue;
        }
        // The layer ends at the pop that closes it (nested layers are balanced inside it).
        size_t end = i + 1;
        for (size_t inner = 0; end < commands.size(); ++end) {
            if (std::holds_alternative<PushLayer>(commands[end])) {
                ++inner;
            } else if (std::holds_alternative<PopLayer>(commands[end])) {
                if (inner == 0) {
                    break;
                }
                --inner;
            }
        }
        if (i + 1 < end) {
            if (const auto box = opaque_box(commands[i + 1], fr)) {
                found.push_back({i, end, *box});
                i = end; // the layer is closed: back at depth 0
                continue;
            }
        }
        ++depth; // played as an ordinary layer
    }
    return found;
}

Coverage coverage(const SceneCommand& command, const Rect& covered) {
    // A text run that starts outside the box is drawn without asking for its glyphs' ink:
    // drawing is always right, leaving out needs the exact ink.
    if (const auto* run = std::get_if<TextRun>(&command); run && !covered.contains(run->origin)) {
        return Coverage::Outside;
    }
    const std::optional<Rect> bounds = paint_bounds(command);
    if (!bounds || !bounds->overlaps(covered)) {
        return Coverage::Outside;
    }
    if (bounds->left >= covered.left && bounds->top >= covered.top &&
        bounds->right <= covered.right && bounds->bottom <= covered.bottom) {
        return Coverage::Inside;
    }
    // Filling only the parts around the box saves painting it twice; cairo fills the same
    // pixels the same way with or without a rectangular clip.
    const bool fill = std::holds_alternative<FillRect>(command) ||
                      std::holds_alternative<FillRoundedRect>(command);
    return fill ? Coverage::Around : Coverage::Outside;
}

std::array<Rect, 4> bands_around(const FrameBox& fr, const Rect& covered) {
    return {Rect{0, 0, fr.w, covered.top}, Rect{0, covered.bottom, fr.w, fr.h},
            Rect{0, covered.top, covered.left, covered.bottom},
            Rect{covered.right, covered.top, fr.w, covered.bottom}};
}

void play_scene(cairo_t* cr, std::span<const SceneCommand> commands, const FrameBox& fr,
                Color background, const PartialFrame* partial,
                const std::vector<RetainedLayer>* found) {
    std::vector<RetainedLayer> own;
    if (found == nullptr) {
        own = find_retained_layers(commands, fr);
        found = &own;
    }
    const std::vector<RetainedLayer>& layers = *found;
    if (layers.empty()) {
        paint_background(cr, background);
    } else {
        for (const Rect& band : bands_around(fr, layers.front().opaque.rect())) {
            if (!band.is_empty()) {
                paint_background(cr, background, &band);
            }
        }
    }
    // The partial frame of the commands from `first` on.
    std::optional<PartialFrame> part;
    const auto from = [&](size_t first) -> const PartialFrame* {
        if (partial == nullptr) {
            return nullptr;
        }
        part = partial->from(first);
        return &*part;
    };
    size_t at = 0;
    for (const RetainedLayer& layer : layers) {
        // What comes before the layer is painted over inside its opaque part.
        const Rect hidden = layer.opaque.rect();
        play_commands(cr, commands.subspan(at, layer.push - at), fr, &hidden, nullptr, from(at));
        const size_t first = layer.push + 1;
        if (partial == nullptr || !partial->leaves_out(partial->reach[layer.push])) {
            play_retained(cr, commands.subspan(first, layer.end - first), fr, layer.opaque,
                          from(first));
        }
        at = std::min(layer.end + 1, commands.size());
    }
    play_commands(cr, commands.subspan(at), fr, nullptr, nullptr, from(at));
}

} // namespace morv_ui::detail
