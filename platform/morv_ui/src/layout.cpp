// The flexbox engine. One pass computes a node's border-box size from what its parent knows
// (definite sizes) and offers (available space); with `perform` set it also places the
// children. Single-line flex only (no wrapping), which is all the window's styles use.
#include <morv_ui/layout.hpp>
#include <morv_ui/widget.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace morv_ui {

namespace {

// Every resolved point or percentage size and every measured content size passes through sane(),
// so no single value goes past ±1e7.
constexpr float kHuge = 1.0e7f; // sizes are clamped to this, so absurd styles stay finite

// NaN and the infinities become 0, not the bound: sane(inf) gives 0, sane(2e7) gives 1e7, sane(-5)
// stays -5. Negative values pass through, so callers that need a size floor it at zero themselves.
float sane(float v) {
    if (!std::isfinite(v)) {
        return 0.0f;
    }
    return std::clamp(v, -kHuge, kHuge);
}

// Points give their value whatever the parent. Percent multiplies the stored value by the parent
// size as it stands, so 0.5 against 200 gives 100. Auto, and a percentage of an unknown parent,
// give nullopt, which callers read as "size from content".
std::optional<float> resolve(const Dimension& d, std::optional<float> parent) {
    switch (d.kind) {
    case Dimension::Kind::Points:
        return sane(d.value);
    case Dimension::Kind::Percent:
        if (parent) {
            return sane(d.value * *parent);
        }
        return std::nullopt;
    case Dimension::Kind::Auto:
        break;
    }
    return std::nullopt;
}

// Max is applied before min, so when the two conflict the min decides: v 40, min 50, max 30 gives
// 30, then 50. A missing bound is skipped.
float clamp_opt(float v, std::optional<float> lo, std::optional<float> hi) {
    if (hi && v > *hi) {
        v = *hi;
    }
    if (lo && v < *lo) {
        v = *lo; // min wins over max, as in CSS
    }
    return v;
}

// Maps the flex axes onto width and height. With row set, main is width and cross is height.
// make() is the inverse, so ax.make(ax.main(s), ax.cross(s)) rebuilds s.
struct Axis {
    bool row;
    float main(SizeF s) const { return row ? s.width : s.height; }
    float cross(SizeF s) const { return row ? s.height : s.width; }
    SizeF make(float main, float cross) const {
        return row ? SizeF{main, cross} : SizeF{cross, main};
    }
};

} // namespace

// A measuring compute (perform false) only returns a size. A performing one also writes the
// unrounded location and size of every child, recursing into each child with its final size as
// definite.
struct FlexSolver {
    LayoutTree& tree;

    // Horizontal padding plus border: what separates the border-box width from the content-box
    // width.
    float pad_h(const NodeStyle& s) const {
        return s.padding.left + s.padding.right + s.border.left + s.border.right;
    }
    float pad_v(const NodeStyle& s) const {
        return s.padding.top + s.padding.bottom + s.border.top + s.border.bottom;
    }

