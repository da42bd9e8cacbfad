// The cairo renderer: plays a Scene into an ARGB32 buffer, and the offscreen frame with its
// PNG encoding. Bad commands (non-finite or empty boxes, absurd sizes) are skipped one by one.
#include <morv_ui/renderer.hpp>

#include "direct_pixels.hpp"
#include "icons_paint.hpp"
#include "render_play.hpp"
#include "text_engine.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace morv_ui {

namespace {

using detail::FrameBox;

bool finite(double v) {
    return std::isfinite(v);
}
bool finite(const Rect& r) {
    return finite(r.left) && finite(r.top) && finite(r.right) && finite(r.bottom);
}

void source(cairo_t* cr, Color c) {
    auto f = [](float v) {
        return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    };
    cairo_set_source_rgba(cr, f(c.r), f(c.g), f(c.b), f(c.a));
}

// Traces a rounded rectangle as a new sub-path, with the radius first made sane, so a radius above
// half a side gives fully round ends: a 10 by 4 box with radius 5 is drawn with radius 2. A radius
// of 0 (also from a negative or non-finite one) gives a plain rectangle.
void rounded_path(cairo_t* cr, const Rect& r, double radius) {
    const double w = r.width(), h = r.height();
    radius = FrameBox::sane_radius(radius, r);
    cairo_new_sub_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, r.left, r.top, w, h);
        return;
    }
    // cairo_arc joins each arc to the end of the one before with a straight line, so these four
    // corners, taken top-right, bottom-right, bottom-left, top-left with rising angles, draw the
    // straight edges too; close_path adds the last edge.
    cairo_arc(cr, r.right - radius, r.top + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.right - radius, r.bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.left + radius, r.bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.left + radius, r.top + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

double sane_width(double w) {
    return FrameBox::sane_width(w);
}

// `group` is set only when the layer pushed a cairo group, which happens only for opacity below 1;
// `opacity` is what that group is painted with when the layer ends.
struct LayerState {
    bool group = false;
    float opacity = 1;
};

// Ends the innermost layer: its group painted at its opacity, its clip and state undone.
void pop_layer(cairo_t* cr, std::vector<LayerState>& layers) {
    // Callers make sure `layers` is not empty. The group is painted before the restore so that it
    // still passes through the layer's clip; the restore matches the cairo_save made by PushLayer.
    const LayerState st = layers.back();
    layers.pop_back();
    if (st.group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, st.opacity);
    }
    cairo_restore(cr);
}

} // namespace

