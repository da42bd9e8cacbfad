// Comparing two frames' commands: what each command can change (mirroring how renderer.cpp
// draws it), the pairing of equal commands level by level, the scrolled viewport's move, and
// the boxes drawn again.
#include "frame_changes.hpp"

#include "icons_paint.hpp"
#include "text_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

namespace morv_ui::detail {

namespace {

bool finite(double v) {
    return std::isfinite(v);
}
bool finite(const Rect& r) {
    return finite(r.left) && finite(r.top) && finite(r.right) && finite(r.bottom);
}
bool whole(double v) {
    return finite(v) && v == std::floor(v);
}

// Text larger than this may be drawn from the glyphs' outlines rather than their images.
constexpr float kLargestImagedText = 128;
// Icons up to this side are drawn from pixels kept for them (see paint_icon).
constexpr double kLargestCopiedIcon = 256;

// What a command that is not a layer can change, as renderer.cpp draws it: nothing for what
// it leaves out.
struct Drawn {
    PixelBox reach;
    bool rasterised = false;
};

Drawn drawn(const SceneCommand& command, const FrameBox& fr) {
    return std::visit(
        [&](const auto& c) -> Drawn {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, FillRect>) {
                const auto b = fr.box(c.rect);
                return b ? Drawn{outer_pixels(*b), false} : Drawn{};
            } else if constexpr (std::is_same_v<T, FillRoundedRect>) {
                const auto b = fr.box(c.rect);
                if (!b) {
                    return {};
                }
                if (FrameBox::sane_radius(c.radius, *b) <= 0) {
                    return {outer_pixels(*b), false}; // a plain rectangle
                }
                return {outer_pixels(*b).grown(1), true};
            } else if constexpr (std::is_same_v<T, StrokeRoundedRect>) {
                const auto b = fr.box(c.rect);
                if (!b) {
                    return {};
                }
                const double half = FrameBox::sane_width(c.width) / 2;
                return {outer_pixels(b->inset(-half, -half)).grown(1), true};
            } else if constexpr (std::is_same_v<T, FillCircle> || std::is_same_v<T, StrokeCircle>) {
                if (!finite(c.center.x) || !finite(c.center.y) || !finite(c.radius) ||
                    !(c.radius > 0) || !(c.radius < 1.0e5)) {
                    return {};
                }
                double r = c.radius;
                if constexpr (std::is_same_v<T, StrokeCircle>) {
                    r += FrameBox::sane_width(c.width) / 2;
                }
                const double x = fr.clampx(c.center.x), y = fr.clampy(c.center.y);
                return {outer_pixels({x - r, y - r, x + r, y + r}).grown(1), true};
            } else if constexpr (std::is_same_v<T, Line>) {
                if (!finite(c.from.x) || !finite(c.from.y) || !finite(c.to.x) || !finite(c.to.y)) {
                    return {};
                }
                const double x0 = fr.clampx(c.from.x), y0 = fr.clampy(c.from.y);
                const double x1 = fr.clampx(c.to.x), y1 = fr.clampy(c.to.y);
                const double half = FrameBox::sane_width(c.width) / 2;
                return {outer_pixels({std::min(x0, x1) - half, std::min(y0, y1) - half,
                                      std::max(x0, x1) + half, std::max(y0, y1) + half})
                            .grown(1),
                        true};
            } else if constexpr (std::is_same_v<T, TextRun>) {
                const double x = c.origin.x, y = c.origin.y;
                if (c.text.empty() || !finite(x) || !finite(y) || !std::isfinite(c.size) ||
                    !(c.size > 0) || !(x < fr.w + 1) || !(y < fr.h + 1) ||
                    !(y > -4.0 * c.size - 64) || !(x + c.measured_width > -1)) {
                    return {};
                }
                // The glyphs' own ink, and a pixel more for their images' edges and the
                // rounding of their places.
                const Rect ink = engine_ink_box(c.text, c.size, c.weight).translate(x, y);
                return {outer_pixels(ink).grown(1), c.size > kLargestImagedText};
            } else if constexpr (std::is_same_v<T, DrawImage>) {
                const auto clip = fr.box(c.clip);
                if (!c.image || !clip || !finite(c.dest) || !(c.dest.width() > 0) ||
                    !(c.dest.height() > 0) || c.image->width == 0 || c.image->height == 0 ||
                    c.image->pixels.size() !=
                        static_cast<size_t>(c.image->width) * c.image->height) {
                    return {};
                }
                return {outer_pixels(*clip).grown(1), true};
            } else if constexpr (std::is_same_v<T, DrawIcon>) {
                const auto b = fr.box(c.box);
                if (!b || !(b->width() < 4096) || !(b->height() < 4096)) {
                    return {};
                }
                // Icon strokes reach at most an eighth of the side beyond the square (and the
                // half of a wide stroke); more is kept for safety.
                const double side = std::min(c.box.width(), c.box.height());
                const double width = std::isfinite(c.stroke_width) && c.stroke_width > 0
                                         ? std::min(c.stroke_width, 1.0e5)
                                         : 1.5;
                const double margin = std::max(side / 4, width) + 1;
                PixelBox reach = outer_pixels(c.box.inset(-margin, -margin)).grown(1);
                // Up to kLargestCopiedIcon the icon's pixels are drawn once and copied to
                // whole pixels (icons.cpp), larger ones are stroked where they stand.
                if (const auto at = icon_placement(c.icon.code, c.box, c.color, c.stroke_width)) {
                    reach = hull(reach, outer_pixels(icon_pixels_box(*at)));
                }
                return {reach, !(side <= kLargestCopiedIcon)};
            } else {
                return {}; // layers are sketched by the caller
            }
        },
        command);
}

// ---- Equality and hashing of commands; a scroll layer's offset draws nothing --------------

uint64_t mix(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
uint64_t bits(double v) {
    if (v == 0) {
        v = 0; // -0 and 0 compare equal
    }
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
uint64_t mix(uint64_t h, double v) {
    return mix(h, bits(v));
}

// Equal as drawn: a scroll layer's offset is left out.
bool same(const SceneCommand& a, const SceneCommand& b) {
    const auto* pa = std::get_if<PushLayer>(&a);
    const auto* pb = std::get_if<PushLayer>(&b);
    if (pa != nullptr && pb != nullptr) {
        return pa->opacity == pb->opacity && pa->clip == pb->clip &&
               pa->clip_radius == pb->clip_radius && pa->retained == pb->retained;
    }
    return a == b;
}

// v + d, when that is exact.
std::optional<double> exact_sum(double v, int d) {
    // The error of the rounded sum (Knuth's two-sum): zero when no rounding happened.
    const double s = v + d;
    const double back = s - v;
    const double error = (v - (s - back)) + (d - back);
    if (!std::isfinite(s) || error != 0) {
        return std::nullopt;
    }
    return s;
}

// Whether a picture comes out the same wherever it is drawn by whole pixels: one at its own
// size, placed at non-negative coordinates (rounded to whole pixels the same way everywhere).
// A scaled picture is sampled relative to the area drawn and so is not.
bool moves_exactly(const DrawImage& image) {
    if (!image.image || image.image->width == 0 || image.image->height == 0) {
        return false;
    }
    const double sx = image.dest.width() / image.image->width;
    const double sy = image.dest.height() / image.image->height;
    return std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9 && image.dest.left >= 0 &&
           image.dest.top >= 0;
}

// A command as compared: its kind and every value that says how it is drawn (a scroll layer's
// offset draws nothing), with its text and picture. Comparing builds no copies of commands.
struct Signature {
    static constexpr size_t kMaxValues = 14;
    uint8_t kind = 0;
    uint8_t count = 0;
    std::array<double, kMaxValues> values{};
    const std::string* text = nullptr;
    const void* image = nullptr;

    void add(double v) { values[count++] = v; }
    bool operator==(const Signature& o) const {
        if (kind != o.kind || count != o.count || image != o.image ||
            (text == nullptr) != (o.text == nullptr)) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!(values[i] == o.values[i])) {
                return false;
            }
        }
        return text == nullptr || *text == *o.text;
    }
    uint64_t hash() const {
        uint64_t h = kind;
        for (size_t i = 0; i < count; ++i) {
            h = mix(h, values[i]);
        }
        if (text != nullptr) {
            h = mix(h, static_cast<uint64_t>(std::hash<std::string>{}(*text)));
        }
        return mix(h, reinterpret_cast<uintptr_t>(image));
    }
};

// The command's signature with its positions moved by (dx, dy); none when a position can't be
// moved exactly (the moved command would not be drawn as the command is, only moved).
std::optional<Signature> signature(const SceneCommand& command, int dx, int dy) {
    Signature s;
    s.kind = static_cast<uint8_t>(command.index());
    bool exact = true;
    const auto at = [&](double v, int d) {
        if (d == 0) {
            s.add(v);
        } else if (const auto m = exact_sum(v, d)) {
            s.add(*m);
        } else {
            exact = false;
            s.add(0);
        }
    };
    const auto x = [&](double v) {
        at(v, dx);
    };
    const auto y = [&](double v) {
        at(v, dy);
    };
    const auto num = [&](double v) {
        s.add(v);
    };
    const auto colour = [&](Color c) {
        num(c.r);
        num(c.g);
        num(c.b);
        num(c.a);
    };
    const auto rect = [&](const Rect& r) {
        x(r.left);
        y(r.top);
        x(r.right);
        y(r.bottom);
    };
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, FillRect>) {
                rect(c.rect);
                colour(c.color);
            } else if constexpr (std::is_same_v<T, FillRoundedRect>) {
                rect(c.rect);
                num(c.radius);
                colour(c.color);
            } else if constexpr (std::is_same_v<T, StrokeRoundedRect>) {
                rect(c.rect);
                num(c.radius);
                colour(c.color);
                num(c.width);
            } else if constexpr (std::is_same_v<T, FillCircle> || std::is_same_v<T, StrokeCircle>) {
                x(c.center.x);
                y(c.center.y);
                num(c.radius);
                colour(c.color);
                if constexpr (std::is_same_v<T, StrokeCircle>) {
                    num(c.width);
                }
            } else if constexpr (std::is_same_v<T, Line>) {
                x(c.from.x);
                y(c.from.y);
                x(c.to.x);
                y(c.to.y);
                colour(c.color);
                num(c.width);
            } else if constexpr (std::is_same_v<T, TextRun>) {
                x(c.origin.x);
                y(c.origin.y);
                num(c.size);
                colour(c.color);
                num(c.max_width ? 1 : 0);
                num(c.max_width ? *c.max_width : 0);
                num(static_cast<double>(c.weight));
                num(c.measured_width);
                s.text = &c.text;
            } else if constexpr (std::is_same_v<T, DrawImage>) {
                rect(c.dest);
                rect(c.clip);
                num(c.radius);
                num(c.opacity);
                s.image = c.image.get();
            } else if constexpr (std::is_same_v<T, DrawIcon>) {
                num(c.icon.code);
                rect(c.box);
                colour(c.color);
                num(c.stroke_width);
            } else if constexpr (std::is_same_v<T, PushLayer>) {
                num(c.opacity);
                num(c.retained ? 1 : 0);
                num(c.clip ? 1 : 0);
                if (c.clip) {
                    rect(*c.clip);
                    num(c.clip_radius);
                }
            }
        },
        command);
    if (!exact) {
        return std::nullopt;
    }
    return s;
}