    // Border-box size of `id`. `known` holds definite border-box sizes; `parent_inner` the
    // parent's content-box size for percentages.
    SizeF compute(NodeId id, KnownSize known, AvailableSize avail, bool perform) {
        // When a dimension is known it is returned as given. Otherwise the size comes from the
        // content: a measure callback for leaves, the flex algorithm for containers.
        auto& node = tree.nodes_[id];
        const NodeStyle style = node.style;
        const float ph = pad_h(style), pv = pad_v(style);

        // A leaf is measured only when a dimension is still unknown and it has a measure function
        // or an owner widget. Otherwise its content is 0×0 and its size is just padding plus
        // border.
        if (node.children.empty()) {
            SizeF content{0, 0};
            // The measurer sees content-box terms. Example: known width 100 and horizontal
            // padding+border 10 gives a known inner width of 90. If it returns height 40 with
            // vertical padding+border 6, the leaf is {100, 46}.
            if ((!known.width || !known.height) && (node.measure || node.owner)) {
                KnownSize inner_known;
                if (known.width) {
                    inner_known.width = std::max(0.0f, *known.width - ph);
                }
                if (known.height) {
                    inner_known.height = std::max(0.0f, *known.height - pv);
                }
                AvailableSize inner_avail = avail;
                if (inner_known.width) {
                    inner_avail.width = AvailableSpace::definite(*inner_known.width);
                } else if (avail.width.is_definite()) {
                    inner_avail.width =
                        AvailableSpace::definite(std::max(0.0f, avail.width.value - ph));
                }
                if (inner_known.height) {
                    inner_avail.height = AvailableSpace::definite(*inner_known.height);
                } else if (avail.height.is_definite()) {
                    inner_avail.height =
                        AvailableSpace::definite(std::max(0.0f, avail.height.value - pv));
                }
                // When a node has both, the measure function wins over the owner widget.
                if (node.measure) {
                    content = node.measure(inner_known, inner_avail);
                } else {
                    content = node.owner->measure(inner_known, inner_avail);
                }
                content.width = std::max(0.0f, sane(content.width));
                content.height = std::max(0.0f, sane(content.height));
            }
            // A known dimension overrides the measured one, even when the content would need more.
            return {known.width.value_or(content.width + ph),
                    known.height.value_or(content.height + pv)};
        }

        // Only FlexDirection::Row gives a row axis; any other direction value lays the children
        // out top to bottom.
        const Axis ax{style.direction == FlexDirection::Row};
        // Content box, where definite.
        std::optional<float> inner_w, inner_h;
        if (known.width) {
            inner_w = std::max(0.0f, *known.width - ph);
        }
        if (known.height) {
            inner_h = std::max(0.0f, *known.height - pv);
        }
        const std::optional<float> inner_main = ax.row ? inner_w : inner_h;
        const std::optional<float> inner_cross = ax.row ? inner_h : inner_w;
        // The gap along the main axis: the column gap separates items in a row, the row gap items
        // in a column.
        const float gap = ax.row ? style.gap_column : style.gap_row;

        // Per-item state. basis is the flex basis, hypo is the basis clamped to min/max, target is
        // the main size after flexing and cross the cross size. frozen marks items whose target is
        // settled during flexing. The margin fields hold totals and leading margins on each axis.
        struct Item {
            NodeId id;
            float basis = 0, hypo = 0, target = 0;
            std::optional<float> min_main, max_main, min_cross, max_cross;
            std::optional<float> def_cross;
            float margin_main = 0, margin_start = 0, margin_cross_start = 0, margin_cross = 0;
            bool frozen = false;
            float cross = 0;
        };
        std::vector<Item> items;
        std::vector<NodeId> absolutes;
        items.reserve(node.children.size());

        for (NodeId cid : tree.nodes_[id].children) {
            const NodeStyle& cs = tree.nodes_[cid].style;
            // Absolutely positioned children take no part in flexing or in this node's size; they
            // are placed after the flex items.
            if (cs.position == Position::Absolute) {
                absolutes.push_back(cid);
                continue;
            }
            Item it;
            it.id = cid;
            // Child percentages resolve against this node's content box. They stay unresolved
            // while this node's size along that axis is not known.
            const auto w = resolve(cs.size.width, inner_w);
            const auto h = resolve(cs.size.height, inner_h);
            const auto minw = resolve(cs.min_size.width, inner_w);
            const auto minh = resolve(cs.min_size.height, inner_h);
            const auto maxw = resolve(cs.max_size.width, inner_w);
            const auto maxh = resolve(cs.max_size.height, inner_h);
            it.min_main = ax.row ? minw : minh;
            it.max_main = ax.row ? maxw : maxh;
            it.min_cross = ax.row ? minh : minw;
            it.max_cross = ax.row ? maxh : maxw;
            const auto def_main = ax.row ? w : h;
            it.def_cross = ax.row ? h : w;
            if (ax.row) {
                it.margin_start = cs.margin.left;
                it.margin_main = cs.margin.left + cs.margin.right;
                it.margin_cross_start = cs.margin.top;
                it.margin_cross = cs.margin.top + cs.margin.bottom;
            } else {
                it.margin_start = cs.margin.top;
                it.margin_main = cs.margin.top + cs.margin.bottom;
                it.margin_cross_start = cs.margin.left;
                it.margin_cross = cs.margin.left + cs.margin.right;
            }
            Align align = cs.align_self == Align::Auto ? style.align_items : cs.align_self;
            // Cross size known before the main pass: definite style, or stretched.
            std::optional<float> cross_known = it.def_cross;
            // A stretched item's cross size is known up front when this node's cross size is:
            // inner cross 50 with cross margins 4 gives 46, then clamped by the item's min and
            // max.
            if (!cross_known && align == Align::Stretch && inner_cross) {
                cross_known = std::max(0.0f, *inner_cross - it.margin_cross);
            }
            if (cross_known) {
                cross_known = clamp_opt(*cross_known, it.min_cross, it.max_cross);
            }
            // Flex basis.
            std::optional<float> basis = resolve(cs.flex_basis, inner_main);
            // The basis is taken from flex_basis first, then from a definite main size. Failing
            // both, it comes from a measuring compute of the child with its cross size fixed when
            // known and the main space offered.
            if (!basis) {
                basis = def_main;
            }
            if (!basis) {
                KnownSize ck;
                if (ax.row) {
                    ck.height = cross_known;
                } else {
                    ck.width = cross_known;
                }
                AvailableSize ca;
                const AvailableSpace main_avail =
                    inner_main
                        ? AvailableSpace::definite(std::max(0.0f, *inner_main - it.margin_main))
                        : AvailableSpace::max_content();
                const AvailableSpace cross_avail =
                    inner_cross
                        ? AvailableSpace::definite(std::max(0.0f, *inner_cross - it.margin_cross))
                        : AvailableSpace::max_content();
                ca.width = ax.row ? main_avail : cross_avail;
                ca.height = ax.row ? cross_avail : main_avail;
                basis = ax.main(compute(cid, ck, ca, false));
            }
            // The basis is floored at zero. The hypothetical size is the basis clamped to the
            // item's min and max, also floored.
            it.basis = std::max(0.0f, *basis);
            it.hypo = clamp_opt(it.basis, it.min_main, it.max_main);
            it.hypo = std::max(0.0f, it.hypo);
            // Storing the known cross size in def_cross makes the later cross pass skip measuring
            // this item again.
            if (cross_known) {
                it.cross = *cross_known;
                it.def_cross = cross_known;
            }
            items.push_back(it);
        }

        // n items have n−1 gaps: three items with gap 8 add 16.
        const float gaps = items.size() > 1 ? gap * static_cast<float>(items.size() - 1) : 0.0f;
        float used = gaps;
        for (const auto& it : items) {
            used += it.hypo + it.margin_main;
        }
        // An auto main size is the sum of hypothetical sizes, main margins and gaps. The node's
        // own min/max apply to the border box, and only points count because percentages here have
        // no parent. Example: used 100, padding 20, max 90 clamps 120 to 90, leaving a content
        // size of 70.
        float container_main = inner_main ? *inner_main : used;
        if (!inner_main) {
            // An auto main size still respects min and max of the node itself.
            const auto& s = style;
            const auto mn = resolve(ax.row ? s.min_size.width : s.min_size.height, std::nullopt);
            const auto mx = resolve(ax.row ? s.max_size.width : s.max_size.height, std::nullopt);
            container_main =
                clamp_opt(container_main + (ax.row ? ph : pv), mn, mx) - (ax.row ? ph : pv);
            container_main = std::max(0.0f, container_main);
        }

        // Resolve flexible lengths (grow or shrink with freezing of clamped items).
        for (auto& it : items) {
            it.target = it.hypo;
            it.frozen = false;
        }
        // Positive free space grows the items. Zero or negative free space takes the shrink path,
        // which with zero free space moves nothing.
        const bool growing = container_main - used > 0;
        for (auto& it : items) {
            const NodeStyle& cs = tree.nodes_[it.id].style;
            const float factor = growing ? cs.flex_grow : cs.flex_shrink;
            // Items that cannot flex start frozen at their hypothetical size. Those are items with
            // a zero factor, and items whose min or max already moved them in the flex direction
            // (growing with max below the basis, shrinking with min above it).
            if (factor <= 0 || (growing && it.basis > it.hypo) ||
                (!growing && it.basis < it.hypo)) {
                it.frozen = true;
            }
        }
        // Each round either freezes an item or stops, so a bound of 16 rounds covers lines of up
        // to that many clamped items.
        for (int round = 0; round < 16; ++round) {
            // Free space counts frozen items at their target and unfrozen items at their basis, so
            // each round redistributes only what the still-flexible items share.
            float free = container_main - gaps;
            float factors = 0;
            for (auto& it : items) {
                if (it.frozen) {
                    free -= it.target + it.margin_main;
                } else {
                    free -= it.basis + it.margin_main;
                    const NodeStyle& cs = tree.nodes_[it.id].style;
                    // Shrink factors are weighted by basis, so larger items give up more. Bases
                    // 100 and 300 with shrink 1 and free −80 give a sum of 400: the first becomes
                    // 100−20=80, the second 300−60=240.
                    factors += growing ? cs.flex_grow : cs.flex_shrink * it.basis;
                }
            }
            if (factors <= 0) {
                break;
            }
            // CSS: a sum of grow factors below 1 distributes only that share of the space.
            if (growing && factors < 1) {
                // Example: free 100 and one item with grow 0.5 distribute only 50, so the item
                // ends at basis+50.
                free *= factors;
            }
            float violation = 0;
            for (auto& it : items) {
                if (it.frozen) {
                    continue;
                }
                const NodeStyle& cs = tree.nodes_[it.id].style;
                float t;
                if (growing) {
                    t = it.basis + free * cs.flex_grow / factors;
                } else {
                    t = it.basis + free * (cs.flex_shrink * it.basis / factors);
                }
                // Each target is clamped and floored. violation sums clamped minus unclamped, so
                // positive means min clamps dominated and negative means max clamps did.
                const float c = std::max(0.0f, clamp_opt(t, it.min_main, it.max_main));
                violation += c - t;
                it.target = c;
            }
            bool any_frozen = false;
            for (auto& it : items) {
                if (it.frozen) {
                    continue;
                }
                // The unclamped size is recomputed with the same formula as above to learn which
                // way each item was clamped; the 1e-4 tolerance absorbs float noise.
                const NodeStyle& cs = tree.nodes_[it.id].style;
                float unclamped;
                if (growing) {
                    unclamped = it.basis + free * cs.flex_grow / factors;
                } else {
                    unclamped = it.basis + free * (cs.flex_shrink * it.basis / factors);
                }
                const bool clamped_min = it.target > unclamped + 1e-4f;
                const bool clamped_max = it.target < unclamped - 1e-4f;
                // With no net violation every item freezes. Otherwise only the items clamped in
                // the dominant direction freeze, and the next round shares what remains among the
                // rest.
                if (violation == 0 || (violation > 0 && clamped_min) ||
                    (violation < 0 && clamped_max)) {
                    it.frozen = true;
                    any_frozen = true;
                }
            }
            // The loop ends once nothing is violated or no item froze; all items are then settled.
            if (violation == 0 || !any_frozen) {
                for (auto& it : items) {
                    it.frozen = true;
                }
                break;
            }
        }

        // Cross sizes.
        float max_cross = 0;
        // Items without a known cross size are measured with their main size fixed to the flexed
        // target. max_cross tracks the tallest item including its cross margins, which becomes the
        // line's cross size.
        for (auto& it : items) {
            if (!it.def_cross) {
                KnownSize ck;
                if (ax.row) {
                    ck.width = it.target;
                } else {
                    ck.height = it.target;
                }
                AvailableSize ca;
                const AvailableSpace cross_avail =
                    inner_cross
                        ? AvailableSpace::definite(std::max(0.0f, *inner_cross - it.margin_cross))
                        : AvailableSpace::max_content();
                ca.width = ax.row ? AvailableSpace::definite(it.target) : cross_avail;
                ca.height = ax.row ? cross_avail : AvailableSpace::definite(it.target);
                it.cross = ax.cross(compute(it.id, ck, ca, false));
                it.cross = std::max(0.0f, clamp_opt(it.cross, it.min_cross, it.max_cross));
            }
            max_cross = std::max(max_cross, it.cross + it.margin_cross);
        }
        float container_cross = inner_cross ? *inner_cross : max_cross;
        // An auto cross size is the line's cross size, clamped by the node's own point min/max on
        // the border box like the main size above.
        if (!inner_cross) {
            const auto& s = style;
            const auto mn = resolve(ax.row ? s.min_size.height : s.min_size.width, std::nullopt);
            const auto mx = resolve(ax.row ? s.max_size.height : s.max_size.width, std::nullopt);
            container_cross =
                clamp_opt(container_cross + (ax.row ? pv : ph), mn, mx) - (ax.row ? pv : ph);
            container_cross = std::max(0.0f, container_cross);
            // Auto-sized containers stretch their stretchable items to the line's cross size.
            for (auto& it : items) {
                const NodeStyle& cs = tree.nodes_[it.id].style;
                Align align = cs.align_self == Align::Auto ? style.align_items : cs.align_self;
                const bool cross_auto = ax.row ? cs.size.height.is_auto() : cs.size.width.is_auto();
                // Only items with an auto cross size stretch; a definite cross size in the style
                // is kept.
                if (align == Align::Stretch && cross_auto) {
                    it.cross = std::max(0.0f, clamp_opt(container_cross - it.margin_cross,
                                                        it.min_cross, it.max_cross));
                }
            }
        }

        // The border box is rebuilt in width/height order from the axis-relative sizes plus
        // padding and border.
        const SizeF result = {
            ax.row ? container_main + ph : container_cross + ph,
            ax.row ? container_cross + pv : container_main + pv,
        };
        const SizeF final_size{known.width.value_or(result.width),
                               known.height.value_or(result.height)};
        // Measuring calls end here, without placing or recursing into children.
        if (!perform) {
            return final_size;
        }

        // Placement.
        const float inner_main_final = std::max(0.0f, ax.main(final_size) - (ax.row ? ph : pv));
        const float inner_cross_final = std::max(0.0f, ax.cross(final_size) - (ax.row ? pv : ph));
        float total = gaps;
        for (const auto& it : items) {
            total += it.target + it.margin_main;
        }
        // free can be negative when items overflow. Center and FlexEnd then shift items before the
        // start edge, while SpaceBetween and SpaceAround add space only when it is positive.
        float free = inner_main_final - total;
        float pos = 0, between = gap;
        const size_t n = items.size();
        switch (style.justify_content) {
        case Justify::FlexStart:
            break;
        case Justify::Center:
            pos = free / 2;
            break;
        case Justify::FlexEnd:
            pos = free;
            break;
        case Justify::SpaceBetween:
            if (n > 1 && free > 0) {
                // Example: free 30 with four items and gap 0 puts 10 between each pair; the first
                // item stays at the start.
                between += free / static_cast<float>(n - 1);
            }
            break;
        case Justify::SpaceAround:
            if (n > 0 && free > 0) {
                // Example: free 30 with three items starts at 5 and puts 10 between items, giving
                // half-spaces at both ends.
                pos = free / static_cast<float>(n) / 2;
                between += free / static_cast<float>(n);
            }
            break;
        }
        const float start_main =
            ax.row ? style.padding.left + style.border.left : style.padding.top + style.border.top;
        const float start_cross =
            ax.row ? style.padding.top + style.border.top : style.padding.left + style.border.left;
        for (const auto& it : items) {
            const NodeStyle& cs = tree.nodes_[it.id].style;
            Align align = cs.align_self == Align::Auto ? style.align_items : cs.align_self;
            float cross = it.cross;
            float cross_pos = 0;
            // The cross space left beside the item once its size and cross margins are taken;
            // negative when the item overflows.
            const float slack = inner_cross_final - cross - it.margin_cross;
            switch (align) {
            case Align::Center:
                cross_pos = slack / 2;
                break;
            case Align::FlexEnd:
                cross_pos = slack;
                break;
            case Align::Stretch: {
                // Stretching is redone against the final inner cross size, so items also stretch
                // when this node's size came from its parent rather than from its content.
                const bool cross_auto = ax.row ? cs.size.height.is_auto() : cs.size.width.is_auto();
                if (cross_auto) {
                    cross = std::max(0.0f, clamp_opt(inner_cross_final - it.margin_cross,
                                                     it.min_cross, it.max_cross));
                }
                break;
            }
            default:
                break;
            }
            // Positions are relative to this node's border box, so they include the leading
            // padding and border.
            const float main_pos = start_main + pos + it.margin_start;
            const float c_pos = start_cross + cross_pos + it.margin_cross_start;
            const SizeF child_size = ax.make(it.target, cross);
            // A performing compute with the child's own size as definite lays out the child's
            // subtree; the location is then set on the child here.
            compute(it.id, KnownSize{child_size.width, child_size.height},
                    AvailableSize{AvailableSpace::definite(child_size.width),
                                  AvailableSpace::definite(child_size.height)},
                    true);
            auto& cl = tree.nodes_[it.id].unrounded;
            cl.location = ax.row ? Point{main_pos, c_pos} : Point{c_pos, main_pos};
            cl.size = {child_size.width, child_size.height};
            // Each item advances the cursor by its size, its main margins and the spacing chosen
            // by justify_content.
            pos += it.target + it.margin_main + between;
        }

        // Absolutely positioned children, against the padding box.
        const float pbw = final_size.width - style.border.left - style.border.right;
        // Absolute children are sized and positioned against the padding box: the border box less
        // borders. Their percentage sizes and insets resolve against it.
        const float pbh = final_size.height - style.border.top - style.border.bottom;
        for (NodeId cid : absolutes) {
            const NodeStyle& cs = tree.nodes_[cid].style;
            auto l = resolve(cs.inset_left, pbw), r = resolve(cs.inset_right, pbw);
            auto t = resolve(cs.inset_top, pbh), b = resolve(cs.inset_bottom, pbh);
            std::optional<float> w = resolve(cs.size.width, pbw);
            std::optional<float> h = resolve(cs.size.height, pbh);
            // With no width but both horizontal insets, the width is what the insets and margins
            // leave: pbw 200, left 10, right 30 and no margins gives 160.
            if (!w && l && r) {
                w = std::max(0.0f, pbw - *l - *r - cs.margin.left - cs.margin.right);
            }
            if (!h && t && b) {
                h = std::max(0.0f, pbh - *t - *b - cs.margin.top - cs.margin.bottom);
            }
            if (w) {
                w = clamp_opt(*w, resolve(cs.min_size.width, pbw), resolve(cs.max_size.width, pbw));
            }
            if (h) {
                h = clamp_opt(*h, resolve(cs.min_size.height, pbh),
                              resolve(cs.max_size.height, pbh));
            }
            // First a measuring pass with whatever is definite, then a performing pass at that
            // size to lay out the child's own children.
            SizeF s = compute(
                cid, KnownSize{w, h},
                AvailableSize{AvailableSpace::definite(pbw), AvailableSpace::definite(pbh)}, false);
            compute(cid, KnownSize{s.width, s.height},
                    AvailableSize{AvailableSpace::definite(s.width),
                                  AvailableSpace::definite(s.height)},
                    true);
            float x = style.border.left + cs.margin.left;
            float y = style.border.top + cs.margin.top;
            // The left inset wins over the right. Right alone aligns the right margin edge: pbw
            // 200, border 0, right 10, width 50 gives x 140. With neither inset, the child sits at
            // the padding box corner plus its margin.
            if (l) {
                x += *l;
            } else if (r) {
                x = style.border.left + pbw - *r - cs.margin.right - s.width;
            }
            if (t) {
                y += *t;
            } else if (b) {
                y = style.border.top + pbh - *b - cs.margin.bottom - s.height;
            }
            auto& cl = tree.nodes_[cid].unrounded;
            cl.location = {x, y};
            cl.size = {s.width, s.height};
        }
        return final_size;
    }
};