namespace detail {

// Rejects non-finite, empty or inverted boxes, then clamps to the margin and checks again: with a
// frame 800 wide, a box from x 5000 to 6000 clamps to 4896 on both sides and is rejected.
std::optional<Rect> FrameBox::box(const Rect& r) const {
    if (!finite(r) || !(r.right > r.left) || !(r.bottom > r.top)) {
        return std::nullopt;
    }
    Rect c{clampx(r.left), clampy(r.top), clampx(r.right), clampy(r.bottom)};
    if (!(c.right > c.left) || !(c.bottom > c.top)) {
        return std::nullopt;
    }
    return c;
}

// A negative or non-finite radius becomes 0; radius 20 on a 30 by 10 box becomes 5.
double FrameBox::sane_radius(double radius, const Rect& box) {
    if (!finite(radius) || radius < 0) {
        radius = 0;
    }
    return std::min({radius, box.width() / 2, box.height() / 2});
}

// A width of 0, below 0 or non-finite becomes 1; a width of 1000 becomes 256.
double FrameBox::sane_width(double width) {
    return (finite(width) && width > 0) ? std::min(width, 256.0) : 1.0;
}

// The SOURCE operator writes the colour, alpha included, instead of blending it over what is
// there; save and restore undo the operator and the clip.
void paint_background(cairo_t* cr, Color background, const Rect* clip) {
    cairo_save(cr);
    if (clip != nullptr) {
        cairo_rectangle(cr, clip->left, clip->top, clip->width(), clip->height());
        cairo_clip(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    source(cr, background);
    cairo_paint(cr);
    cairo_restore(cr);
}

void play_commands(cairo_t* cr, std::span<const SceneCommand> commands, const FrameBox& fr,
                   const Rect* covered, const Coverage* known, const PartialFrame* partial) {
    std::vector<LayerState> layers;
    for (size_t i = 0; i < commands.size(); ++i) {
        const SceneCommand& cmd = commands[i];
        // A PopLayer is never left out, since its PushLayer may have been played and must be
        // closed. A PushLayer that is left out takes its commands and its own PopLayer with it.
        if (partial != nullptr && !std::holds_alternative<PopLayer>(cmd) &&
            partial->leaves_out(partial->reach[i])) {
            if (std::holds_alternative<PushLayer>(cmd)) {
                // Nothing of the layer reaches the box: left out up to its pop.
                for (size_t depth = 1; depth > 0 && i + 1 < commands.size();) {
                    ++i;
                    if (std::holds_alternative<PushLayer>(commands[i])) {
                        ++depth;
                    } else if (std::holds_alternative<PopLayer>(commands[i])) {
                        --depth;
                    }
                }
            }
            continue;
        }
        // `clip`: the rectangle the context is clipped to for this command, if any.
        const auto draw = [&](const Rect* clip) {
            std::visit(
                [&](const auto& c) {
                    using T = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<T, FillRect>) {
                        if (auto b = fr.box(c.rect)) {
                            // Inside a layer the pixels go to a group or through a clip: cairo.
                            // Written directly, they are held to the clips by hand.
                            Rect blended = clip ? intersect(*b, *clip) : *b;
                            if (partial != nullptr) {
                                blended = intersect(blended, partial->box.rect());
                            }
                            if (!layers.empty() || !blend_solid_rect(cr, blended, c.color)) {
                                source(cr, c.color);
                                cairo_rectangle(cr, b->left, b->top, b->width(), b->height());
                                cairo_fill(cr);
                            }
                        }
                    } else if constexpr (std::is_same_v<T, FillRoundedRect>) {
                        if (auto b = fr.box(c.rect)) {
                            source(cr, c.color);
                            rounded_path(cr, *b, c.radius);
                            cairo_fill(cr);
                        }
                    } else if constexpr (std::is_same_v<T, StrokeRoundedRect>) {
                        if (auto b = fr.box(c.rect)) {
                            source(cr, c.color);
                            cairo_set_line_width(cr, sane_width(c.width));
                            rounded_path(cr, *b, c.radius);
                            cairo_stroke(cr);
                        }
                    } else if constexpr (std::is_same_v<T, FillCircle> ||
                                         std::is_same_v<T, StrokeCircle>) {
                        // The centre is clamped to the frame margin but the radius is not, so
                        // radii of 1e5 or more are skipped.
                        if (finite(c.center.x) && finite(c.center.y) && finite(c.radius) &&
                            c.radius > 0 && c.radius < 1.0e5) {
                            source(cr, c.color);
                            cairo_new_sub_path(cr);
                            cairo_arc(cr, fr.clampx(c.center.x), fr.clampy(c.center.y), c.radius, 0,
                                      2 * M_PI);
                            if constexpr (std::is_same_v<T, FillCircle>) {
                                cairo_fill(cr);
                            } else {
                                cairo_set_line_width(cr, sane_width(c.width));
                                cairo_stroke(cr);
                            }
                        }
                    } else if constexpr (std::is_same_v<T, Line>) {
                        if (finite(c.from.x) && finite(c.from.y) && finite(c.to.x) &&
                            finite(c.to.y)) {
                            source(cr, c.color);
                            cairo_set_line_width(cr, sane_width(c.width));
                            cairo_move_to(cr, fr.clampx(c.from.x), fr.clampy(c.from.y));
                            cairo_line_to(cr, fr.clampx(c.to.x), fr.clampy(c.to.y));
                            cairo_stroke(cr);
                        }
                    } else if constexpr (std::is_same_v<T, TextRun>) {
                        // The run is skipped when it lies clearly off the frame. The origin must
                        // be at most 1 past the right and bottom edges and above -4 times the size
                        // minus 64. For size 16 that means y above -128. Its measured width must
                        // also reach past x = -1.
                        const double x = c.origin.x, y = c.origin.y;
                        if (finite(x) && finite(y) && std::isfinite(c.size) && c.size > 0 &&
                            x < fr.w + 1 && y < fr.h + 1 && y > -4.0 * c.size - 64 &&
                            x + c.measured_width > -1) {
                            source(cr, c.color);
                            detail::engine_draw(cr, c.text, x, y, c.size, c.weight);
                        }
                    } else if constexpr (std::is_same_v<T, DrawIcon>) {
                        if (auto b = fr.box(c.box)) {
                            // The clamped box is only checked for size; the icon is painted into
                            // the command's own box.
                            if (b->width() < 4096 && b->height() < 4096) {
                                detail::paint_icon(cr, c.icon.code, c.box, c.color, c.stroke_width);
                            }
                        }
                    } else if constexpr (std::is_same_v<T, DrawImage>) {
                        auto clip = fr.box(c.clip);
                        // The pixels must be exactly width times height words, since the surface
                        // below reads rows of width * 4 bytes with no padding.
                        if (c.image && clip && finite(c.dest) && c.dest.width() > 0 &&
                            c.dest.height() > 0 && c.image->width > 0 && c.image->height > 0 &&
                            c.image->pixels.size() ==
                                static_cast<size_t>(c.image->width) * c.image->height) {
                            cairo_surface_t* s = cairo_image_surface_create_for_data(
                                reinterpret_cast<unsigned char*>(
                                    const_cast<uint32_t*>(c.image->pixels.data())),
                                CAIRO_FORMAT_ARGB32, static_cast<int>(c.image->width),
                                static_cast<int>(c.image->height),
                                static_cast<int>(c.image->width * 4));
                            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
                                cairo_save(cr);
                                rounded_path(cr, *clip, c.radius);
                                cairo_clip(cr);
                                // The image is scaled to fill `dest`: 100 pixels wide into a dest
                                // 200 wide gives sx = 2.
                                const double sx = c.dest.width() / c.image->width;
                                const double sy = c.dest.height() / c.image->height;
                                // A picture already at its drawn size is copied pixel for
                                // pixel: no filter, no scaling.
                                const bool own_size =
                                    std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9;
                                // At its own size the translation is rounded to whole pixels, so
                                // the FAST filter copies pixels onto the grid without resampling.
                                if (own_size) {
                                    cairo_translate(cr, std::round(c.dest.left),
                                                    std::round(c.dest.top));
                                } else {
                                    cairo_translate(cr, c.dest.left, c.dest.top);
                                    cairo_scale(cr, sx, sy);
                                }
                                cairo_set_source_surface(cr, s, 0, 0);
                                cairo_pattern_set_filter(cairo_get_source(cr),
                                                         own_size ? CAIRO_FILTER_FAST
                                                                  : CAIRO_FILTER_GOOD);
                                const float op = std::isfinite(c.opacity)
                                                     ? std::clamp(c.opacity, 0.0f, 1.0f)
                                                     : 1.0f;
                                cairo_paint_with_alpha(cr, op);
                                cairo_restore(cr);
                            }
                            // Destroyed whatever its status; the surface only wraps the image's
                            // pixels.
                            cairo_surface_destroy(s);
                        }
                    } else if constexpr (std::is_same_v<T, PushLayer>) {
                        cairo_save(cr);
                        if (c.clip) {
                            if (auto b = fr.box(*c.clip)) {
                                rounded_path(cr, *b, c.clip_radius);
                            } else {
                                // A clip that fails FrameBox::box becomes an empty clip, so
                                // nothing inside the layer shows, yet its PopLayer still finds the
                                // state to undo.
                                cairo_rectangle(cr, 0, 0, 0, 0); // nothing visible
                            }
                            cairo_clip(cr);
                        }
                        LayerState st;
                        st.opacity =
                            std::isfinite(c.opacity) ? std::clamp(c.opacity, 0.0f, 1.0f) : 1.0f;
                        // At full opacity no group is pushed: the layer draws straight into the
                        // target, and direct writing is still refused because `layers` is not
                        // empty.
                        if (st.opacity < 1.0f) {
                            cairo_push_group(cr);
                            st.group = true;
                        }
                        layers.push_back(st);
                    } else if constexpr (std::is_same_v<T, PopLayer>) {
                        if (!layers.empty()) {
                            pop_layer(cr, layers);
                        }
                    }
                },
                cmd);
        };
        // Coverage found before wins over working it out here; with neither `known` nor `covered`
        // every command is played as it is. Coverage::Around dereferences `covered`, so `known`
        // must only be given together with it.
        const Coverage how = known != nullptr     ? known[i]
                             : covered != nullptr ? coverage(cmd, *covered)
                                                  : Coverage::Outside;
        if (how == Coverage::Around) {
            // Each non-empty band around the covered box is clipped and drawn separately, and the
            // band is passed on so that direct writes stay inside it too.
            for (const Rect& band : bands_around(fr, *covered)) {
                if (!band.is_empty()) {
                    cairo_save(cr);
                    cairo_rectangle(cr, band.left, band.top, band.width(), band.height());
                    cairo_clip(cr);
                    draw(&band);
                    cairo_restore(cr);
                }
            }
        } else if (how != Coverage::Inside) {
            draw(nullptr);
        }
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            break; // a broken context draws nothing more; what is drawn stays
        }
    }
    // Layers the scene left open are closed, so every cairo_save made by a PushLayer is matched.
    while (!layers.empty()) {
        pop_layer(cr, layers);
    }
}

} // namespace detail

