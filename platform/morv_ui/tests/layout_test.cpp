// The flexbox engine: sharing of free space, percentages, min and max, gaps, measured leaves,
// absolute children and rounding to whole pixels.
#include <morv_ui/layout.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace morv_ui;

namespace {

NodeStyle row(float w, float h) {
    NodeStyle s;
    s.size = {Dimension::points(w), Dimension::points(h)};
    return s;
}

NodeStyle item(float grow, float shrink, Dimension basis) {
    NodeStyle s;
    s.flex_grow = grow;
    s.flex_shrink = shrink;
    s.flex_basis = basis;
    return s;
}

struct Child {
    NodeStyle style;
    double x, w; // expected main-axis position and size
};

void check_row(const char* name, NodeStyle container, std::vector<Child> children) {
    LayoutTree tree;
    std::vector<NodeId> ids;
    for (const auto& c : children) {
        ids.push_back(tree.new_leaf(c.style));
    }
    NodeId root = tree.new_with_children(container, ids);
    ASSERT_TRUE(tree.compute_layout(
        root, {AvailableSpace::definite(2000), AvailableSpace::definite(2000)}));
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto& l = tree.layout(ids[i]);
        EXPECT_DOUBLE_EQ(l.location.x, children[i].x) << name << " child " << i;
        EXPECT_DOUBLE_EQ(l.size.width, children[i].w) << name << " child " << i;
    }
}

} // namespace

TEST(Flexbox, GrowAndShrinkSharing) {
    const auto pts = Dimension::points;
    // Free space 300 - 100 = 200 shared 1:3.
    check_row("grow 1:3", row(300, 50),
              {{item(1, 1, pts(50)), 0, 100}, {item(3, 1, pts(50)), 100, 200}});
    // Grow factors summing below 1 distribute only that share.
    check_row("grow 0.25", row(300, 50), {{item(0.25f, 1, pts(100)), 0, 150}});
    // Overflow 400 - 300 = 100 removed in proportion to shrink x basis (100:300).
    check_row("shrink weighted", row(300, 50),
              {{item(0, 1, pts(100)), 0, 75}, {item(0, 1, pts(300)), 75, 225}});
    // shrink 0 keeps its basis; the other absorbs the overflow.
    check_row("shrink 0", row(300, 50),
              {{item(0, 0, pts(200)), 0, 200}, {item(0, 1, pts(200)), 200, 100}});
    // No grow: items keep their basis and leave space.
    check_row("no grow", row(300, 50),
              {{item(0, 1, pts(40)), 0, 40}, {item(0, 1, pts(60)), 40, 60}});
}

TEST(Flexbox, MinMaxAndRedistribution) {
    const auto pts = Dimension::points;
    NodeStyle capped = item(1, 1, pts(0));
    capped.max_size.width = pts(50);
    // The capped item freezes at 50 and the rest goes to the other: 300 - 50 = 250.
    check_row("max", row(300, 50), {{capped, 0, 50}, {item(1, 1, pts(0)), 50, 250}});
    NodeStyle floored = item(0, 1, pts(200));
    floored.min_size.width = pts(180);
    // Overflow 100: the floored item stops at 180, the other absorbs 80.
    check_row("min", row(300, 50), {{floored, 0, 180}, {item(0, 1, pts(200)), 180, 120}});
    NodeStyle both = item(0, 1, Dimension::auto_());
    both.size.width = pts(10);
    both.min_size.width = pts(30);
    both.max_size.width = pts(20); // min wins over max
    check_row("min over max", row(300, 50), {{both, 0, 30}});
}

TEST(Flexbox, PercentGapMarginPadding) {
    NodeStyle c = row(400, 100);
    c.padding = Edges{10, 10, 5, 5};
    c.gap_column = 20;
    NodeStyle half;
    half.size.width = Dimension::percent(0.5f); // of the content box: 380
    NodeStyle margined;
    margined.size.width = Dimension::points(30);
    margined.margin.left = 7;
    check_row("percent gap", c, {{half, 10, 190}, {margined, 10 + 190 + 20 + 7, 30}});

    // Column direction with stretch: children fill the width; percent heights resolve.
    LayoutTree tree;
    NodeStyle a;
    a.size.height = Dimension::percent(0.25f);
    NodeStyle b;
    b.flex_grow = 1;
    NodeId na = tree.new_leaf(a), nb = tree.new_leaf(b);
    NodeStyle col = row(200, 400);
    col.direction = FlexDirection::Column;
    col.gap_row = 10;
    NodeId root = tree.new_with_children(col, {na, nb});
    ASSERT_TRUE(
        tree.compute_layout(root, {AvailableSpace::definite(800), AvailableSpace::definite(600)}));
    EXPECT_EQ(tree.layout(na).size, (Size{200, 100}));
    EXPECT_EQ(tree.layout(nb).location, (Point{0, 110}));
    EXPECT_EQ(tree.layout(nb).size, (Size{200, 290}));
}

