// Contrast arithmetic; see contrast.hpp.
#include <morv_ui/contrast.hpp>

#include <algorithm>
#include <cmath>

namespace morv_ui {

double relative_luminance(const Color& c) {
    auto linear = [](float v) {
        const double s = std::clamp(static_cast<double>(v), 0.0, 1.0);
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(const Color& a, const Color& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color composite(const Color& top, const Color& below) {
    const float a = top.a + below.a * (1 - top.a);
    if (!(a > 0)) {
        return Color::transparent();
    }
    auto channel = [&](float t, float b) {
        return (t * top.a + b * below.a * (1 - top.a)) / a;
    };
    return {channel(top.r, below.r), channel(top.g, below.g), channel(top.b, below.b), a};
}

Color readable_on(const Color& ink, const Color& background, double ratio, const Color& toward) {
    const Color base = ink.with_alpha(1);
    if (contrast_ratio(base, background) >= ratio) {
        return base;
    }
    const Color end = toward.with_alpha(1);
    if (contrast_ratio(end, background) < ratio) {
        return end;
    }
    // The least mix that reaches the ratio. Towards a text colour on the far side of the
    // background (lighter on a dark theme, darker on a light one) the contrast grows along the
    // way, so halving the interval finds the point to well within one 8-bit step.
    float lo = 0, hi = 1;
    for (int i = 0; i < 16; ++i) {
        const float mid = (lo + hi) / 2;
        if (contrast_ratio(base.mix(end, mid), background) >= ratio) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return base.mix(end, hi);
}

Color selection_fill(const Colors&) {
    return Color::hex(0x1D4ED8);
}

} // namespace morv_ui