// The stride must be at least cairo's minimum for the width. Once the surface is made the result
// is true, however many commands were skipped or failed. The flush before destroying makes sure
// cairo's writes are in `data`.
bool render_scene_argb(const Scene& scene, uint8_t* data, int width, int height, int stride,
                       Color background) {
    if (data == nullptr || width <= 0 || height <= 0 || width > static_cast<int>(kMaxFrameSide) ||
        height > static_cast<int>(kMaxFrameSide) ||
        stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) {
        return false;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    detail::play_scene(cr, scene.commands(),
                       FrameBox{static_cast<double>(width), static_cast<double>(height)},
                       background);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return true;
}

// Pixels are premultiplied ARGB32 and are divided back by alpha, rounding to nearest: 0x80400000
// gives red (64 * 255 + 64) / 128 = 128 with alpha 128. A fully transparent pixel, a position out
// of range or a wrong pixel count give all zeros.
std::array<uint8_t, 4> RenderedFrame::rgba_at(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height || pixels.size() != static_cast<size_t>(width) * height) {
        return {0, 0, 0, 0};
    }
    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    const uint32_t a = p >> 24;
    auto un = [a](uint32_t c) -> uint8_t {
        if (a == 0) {
            return 0;
        }
        return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<uint8_t>(a)};
}

