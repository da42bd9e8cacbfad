#pragma once
// Geometry shared by layout, drawing and input: points, sizes, rectangles in logical pixels
// (64-bit floats, window coordinates) and an affine transform.
#include <algorithm>
#include <cmath>

namespace morv_ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A rectangle by its edges. Nothing here assumes right >= left: an inverted or NaN rectangle
// is simply empty for every test below.
struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static Rect from_xywh(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
    static Rect from_origin_size(Point p, Size s) { return from_xywh(p.x, p.y, s.width, s.height); }

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    Point origin() const { return {left, top}; }
    Size size() const { return {width(), height()}; }
    Point center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Area, 0 when either side is not positive (or NaN).
    double area() const {
        const double w = width(), h = height();
        return (w > 0 && h > 0) ? w * h : 0.0;
    }
    bool is_empty() const { return !(width() > 0 && height() > 0); }
    bool all_zero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Left and top inclusive, right and bottom exclusive.
    bool contains(Point p) const {
        return p.x >= left && p.y >= top && p.x < right && p.y < bottom;
    }
    Rect inset(double dx, double dy) const {
        return {left + dx, top + dy, right - dx, bottom - dy};
    }
    Rect translate(double dx, double dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    bool overlaps(const Rect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool operator==(const Rect&) const = default;
};

// Maximum and minimum where a NaN on one side yields the other side's value.
inline double nan_max(double a, double b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return a > b ? a : b;
}
inline double nan_min(double a, double b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return a < b ? a : b;
}

// Intersection: the larger left and top, the smaller right and bottom, right and bottom raised
// to at least left and top (so an empty intersection keeps zero width or height at its edge).
inline Rect intersect(const Rect& a, const Rect& b) {
    Rect r{nan_max(a.left, b.left), nan_max(a.top, b.top), nan_min(a.right, b.right),
           nan_min(a.bottom, b.bottom)};
    r.right = nan_max(r.right, r.left);
    r.bottom = nan_max(r.bottom, r.top);
    return r;
}

inline Rect union_of(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// 2D affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    static Transform identity() { return {}; }
    static Transform translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
    bool operator==(const Transform&) const = default;
};

} // namespace morv_ui