TEST(Flexbox, RootPercentAndMeasuredLeaf) {
    LayoutTree tree;
    int calls = 0;
    NodeStyle leaf_style;
    leaf_style.size.width = Dimension::percent(1.0f);
    NodeId leaf = tree.new_leaf_with_measure(leaf_style, [&](KnownSize k, AvailableSize) {
        ++calls;
        // Height depends on the known width, as a wrapping list would.
        const float w = k.width.value_or(0);
        return SizeF{w, w > 500 ? 120.0f : 240.0f};
    });
    NodeStyle fixed;
    fixed.size.height = Dimension::points(48);
    NodeId bar = tree.new_leaf(fixed);
    NodeStyle root_style;
    root_style.direction = FlexDirection::Column;
    root_style.size = {Dimension::percent(1.0f), Dimension::percent(1.0f)};
    NodeId root = tree.new_with_children(root_style, {bar, leaf});
    ASSERT_TRUE(
        tree.compute_layout(root, {AvailableSpace::definite(1200), AvailableSpace::definite(720)}));
    EXPECT_EQ(tree.layout(root).size, (Size{1200, 720}));
    EXPECT_EQ(tree.layout(bar).size, (Size{1200, 48}));
    EXPECT_EQ(tree.layout(leaf).location, (Point{0, 48}));
    EXPECT_EQ(tree.layout(leaf).size, (Size{1200, 120}));
    EXPECT_GT(calls, 0);
}

TEST(Flexbox, RoundingLeavesNoGaps) {
    LayoutTree tree;
    std::vector<NodeId> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(tree.new_leaf(item(1, 1, Dimension::points(0))));
    }
    NodeStyle r = row(100, 10);
    r.padding.left = 0.4f;
    NodeId root = tree.new_with_children(r, ids);
    ASSERT_TRUE(
        tree.compute_layout(root, {AvailableSpace::definite(100), AvailableSpace::definite(10)}));
    double x = 0;
    for (NodeId id : ids) {
        const auto& l = tree.layout(id);
        EXPECT_EQ(l.location.x, std::round(l.location.x));
        EXPECT_EQ(l.size.width, std::round(l.size.width));
        EXPECT_EQ(l.location.x, x); // each starts where the previous ended
        x = l.location.x + l.size.width;
    }
    EXPECT_EQ(x, 100);
    // Without rounding the thirds stay fractional.
    tree.set_rounding(false);
    ASSERT_TRUE(
        tree.compute_layout(root, {AvailableSpace::definite(100), AvailableSpace::definite(10)}));
    EXPECT_NEAR(tree.layout(ids[1]).size.width, 99.6 / 3, 1e-4);
}

TEST(Flexbox, AbsoluteChildAndBadInput) {
    LayoutTree tree;
    NodeStyle abs;
    abs.position = Position::Absolute;
    abs.inset_left = Dimension::points(0);
    abs.inset_top = Dimension::points(0);
    abs.inset_bottom = Dimension::points(0);
    abs.size.width = Dimension::points(280);
    abs.max_size.width = Dimension::percent(0.85f);
    NodeId a = tree.new_leaf(abs);
    NodeId grow = tree.new_leaf(item(1, 1, Dimension::points(0)));
    NodeId root = tree.new_with_children(row(300, 200), {a, grow});
    ASSERT_TRUE(
        tree.compute_layout(root, {AvailableSpace::definite(300), AvailableSpace::definite(200)}));
    EXPECT_EQ(tree.layout(a).size, (Size{255, 200}));
    EXPECT_EQ(tree.layout(grow).size.width, 300); // absolute children take no flow space

    // NaN and huge sizes stay finite; a cycle is refused instead of recursing forever.
    LayoutTree bad;
    NodeStyle weird;
    weird.size = {Dimension::points(NAN), Dimension::points(1e30f)};
    NodeId w = bad.new_leaf(weird);
    NodeId r = bad.new_with_children({}, {w});
    ASSERT_TRUE(
        bad.compute_layout(r, {AvailableSpace::definite(100), AvailableSpace::definite(100)}));
    EXPECT_TRUE(std::isfinite(bad.layout(w).size.width));
    EXPECT_TRUE(std::isfinite(bad.layout(w).size.height));
    bad.add_child(w, r);
    EXPECT_FALSE(
        bad.compute_layout(r, {AvailableSpace::definite(100), AvailableSpace::definite(100)}));
    EXPECT_FALSE(bad.compute_layout(999, {}));
}