// An icon drawn from kept pixels, by its placement moved by (dx, dy): that says exactly how it is
// drawn, whatever its box's coordinates.
Signature placed_icon(const IconPlacement& at, int dx, int dy) {
    Signature s;
    s.kind = static_cast<uint8_t>(SceneCommand(DrawIcon{}).index());
    for (const int64_t v : {int64_t{at.code}, int64_t{at.fx}, int64_t{at.fy}, int64_t{at.side},
                            int64_t{at.stroke}, int64_t{at.rgba[0]}, int64_t{at.rgba[1]},
                            int64_t{at.rgba[2]}, int64_t{at.rgba[3]}, at.x + dx, at.y + dy}) {
        s.add(static_cast<double>(v));
    }
    s.add(-1); // not a box: never equal to an icon compared by its box
    return s;
}

// ---- Comparing level by level ----------------------------------------------------------

constexpr size_t kNone = std::numeric_limits<size_t>::max();
// Layers nested deeper than this are compared whole.
constexpr int kMaxDepth = 32;

// One frame as compared: moved by (dx, dy) and seen only within `region` when comparing the
// moved frame before with the new one inside a scrolled viewport.
struct Side {
    explicit Side(const FrameSketch& s, int x = 0, int y = 0,
                  std::optional<PixelBox> within = std::nullopt)
        : sketch(s), dx(x), dy(y), region(within) {}