// Sizes are clamped to 1 through kMaxFrameSide, so a zero size gives a 1-pixel side.
OffscreenRenderer::OffscreenRenderer(uint32_t width, uint32_t height)
    : width_(std::clamp<uint32_t>(width, 1, kMaxFrameSide)),
      height_(std::clamp<uint32_t>(height, 1, kMaxFrameSide)) {}

// The buffer starts as opaque black, and width * 4 is cairo's ARGB32 stride, so the clamped size
// always passes render_scene_argb's checks; its result is not needed.
RenderedFrame OffscreenRenderer::render_resilient(const Scene& scene) const {
    RenderedFrame f;
    f.width = width_;
    f.height = height_;
    f.pixels.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
    render_scene_argb(scene, reinterpret_cast<uint8_t*>(f.pixels.data()), static_cast<int>(width_),
                      static_cast<int>(height_), static_cast<int>(width_ * 4), Color::black());
    return f;
}

namespace {

// cairo hands the PNG over in chunks; each one is appended to the vector passed as `closure`.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// Checks the size and pixel count before wrapping the pixels, so the surface never reads past the
// vector. The surface is destroyed on both paths, and a failure from creating it or from writing
// carries cairo's status text.
std::expected<std::vector<uint8_t>, std::string>
OffscreenRenderer::encode_png(uint32_t width, uint32_t height,
                              const std::vector<uint32_t>& pixels) {
    if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
        return std::unexpected("frame size out of range");
    }
    if (pixels.size() != static_cast<size_t>(width) * height) {
        return std::unexpected("pixel count does not match the frame size");
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels.data())), CAIRO_FORMAT_ARGB32,
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4));
    std::vector<uint8_t> out;
    cairo_status_t st = cairo_surface_status(s);
    if (st == CAIRO_STATUS_SUCCESS) {
        st = cairo_surface_write_to_png_stream(s, append_png, &out);
    }
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        return std::unexpected(std::string("png encoding failed: ") + cairo_status_to_string(st));
    }
    return out;
}

} // namespace morv_ui