// ---- LayoutTree ---------------------------------------------------------------------------

NodeId LayoutTree::new_leaf(const NodeStyle& style) {
    // Node ids are indices into nodes_ in creation order; nothing here removes a node, so ids stay
    // valid.
    nodes_.push_back(Node{style, {}, {}, nullptr, {}, {}});
    return static_cast<NodeId>(nodes_.size() - 1);
}

// At layout a measure function takes precedence over an owner widget on the same leaf.
NodeId LayoutTree::new_leaf_with_measure(const NodeStyle& style, MeasureFn measure) {
    NodeId id = new_leaf(style);
    nodes_[id].measure = std::move(measure);
    return id;
}

NodeId LayoutTree::new_leaf_for_widget(const NodeStyle& style, Widget* owner) {
    NodeId id = new_leaf(style);
    nodes_[id].owner = owner;
    return id;
}

NodeId LayoutTree::new_with_children(const NodeStyle& style, const std::vector<NodeId>& children) {
    NodeId id = new_leaf(style);
    set_children(id, children);
    return id;
}

namespace {
// Fallbacks returned by reference for unknown ids, so the accessors below never index past nodes_.
const NodeStyle kDefaultStyle{};
const std::vector<NodeId> kNoChildren{};
const NodeLayout kZeroLayout{};
} // namespace

