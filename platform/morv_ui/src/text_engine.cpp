/*
 * Shapes text with pango through one process-wide engine that caches a laid-out PangoLayout and
 * its logical width per text, clamped size and weight, evicting the least recently used entry past
 * 8192. Each exported function takes the engine's mutex before calling get and uses the returned
 * entry only while holding it, since a later get may evict it. Widths are measured when an entry
 * is made; the ink box is measured on first request and kept in the entry. Texts over 16384 bytes
 * are cut at a code point boundary first, so they share an entry with that prefix.
 */
#include "text_engine.hpp"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace morv_ui::detail {

namespace {

// Sizes outside this range are clamped: pango allocates glyph caches by size.
constexpr float kMinSize = 1.0f;
constexpr float kMaxSize = 512.0f;
constexpr size_t kMaxCached = 8192;
// Longer texts are cut before shaping: one line never shows more, and shaping cost stays
// bounded.
constexpr size_t kMaxBytes = 16384;

// A non-finite size falls back to 14; others are clamped into [1, 512].
float clamp_size(float s) {
    if (!std::isfinite(s)) {
        return 14.0f;
    }
    return std::clamp(s, kMinSize, kMaxSize);
}

struct Key {
    std::string text;
    // The float's raw bits, so two sizes share an entry only when bitwise equal after clamping.
    uint32_t size_bits;
    uint8_t weight;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        // Folds size and weight into the text hash with a shift-and-add mix so different sizes of
        // one text spread across buckets.
        size_t h = std::hash<std::string>{}(k.text);
        h ^= (static_cast<size_t>(k.size_bits) << 8 | k.weight) + 0x9e3779b97f4a7c15ULL + (h << 6) +
             (h >> 2);
        return h;
    }
};

struct Entry {
    PangoLayout* layout = nullptr;
    double width = 0;
    // Position in lru_, so a hit can move the entry to the front without searching.
    std::list<Key>::iterator lru;
    std::optional<Rect> ink; // found when first asked for
};

class Engine {
public:
    Engine() {
        font_map_ = pango_cairo_font_map_new();
        context_ = pango_font_map_create_context(font_map_);
        // Fixed 96 dpi, no hinting and no glyph-position rounding, so measured widths are
        // fractional rather than snapped to pixels.
        pango_cairo_context_set_resolution(context_, 96.0);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(context_, FALSE);
    }
    ~Engine() {
        clear();
        g_object_unref(context_);
        g_object_unref(font_map_);
    }

    std::mutex mutex;

    Entry& get(std::string_view text, float size, FontWeight weight) {
        if (text.size() > kMaxBytes) {
            size_t cut = kMaxBytes;
            // Steps back over continuation bytes so the cut never splits a UTF-8 sequence;
            // text[cut] is in range because the size exceeds kMaxBytes.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            text = text.substr(0, cut);
        }
        size = clamp_size(size);
        Key key{std::string(text), 0, static_cast<uint8_t>(weight)};
        std::memcpy(&key.size_bits, &size, sizeof size);
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            lru_.splice(lru_.begin(), lru_, it->second.lru);
            return it->second;
        }
        // The back of lru_ is the oldest use; its layout is released and the map entry erased
        // while the key reference is still alive, then pop_back destroys it.
        if (cache_.size() >= kMaxCached) {
            const Key& victim = lru_.back();
            auto v = cache_.find(victim);
            if (v != cache_.end()) {
                g_object_unref(v->second.layout);
                cache_.erase(v);
            }
            lru_.pop_back();
        }
        PangoLayout* layout = pango_layout_new(context_);
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family_static(desc, "DejaVu Sans");
        pango_font_description_set_weight(desc, weight == FontWeight::Bold ? PANGO_WEIGHT_BOLD
                                                : weight == FontWeight::Medium
                                                    ? PANGO_WEIGHT_MEDIUM
                                                    : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        // Paragraph separators are shown as glyphs on one line instead of breaking the layout into
        // lines.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, key.text.data(), static_cast<int>(key.text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        lru_.push_front(key);
        // Logical width in pango units over PANGO_SCALE gives points; the ink box stays empty
        // until engine_ink_box asks.
        Entry e{layout, static_cast<double>(logical.width) / PANGO_SCALE, lru_.begin(), {}};
        auto [pos, _] = cache_.emplace(std::move(key), e);
        return pos->second;
    }

    void clear() {
        for (auto& [k, e] : cache_) {
            g_object_unref(e.layout);
        }
        cache_.clear();
        lru_.clear();
    }

private:
    PangoFontMap* font_map_ = nullptr;
    PangoContext* context_ = nullptr;
    std::unordered_map<Key, Entry, KeyHash> cache_;
    std::list<Key> lru_;
};

Engine& engine() {
    static Engine* e = new Engine(); // lives until exit; fonts are shared process-wide
    return *e;
}

} // namespace

double engine_measure(std::string_view utf8, float size, FontWeight weight) {
    // Empty text returns at once without creating the engine or a cache entry.
    if (utf8.empty()) {
        return 0;
    }
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    return e.get(utf8, size, weight).width;
}

Rect engine_ink_box(std::string_view utf8, float size, FontWeight weight) {
    if (utf8.empty()) {
        return {};
    }
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    Entry& entry = e.get(utf8, size, weight);
    if (!entry.ink) {
        PangoRectangle ink;
        pango_layout_get_extents(entry.layout, &ink, nullptr);
        const double scale = PANGO_SCALE;
        entry.ink =
            Rect::from_xywh(ink.x / scale, ink.y / scale, ink.width / scale, ink.height / scale);
    }
    return *entry.ink;
}

double engine_line_height(float size) {
    // Uses the clamped size, rounded up: size 14 gives 16.2974, so 17.
    return std::ceil(clamp_size(size) * 1.1641);
}

void engine_draw(cairo_t* cr, std::string_view utf8, double x, double y, float size,
                 FontWeight weight) {
    if (utf8.empty()) {
        return;
    }
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    Entry& entry = e.get(utf8, size, weight);
    // pango_cairo_show_layout draws the layout with its top-left at the current point, so (x, y)
    // is the top-left corner, not the baseline.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, entry.layout);
}

} // namespace morv_ui::detail
