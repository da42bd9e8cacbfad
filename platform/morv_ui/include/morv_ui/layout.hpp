#pragma once
// A small flexbox engine: node styles (direction, sizes in points, percent or auto, min and
// max, grow, shrink, basis, margin, padding, border, gap, alignment, absolute position),
// leaves measured by callbacks, and rounding of the result to whole pixels. Widgets build
// their nodes in build_layout and read their computed boxes in apply_layout.
#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morv_ui {

class Widget;
class TextRenderer;
struct Theme;

struct Dimension {
    enum class Kind : uint8_t { Auto, Points, Percent };
    Kind kind = Kind::Auto;
    float value = 0; // points, or a fraction of the parent for Percent (1.0 = 100 %)

    static constexpr Dimension auto_() { return {Kind::Auto, 0}; }
    static constexpr Dimension points(float v) { return {Kind::Points, v}; }
    // percent(1.0) is 100 %.
    static constexpr Dimension percent(float fraction) { return {Kind::Percent, fraction}; }
    bool is_auto() const { return kind == Kind::Auto; }
    bool operator==(const Dimension&) const = default;
};

struct DimSize {
    Dimension width;
    Dimension height;
    bool operator==(const DimSize&) const = default;
};

// Edges in points (margins may be auto: an auto margin takes free space).
struct Edges {
    float left = 0, right = 0, top = 0, bottom = 0;
    static constexpr Edges all(float v) { return {v, v, v, v}; }
    static constexpr Edges symmetric(float horizontal, float vertical) {
        return {horizontal, horizontal, vertical, vertical};
    }
    bool operator==(const Edges&) const = default;
};

enum class FlexDirection : uint8_t { Row, Column };
enum class Align : uint8_t { Auto, Stretch, FlexStart, Center, FlexEnd };
enum class Justify : uint8_t { FlexStart, Center, FlexEnd, SpaceBetween, SpaceAround };
enum class Position : uint8_t { Relative, Absolute };

struct NodeStyle {
    FlexDirection direction = FlexDirection::Row;
    Position position = Position::Relative;
    DimSize size;
    DimSize min_size;
    DimSize max_size;
    float flex_grow = 0;
    float flex_shrink = 1;
    Dimension flex_basis = Dimension::auto_();
    Edges margin;
    Edges padding;
    Edges border;
    float gap_row = 0;    // between lines of a column (main gap for Column)
    float gap_column = 0; // between items of a row (main gap for Row)
    Align align_items = Align::Stretch;
    Align align_self = Align::Auto;
    Justify justify_content = Justify::FlexStart;
    // Offsets of an absolutely positioned node from its parent's padding box.
    Dimension inset_left, inset_top, inset_right, inset_bottom;
    bool operator==(const NodeStyle&) const = default;
};

struct SizeF {
    float width = 0;
    float height = 0;
    bool operator==(const SizeF&) const = default;
};

// Space offered to a measured leaf along one axis.
struct AvailableSpace {
    enum class Kind : uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;
    static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    bool is_definite() const { return kind == Kind::Definite; }
    bool operator==(const AvailableSpace&) const = default;
};

struct AvailableSize {
    AvailableSpace width;
    AvailableSpace height;
};

// Sizes already fixed by the style or by the parent.
struct KnownSize {
    std::optional<float> width;
    std::optional<float> height;
};

using MeasureFn = std::function<SizeF(KnownSize known, AvailableSize available)>;

using NodeId = uint32_t;

// The computed box of a node: location relative to the parent's border box, and size.
struct NodeLayout {
    Point location;
    Size size;
    Rect rect_at(Point parent_origin) const {
        return Rect::from_xywh(parent_origin.x + location.x, parent_origin.y + location.y,
                               size.width, size.height);
    }
    bool operator==(const NodeLayout&) const = default;
};

struct LayoutError {
    std::string message;
};

// What build_layout gets from the toolkit.
struct LayoutContext {
    float text_scale = 1.0f;
    const TextRenderer* text = nullptr;
    const Theme* theme = nullptr;
};

class LayoutTree {
public:
    LayoutTree() = default;

    NodeId new_leaf(const NodeStyle& style);
    NodeId new_leaf_with_measure(const NodeStyle& style, MeasureFn measure);
    // A leaf measured by the widget's `measure` (the widget must outlive the computation).
    NodeId new_leaf_for_widget(const NodeStyle& style, Widget* owner);
    NodeId new_with_children(const NodeStyle& style, const std::vector<NodeId>& children);

    bool contains(NodeId node) const { return node < nodes_.size(); }
    void set_style(NodeId node, const NodeStyle& style);
    const NodeStyle& style(NodeId node) const;
    void set_children(NodeId node, const std::vector<NodeId>& children);
    void add_child(NodeId node, NodeId child);
    const std::vector<NodeId>& children(NodeId node) const;
    Widget* owner(NodeId node) const;
    size_t node_count() const { return nodes_.size(); }
    void clear() { nodes_.clear(); }

    // Lays the tree out from `root` in the available space; the root's own size comes from
    // its style (percent sizes resolve against the available space). Results are rounded to
    // whole pixels when rounding is on (the default).
    std::expected<void, LayoutError> compute_layout(NodeId root, AvailableSize available);
    const NodeLayout& layout(NodeId node) const;

    bool rounding() const { return rounding_; }
    void set_rounding(bool on) { rounding_ = on; }
    // Rounds the computed layout below `root` to whole pixels (edges rounded in absolute
    // coordinates, so neighbours never overlap or leave gaps).
    void round_layout(NodeId root);

private:
    struct Node {
        NodeStyle style;
        std::vector<NodeId> children;
        MeasureFn measure;
        Widget* owner = nullptr;
        NodeLayout layout;
        NodeLayout unrounded;
    };
    friend struct FlexSolver;
    std::vector<Node> nodes_;
    bool rounding_ = true;
};

} // namespace morv_ui