// Unknown ids are ignored silently, here and in the other mutators.
void LayoutTree::set_style(NodeId node, const NodeStyle& style) {
    if (contains(node)) {
        nodes_[node].style = style;
    }
}

const NodeStyle& LayoutTree::style(NodeId node) const {
    return contains(node) ? nodes_[node].style : kDefaultStyle;
}

// Unknown ids and the node itself are dropped, while order and duplicates are kept. Duplicates and
// longer cycles are refused later by compute_layout through is_tree.
void LayoutTree::set_children(NodeId node, const std::vector<NodeId>& children) {
    if (!contains(node)) {
        return;
    }
    std::vector<NodeId> valid;
    valid.reserve(children.size());
    for (NodeId c : children) {
        if (contains(c) && c != node) {
            valid.push_back(c);
        }
    }
    nodes_[node].children = std::move(valid);
}

// Appends without a duplicate check; a child listed twice makes compute_layout fail.
void LayoutTree::add_child(NodeId node, NodeId child) {
    if (contains(node) && contains(child) && node != child) {
        nodes_[node].children.push_back(child);
    }
}

const std::vector<NodeId>& LayoutTree::children(NodeId node) const {
    return contains(node) ? nodes_[node].children : kNoChildren;
}

Widget* LayoutTree::owner(NodeId node) const {
    return contains(node) ? nodes_[node].owner : nullptr;
}

