// The text renderers (pango and the fixed-advance fake) and the ellipsis rule.
#include <morv_ui/text.hpp>

#include "text_engine.hpp"

#include <morv_base/utf8.hpp>

#include <cmath>
#include <vector>

namespace morv_ui {

namespace {

// Text that is not valid UTF-8 is never handed to pango: it is converted lossily first.
std::string display_text(std::string_view text) {
    if (morv_base::is_valid_utf8(text)) {
        return std::string(text);
    }
    return morv_base::lossy_utf8(text);
}

class PangoTextRenderer final : public TextRenderer {
public:
    double measure(std::string_view text, float size, FontWeight weight) const override {
        if (morv_base::is_valid_utf8(text)) {
            return detail::engine_measure(text, size, weight);
        }
        return detail::engine_measure(morv_base::lossy_utf8(text), size, weight);
    }
    double line_height(float size) const override { return detail::engine_line_height(size); }
};

class FixedAdvanceTextRenderer final : public TextRenderer {
public:
    explicit FixedAdvanceTextRenderer(double advance) : advance_(advance) {}
    double measure(std::string_view text, float size, FontWeight) const override {
        const std::string t = display_text(text);
        return static_cast<double>(morv_base::utf8_length(t)) * advance_ * size;
    }
    double line_height(float size) const override { return 1.2 * size; }

private:
    double advance_;
};

// Byte offsets of the starts of each scalar value of valid UTF-8, plus the end.
std::vector<size_t> char_boundaries(std::string_view t) {
    std::vector<size_t> b;
    b.reserve(t.size() + 1);
    for (size_t i = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) {
            b.push_back(i);
        }
    }
    b.push_back(t.size());
    return b;
}

} // namespace

std::shared_ptr<TextRenderer> TextRenderer::create() {
    return std::make_shared<PangoTextRenderer>();
}

std::shared_ptr<TextRenderer> TextRenderer::fixed_advance(double advance) {
    return std::make_shared<FixedAdvanceTextRenderer>(advance);
}

std::string TextRenderer::ellipsize(std::string_view raw, float size, double max_width,
                                    FontWeight weight) const {
    if (!(max_width > 0)) {
        return {};
    }
    const std::string text = display_text(raw);
    if (measure(text, size, weight) <= max_width) {
        return text;
    }
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    const std::vector<size_t> bounds = char_boundaries(text);
    const size_t chars = bounds.size() - 1;
    auto fits = [&](size_t k) {
        std::string candidate = text.substr(0, bounds[k]);
        candidate += kEllipsis;
        return measure(candidate, size, weight) <= max_width;
    };
    // The longest prefix that fits with the ellipsis (widths grow with the prefix, so a binary
    // search finds the same prefix as dropping one character at a time from the end).
    size_t lo = 0, hi = chars; // answer in [0, chars - 1]; k = 0 means "…" alone
    if (hi > 0) {
        hi -= 1;
    }
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    if (lo == 0) {
        return std::string(kEllipsis);
    }
    return text.substr(0, bounds[lo]) + std::string(kEllipsis);
}

double TextRenderer::draw_text(Scene& scene, std::string_view raw, Point origin, float size,
                               Color color, std::optional<double> max_width,
                               FontWeight weight) const {
    std::string text = max_width ? ellipsize(raw, size, *max_width, weight) : display_text(raw);
    if (text.empty()) {
        return 0;
    }
    const double width = measure(text, size, weight);
    scene.text(TextRun{std::move(text), origin, size, color, max_width, weight, width});
    return width;
}

} // namespace morv_ui