    const FrameSketch& sketch;
    int dx = 0, dy = 0;
    std::optional<PixelBox> region;
    // The scroll layer whose commands are compared elsewhere (with the viewport's move).
    size_t unexamined = kNone;

    const SceneCommand& command(size_t i) const { return sketch.commands()[i]; }
    PixelBox reach(size_t i) const { return sketch[i].reach.moved(dx, dy); }
    size_t end(size_t layer) const { return sketch[layer].end; }
};

// Whether a rasterised command is drawn as where nothing cuts it: within the frame and its
// clips, or between their left and right edges when only cuts at its sides matter.
bool uncut(const FrameSketch::Command& sk) {
    if (sk.rows_free) {
        return sk.shape.empty() ||
               (sk.inner_limit.x0 <= sk.shape.x0 && sk.shape.x1 <= sk.inner_limit.x1);
    }
    return sk.inner_limit.holds(sk.shape);
}

// A command as compared: none pairs with nothing.
struct Key {
    uint64_t hash = 0;
    std::optional<Signature> signature;
};

Key key_of(const Side& side, size_t i) {
    const SceneCommand& c = side.command(i);
    if (!side.region) {
        Signature sig = *signature(c, 0, 0);
        return {sig.hash(), sig};
    }
    const PixelBox& region = *side.region;
    const FrameSketch::Command& sk = side.sketch[i];
    std::optional<Signature> sig;
    if (const auto* icon = std::get_if<DrawIcon>(&c); icon && !sk.rasterised) {
        const std::optional<IconPlacement> at =
            icon_placement(icon->icon.code, icon->box, icon->color, icon->stroke_width);
        if (!at) {
            return {};
        }
        sig = placed_icon(*at, side.dx, side.dy);
    } else if (const auto* layer = std::get_if<PushLayer>(&c)) {
        if (layer->clip && sk.clip_whole.moved(side.dx, side.dy).holds(region)) {
            // A clip that holds the whole region whole changes nothing in it.
            PushLayer plain = *layer;
            plain.clip.reset();
            plain.clip_radius = 0;
            sig = signature(plain, 0, 0);
        } else if (sk.rasterised && !uncut(sk)) {
            return {};
        } else {
            sig = signature(c, side.dx, side.dy);
        }
    } else {
        // Cut by a clip or the frame's edge, a rasterised command is drawn differently.
        if (sk.rasterised && !uncut(sk)) {
            return {};
        }
        if (const auto* image = std::get_if<DrawImage>(&c); image && !moves_exactly(*image)) {
            return {};
        }
        sig = signature(c, side.dx, side.dy);
        // A fill over the whole region is the same however far it reaches beyond.
        if (sig && std::holds_alternative<FillRect>(c)) {
            const Rect r = region.rect();
            auto& v = sig->values;
            if (v[0] <= r.left && v[1] <= r.top && v[2] >= r.right && v[3] >= r.bottom) {
                v[0] = r.left;
                v[1] = r.top;
                v[2] = r.right;
                v[3] = r.bottom;
            }
        }
    }
    if (!sig) {
        return {};
    }
    return {sig->hash(), sig};
}