const NodeLayout& LayoutTree::layout(NodeId node) const {
    return contains(node) ? nodes_[node].layout : kZeroLayout;
}

namespace {

// A node reachable twice (a cycle or a shared child) would recurse forever or be laid out
// twice: refuse such trees.
bool is_tree(const std::vector<std::vector<NodeId>>& kids, NodeId root, size_t count) {
    // Depth-first walk from the root that fails on the second visit of any node. Example: root 0
    // with children {1, 2}, where both list 3: node 3 is pushed twice and the check fails. Only
    // the part reachable from root is checked.
    std::vector<uint8_t> seen(count, 0);
    std::vector<NodeId> stack{root};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        if (seen[n]) {
            return false;
        }
        seen[n] = 1;
        for (NodeId c : kids[n]) {
            stack.push_back(c);
        }
    }
    return true;
}

} // namespace

std::expected<void, LayoutError> LayoutTree::compute_layout(NodeId root, AvailableSize available) {
    if (!contains(root)) {
        return std::unexpected(LayoutError{"layout root is not a node of this tree"});
    }
    {
        // The walk runs on a copy of every node's child list; it only reads.
        std::vector<std::vector<NodeId>> kids;
        kids.reserve(nodes_.size());
        for (const auto& n : nodes_) {
            kids.push_back(n.children);
        }
        if (!is_tree(kids, root, nodes_.size())) {
            return std::unexpected(LayoutError{"layout nodes do not form a tree"});
        }
    }
    // Definite space is sanitized and floored at zero; any other available space becomes nullopt,
    // which the root treats as max-content.
    auto avail_value = [](const AvailableSpace& a) -> std::optional<float> {
        if (a.is_definite()) {
            return std::max(0.0f, sane(a.value));
        }
        return std::nullopt;
    };
    const auto aw = avail_value(available.width);
    const auto ah = avail_value(available.height);
    const NodeStyle& s = nodes_[root].style;
    // The root's percentage sizes resolve against the space offered, and its min and max apply
    // only when a size resolved.
    std::optional<float> w = resolve(s.size.width, aw);
    std::optional<float> h = resolve(s.size.height, ah);
    if (w) {
        w = clamp_opt(*w, resolve(s.min_size.width, aw), resolve(s.max_size.width, aw));
    }
    if (h) {
        h = clamp_opt(*h, resolve(s.min_size.height, ah), resolve(s.max_size.height, ah));
    }
    FlexSolver solver{*this};
    AvailableSize avail{aw ? AvailableSpace::definite(*aw) : AvailableSpace::max_content(),
                        ah ? AvailableSpace::definite(*ah) : AvailableSpace::max_content()};
    // Same two-step pattern as for absolute children: measure the root, then lay it out with that
    // size as definite.
    SizeF size = solver.compute(root, KnownSize{w, h}, avail, false);
    solver.compute(
        root, KnownSize{size.width, size.height},
        AvailableSize{AvailableSpace::definite(size.width), AvailableSpace::definite(size.height)},
        true);
    // The root's only offset is its own leading margin.
    nodes_[root].unrounded.location = {s.margin.left, s.margin.top};
    nodes_[root].unrounded.size = {size.width, size.height};
    // Copy the unrounded results below root into the visible layout.
    std::vector<NodeId> stack{root};
    // Every node under root gets layout copied from unrounded, so the results are usable even when
    // rounding is off. Nodes unreachable from root keep their old layout.
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        nodes_[n].layout = nodes_[n].unrounded;
        for (NodeId c : nodes_[n].children) {
            stack.push_back(c);
        }
    }
    if (rounding_) {
        round_layout(root);
    }
    return {};
}