// The items of one level of [from, to): commands and whole layers (by their push), in order.
std::vector<size_t> items_of(const Side& side, size_t from, size_t to) {
    std::vector<size_t> out;
    for (size_t i = from; i < to;) {
        const SceneCommand& c = side.command(i);
        if (std::holds_alternative<PopLayer>(c)) {
            ++i; // a pop without its push draws nothing
            continue;
        }
        const size_t next =
            std::holds_alternative<PushLayer>(c) ? std::min(side.end(i) + 1, to) : i + 1;
        if (!side.region || side.reach(i).meets(*side.region)) {
            out.push_back(i);
        }
        i = next;
    }
    return out;
}

void damage_item(const Side& side, size_t i, std::vector<PixelBox>& out) {
    PixelBox b = side.reach(i);
    if (side.region) {
        b = meet(b, *side.region);
    }
    if (!b.empty()) {
        out.push_back(b);
    }
}

// The positions of `seq` that form one longest strictly increasing run of its values.
std::vector<size_t> longest_increasing(const std::vector<uint32_t>& seq) {
    std::vector<size_t> tails; // position ending the best run of each length
    std::vector<size_t> before(seq.size(), kNone);
    for (size_t i = 0; i < seq.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&](size_t t, uint32_t v) { return seq[t] < v; });
        if (at != tails.begin()) {
            before[i] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<size_t> out;
    for (size_t i = tails.empty() ? kNone : tails.back(); i != kNone; i = before[i]) {
        out.push_back(i);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool same_span(const Side& b, size_t b0, size_t b1, const Side& a, size_t a0, size_t a1) {
    const auto bc = b.sketch.commands(), ac = a.sketch.commands();
    return std::equal(
        bc.begin() + static_cast<ptrdiff_t>(b0), bc.begin() + static_cast<ptrdiff_t>(b1),
        ac.begin() + static_cast<ptrdiff_t>(a0), ac.begin() + static_cast<ptrdiff_t>(a1), same);
}

// Compares one level of the two frames: commands [b0, b1) before with [a0, a1) after.
void compare_level(Side& before, size_t b0, size_t b1, Side& after, size_t a0, size_t a1, int depth,
                   std::vector<PixelBox>& out) {
    const std::vector<size_t> bi = items_of(before, b0, b1);
    const std::vector<size_t> ai = items_of(after, a0, a1);
    std::vector<Key> bk, ak;
    bk.reserve(bi.size());
    ak.reserve(ai.size());
    for (size_t i : bi) {
        bk.push_back(key_of(before, i));
    }
    for (size_t i : ai) {
        ak.push_back(key_of(after, i));
    }
    // Each item after takes the first unpaired equal item before.
    struct Candidates {
        std::vector<uint32_t> at;
        size_t next = 0;
    };
    std::unordered_map<uint64_t, Candidates> by_hash;
    by_hash.reserve(bi.size());
    for (size_t p = 0; p < bi.size(); ++p) {
        if (bk[p].signature) {
            by_hash[bk[p].hash].at.push_back(static_cast<uint32_t>(p));
        }
    }
    std::vector<uint8_t> taken(bi.size(), 0);
    std::vector<uint32_t> paired_after, paired_before;
    for (size_t q = 0; q < ai.size(); ++q) {
        if (!ak[q].signature) {
            continue;
        }
        const auto found = by_hash.find(ak[q].hash);
        if (found == by_hash.end()) {
            continue;
        }
        Candidates& c = found->second;
        for (size_t k = c.next; k < c.at.size(); ++k) {
            const uint32_t p = c.at[k];
            if (!taken[p] && *bk[p].signature == *ak[q].signature) {
                taken[p] = 1;
                paired_after.push_back(static_cast<uint32_t>(q));
                paired_before.push_back(p);
                while (c.next < c.at.size() && taken[c.at[c.next]]) {
                    ++c.next;
                }
                break;
            }
        }
    }
    // The pairs kept are those in the same order in both frames.
    std::vector<uint8_t> kept_before(bi.size(), 0), kept_after(ai.size(), 0);
    std::vector<std::pair<size_t, size_t>> layers;
    for (size_t k : longest_increasing(paired_before)) {
        const size_t p = paired_before[k], q = paired_after[k];
        kept_before[p] = 1;
        kept_after[q] = 1;
        if (std::holds_alternative<PushLayer>(before.command(bi[p]))) {
            layers.emplace_back(bi[p], ai[q]);
        }
    }
    for (size_t p = 0; p < bi.size(); ++p) {
        if (!kept_before[p]) {
            damage_item(before, bi[p], out);
        }
    }
    for (size_t q = 0; q < ai.size(); ++q) {
        if (!kept_after[q]) {
            damage_item(after, ai[q], out);
        }
    }
    for (const auto& [lb, la] : layers) {
        if (before.unexamined == lb && after.unexamined == la) {
            continue;
        }
        const size_t eb = before.end(lb), ea = after.end(la);
        if (!before.region && same_span(before, lb + 1, eb, after, la + 1, ea)) {
            continue;
        }
        if (depth >= kMaxDepth) {
            damage_item(before, lb, out);
            damage_item(after, la, out);
            continue;
        }
        compare_level(before, lb + 1, eb, after, la + 1, ea, depth + 1, out);
    }
}

// ---- The scrolled viewport ------------------------------------------------------------

struct Scroll {
    size_t before = 0, after = 0; // the scroll layers' pushes
    PixelBox viewport;
    int dx = 0, dy = 0;
    PixelBox kept; // the viewport's pixels that the move fills
};

std::vector<size_t> scroll_layers(const FrameSketch& s) {
    std::vector<size_t> out;
    const auto commands = s.commands();
    for (size_t i = 0; i < commands.size(); ++i) {
        if (const auto* layer = std::get_if<PushLayer>(&commands[i]); layer && layer->scrolled_by) {
            out.push_back(i);
        }
    }
    return out;
}

// How far the content of a scroll layer moved when its offset did not move (a row listed
// above the rows shown moves them down): the move that most of its texts found in both frames
// made, when that is by whole pixels. The comparison within the viewport checks it command by
// command; a wrong guess only draws more.
std::optional<std::pair<int, int>> content_move(const FrameSketch& before, size_t lb,
                                                const FrameSketch& after, size_t la) {
    constexpr int kSamples = 16;
    const auto texts = [](const FrameSketch& s, size_t layer) {
        // Each text's place, or none when the layer shows it more than once.
        std::unordered_map<std::string_view, std::optional<Point>> places;
        for (size_t i = layer + 1; i < s[layer].end; ++i) {
            if (const auto* run = std::get_if<TextRun>(&s.commands()[i])) {
                const auto [at, fresh] = places.try_emplace(run->text, run->origin);
                if (!fresh) {
                    at->second.reset();
                }
            }
        }
        return places;
    };
    const auto was = texts(before, lb);
    const auto is = texts(after, la);
    std::map<std::pair<int, int>, int> votes;
    int found = 0;
    for (const auto& [text, place] : is) {
        const auto then = was.find(text);
        if (!place || then == was.end() || !then->second) {
            continue;
        }
        const double mx = place->x - then->second->x, my = place->y - then->second->y;
        if (whole(mx) && whole(my) && std::abs(mx) < 1.0e6 && std::abs(my) < 1.0e6) {
            ++votes[{static_cast<int>(mx), static_cast<int>(my)}];
        }
        if (++found == kSamples) {
            break;
        }
    }
    const auto most =
        std::max_element(votes.begin(), votes.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == votes.end() || most->first == std::pair{0, 0} || most->second < 3 ||
        most->second * 2 <= found) {
        return std::nullopt;
    }
    return most->first;
}

// The scroll layer of both frames whose content moved by whole pixels and keeps the most.
std::optional<Scroll> find_scroll(const FrameSketch& before, const FrameSketch& after) {
    const std::vector<size_t> sb = scroll_layers(before), sa = scroll_layers(after);
    if (sb.size() != sa.size()) {
        return std::nullopt;
    }
    const PixelBox frame = after.frame_pixels();
    std::optional<Scroll> best;
    for (size_t k = 0; k < sb.size(); ++k) {
        const auto& lb = std::get<PushLayer>(before.commands()[sb[k]]);
        const auto& la = std::get<PushLayer>(after.commands()[sa[k]]);
        if (!lb.clip || !(lb.clip == la.clip) ||
            !same(before.commands()[sb[k]], after.commands()[sa[k]])) {
            continue;
        }
        const Rect& clip = *lb.clip;
        if (!whole(clip.left) || !whole(clip.top) || !whole(clip.right) || !whole(clip.bottom) ||
            lb.clip_radius > 0) {
            continue;
        }
        double mx = lb.scrolled_by->x - la.scrolled_by->x;
        double my = lb.scrolled_by->y - la.scrolled_by->y;
        if (mx == 0 && my == 0) {
            const auto bc = before.commands(), ac = after.commands();
            const size_t eb = before[sb[k]].end, ea = after[sa[k]].end;
            if (std::equal(bc.begin() + static_cast<ptrdiff_t>(sb[k]) + 1,
                           bc.begin() + static_cast<ptrdiff_t>(eb),
                           ac.begin() + static_cast<ptrdiff_t>(sa[k]) + 1,
                           ac.begin() + static_cast<ptrdiff_t>(ea), same)) {
                continue; // nothing in it changed
            }
            const auto move = content_move(before, sb[k], after, sa[k]);
            if (!move) {
                continue;
            }
            mx = move->first;
            my = move->second;
        }
        if (!whole(mx) || !whole(my) || std::abs(mx) > 1.0e6 || std::abs(my) > 1.0e6) {
            continue;
        }
        Scroll s{sb[k],
                 sa[k],
                 meet(outer_pixels(clip), frame),
                 static_cast<int>(mx),
                 static_cast<int>(my),
                 {}};
        s.kept = meet(s.viewport, s.viewport.moved(s.dx, s.dy));
        if (!s.kept.empty() && (!best || s.kept.area() > best->kept.area())) {
            best = s;
        }
    }
    return best;
}

// The parts of `box` outside `hole` (at most four).
void add_outside(const PixelBox& box, const PixelBox& hole, std::vector<PixelBox>& out) {
    const PixelBox h = meet(box, hole);
    if (h.empty()) {
        out.push_back(box);
        return;
    }
    const PixelBox parts[] = {{box.x0, box.y0, box.x1, h.y0},
                              {box.x0, h.y1, box.x1, box.y1},
                              {box.x0, h.y0, h.x0, h.y1},
                              {h.x1, h.y0, box.x1, h.y1}};
    for (const PixelBox& p : parts) {
        if (!p.empty()) {
            out.push_back(p);
        }
    }
}

} // namespace

// ---- The sketch ---------------------------------------------------------------------------

FrameSketch::FrameSketch(std::span<const SceneCommand> commands, const FrameBox& fr)
    : commands_(commands), frame_(fr), sketch_(commands.size()) {
    const PixelBox frame = frame_pixels();
    struct Open {
        size_t push;
        std::optional<PixelBox> clip; // outer pixels
        PixelBox outer, inner;        // the limits around the layer
        PixelBox reach;               // what its commands reach so far
        bool path_clip = false;       // its clip has rasterised edges
    };
    std::vector<Open> open;
    PixelBox outer = frame, inner = frame;
    const auto add_reach = [&](const PixelBox& r) {
        if (!open.empty()) {
            open.back().reach = hull(open.back().reach, r);
        }
    };
    const auto close = [&](size_t end) {
        Open layer = open.back();
        open.pop_back();
        Command& sk = sketch_[layer.push];
        sk.end = static_cast<uint32_t>(end);
        sk.reach = meet(layer.clip ? meet(layer.reach, *layer.clip) : layer.reach, sk.outer_limit);
        outer = layer.outer;
        inner = layer.inner;
        add_reach(sk.reach);
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        Command& sk = sketch_[i];
        sk.end = static_cast<uint32_t>(i);
        sk.outer_limit = outer;
        sk.inner_limit = inner;
        if (const auto* layer = std::get_if<PushLayer>(&commands[i])) {
            Open o{i, std::nullopt, outer, inner, {}, false};
            if (layer->clip) {
                const auto b = fr.box(*layer->clip);
                PixelBox clip_outer, clip_inner;
                if (b) {
                    const double radius = FrameBox::sane_radius(layer->clip_radius, *b);
                    clip_outer = outer_pixels(*b);
                    clip_inner = inner_pixels(radius > 0 ? b->inset(radius, radius) : *b);
                    // A clip other than a rectangle on whole pixels has rasterised edges.
                    sk.rasterised = radius > 0 || !(clip_outer == clip_inner);
                    sk.shape = sk.rasterised ? clip_outer.grown(1) : clip_outer;
                    sk.clip_whole = clip_inner;
                    o.path_clip = sk.rasterised;
                }
                o.clip = clip_outer;
                outer = meet(outer, clip_outer);
                inner = meet(inner, clip_inner);
            }
            open.push_back(o);
            continue;
        }
        if (std::holds_alternative<PopLayer>(commands[i])) {
            if (!open.empty()) {
                close(i);
            }
            continue;
        }
        const Drawn d = drawn(commands[i], fr);
        sk.rasterised = d.rasterised;
        sk.rows_free = d.rasterised && !std::holds_alternative<DrawImage>(commands[i]) &&
                       std::none_of(open.begin(), open.end(),
                                    [](const Open& layer) { return layer.path_clip; });
        sk.shape = d.reach;
        sk.reach = meet(d.reach, outer);
        add_reach(sk.reach);
    }
    while (!open.empty()) {
        close(commands.size());
    }
    reach_.reserve(sketch_.size());
    for (const Command& sk : sketch_) {
        reach_.push_back(sk.reach);
    }
}

PixelBox FrameSketch::frame_pixels() const {
    const PixelBox b{0, 0, pixel_ceil(frame_.w), pixel_ceil(frame_.h)};
    return b.empty() ? PixelBox{} : b;
}

// ---- Comparing and planning --------------------------------------------------------------

FrameChanges compare_frames(const FrameSketch& before, const FrameSketch& after) {
    FrameChanges changes;
    const std::optional<Scroll> scroll = find_scroll(before, after);
    {
        // Outside a moved viewport the frames are compared as they are.
        Side b(before), a(after);
        if (scroll) {
            b.unexamined = scroll->before;
            a.unexamined = scroll->after;
        }
        compare_level(b, 0, before.commands().size(), a, 0, after.commands().size(), 0,
                      changes.damage);
    }
    if (scroll) {
        // Within it, the frame before, moved, is compared with the new one.
        Side b(before, scroll->dx, scroll->dy, scroll->kept);
        Side a(after, 0, 0, scroll->kept);
        compare_level(b, 0, before.commands().size(), a, 0, after.commands().size(), 0,
                      changes.damage);
        add_outside(scroll->viewport, scroll->kept, changes.damage);
        changes.shift = FrameShift{scroll->kept, scroll->dx, scroll->dy};
    }
    const PixelBox frame = after.frame_pixels();
    std::vector<PixelBox> inside;
    for (const PixelBox& d : changes.damage) {
        if (const PixelBox m = meet(d, frame); !m.empty()) {
            inside.push_back(m);
        }
    }
    changes.damage = std::move(inside);
    return changes;
}

namespace {

// Boxes of one kind drawn again at once, at most; more are merged.
constexpr size_t kMaxBoxes = 24;

// What drawing a box costs beyond its pixels (a pass over the commands, a clip), in pixels.
constexpr int64_t kBoxCost = 2048;

// Two boxes are drawn as one when that costs no more than drawing both.
bool worth_merging(const PixelBox& a, const PixelBox& b) {
    return hull(a, b).area() <= a.area() + b.area() + kBoxCost;
}

// A rasterised command: what it can change, the box that holds it whole, and whether only cuts
// at its sides matter.
struct Edged {
    PixelBox touch, whole;
    bool rows_free = false;
};

bool cuts(const PixelBox& box, const Edged& e) {
    if (!e.touch.meets(box)) {
        return false;
    }
    if (e.rows_free) {
        return box.x0 > e.whole.x0 || box.x1 < e.whole.x1;
    }
    return !box.holds(e.whole);
}

// Grows the box until it cuts no rasterised command.
void close_over(PixelBox& box, const std::vector<Edged>& edged) {
    for (bool grew = true; grew;) {
        grew = false;
        for (const Edged& e : edged) {
            if (cuts(box, e)) {
                box = hull(box, e.whole);
                grew = true;
            }
        }
    }
}

// Merges boxes worth merging, then the pairs that add the fewest pixels until at most
// kMaxBoxes are left; with `closed`, a merged box is grown again.
void merge_boxes(std::vector<PixelBox>& boxes, const std::vector<Edged>* closed) {
    const auto merge = [&](size_t i, size_t j) {
        boxes[i] = hull(boxes[i], boxes[j]);
        boxes.erase(boxes.begin() + static_cast<ptrdiff_t>(j));
        if (closed != nullptr) {
            close_over(boxes[i], *closed);
        }
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size(); ++i) {
            for (size_t j = i + 1; j < boxes.size();) {
                if (boxes[i].holds(boxes[j]) || boxes[j].holds(boxes[i]) ||
                    worth_merging(boxes[i], boxes[j])) {
                    merge(i, j);
                    merged = true;
                    j = i + 1; // the grown box may now be worth merging with earlier ones
                } else {
                    ++j;
                }
            }
        }
    }
    while (boxes.size() > kMaxBoxes) {
        size_t bi = 0, bj = 1;
        int64_t least = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < boxes.size(); ++i) {
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const int64_t added =
                    hull(boxes[i], boxes[j]).area() - boxes[i].area() - boxes[j].area();
                if (added < least) {
                    least = added;
                    bi = i;
                    bj = j;
                }
            }
        }
        merge(bi, bj);
    }
}

} // namespace