// Rounds absolute edges instead of sizes, so neighbours keep meeting without gaps or overlaps.
// Example: a node at 0.4 with width 10.3 spans 0 to 11; a sibling at 10.7 with width 10.3 spans 11
// to 21, width 10. Locations are stored relative to the parent's rounded origin.
void LayoutTree::round_layout(NodeId root) {
    if (!contains(root)) {
        return;
    }
    struct Frame {
        NodeId node;
        double parent_abs_x, parent_abs_y;     // unrounded absolute origin of the parent
        double parent_round_x, parent_round_y; // rounded absolute origin of the parent
    };
    std::vector<Frame> stack{{root, 0, 0, 0, 0}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        Node& n = nodes_[f.node];
        const double ax = f.parent_abs_x + n.unrounded.location.x;
        const double ay = f.parent_abs_y + n.unrounded.location.y;
        const double rx0 = std::round(ax), ry0 = std::round(ay);
        const double rx1 = std::round(ax + n.unrounded.size.width);
        const double ry1 = std::round(ay + n.unrounded.size.height);
        n.layout.location = {rx0 - f.parent_round_x, ry0 - f.parent_round_y};
        // Sizes are the distance between rounded edges, floored at zero.
        n.layout.size = {std::max(0.0, rx1 - rx0), std::max(0.0, ry1 - ry0)};
        for (NodeId c : n.children) {
            stack.push_back({c, ax, ay, rx0, ry0});
        }
    }
}

} // namespace morv_ui