std::vector<PixelBox> repaint_boxes(const FrameSketch& after, std::vector<PixelBox> damage) {
    const PixelBox frame = after.frame_pixels();
    std::vector<PixelBox> boxes;
    for (const PixelBox& d : damage) {
        if (const PixelBox m = meet(d, frame); !m.empty()) {
            boxes.push_back(m);
        }
    }
    if (boxes.size() > 8 * kMaxBoxes) {
        PixelBox all;
        for (const PixelBox& b : boxes) {
            all = hull(all, b);
        }
        boxes = {all};
    }
    merge_boxes(boxes, nullptr);
    // A box drawn again draws the rasterised commands it cuts a little differently where it
    // cuts them: each of those is drawn once more, after the boxes, in a box that holds it
    // whole and cuts nothing (a box grown over what it cuts). Drawn last, the grown boxes leave
    // every pixel as the whole frame has it.
    std::vector<Edged> edged;
    for (size_t i = 0; i < after.commands().size(); ++i) {
        const FrameSketch::Command& sk = after[i];
        if (sk.rasterised && !sk.reach.empty()) {
            edged.push_back({sk.reach, meet(sk.shape, sk.outer_limit), sk.rows_free});
        }
    }
    std::vector<PixelBox> grown;
    for (const Edged& e : edged) {
        if (std::any_of(grown.begin(), grown.end(),
                        [&](const PixelBox& g) { return g.holds(e.whole); })) {
            continue; // drawn whole already
        }
        if (std::any_of(boxes.begin(), boxes.end(),
                        [&](const PixelBox& b) { return cuts(b, e); })) {
            PixelBox whole = e.whole;
            close_over(whole, edged);
            grown.push_back(whole);
        }
    }
    merge_boxes(grown, &edged);
    // A box that a grown box holds is drawn by it.
    std::erase_if(boxes, [&](const PixelBox& b) {
        return std::any_of(grown.begin(), grown.end(),
                           [&](const PixelBox& g) { return g.holds(b); });
    });
    boxes.insert(boxes.end(), grown.begin(), grown.end());
    return boxes;
}

} // namespace morv_ui::detail
