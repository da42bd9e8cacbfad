// The provided operations of the Widget interface, on small test widgets.
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/widget.hpp>

#include <cmath>

#include <gtest/gtest.h>

using namespace morv_ui;

namespace {

// A leaf that takes every provided behaviour and records perform_action calls.
class Leaf : public Widget {
public:
    // Every hook either returns a field the test sets or counts its calls, so tests can see which
    // provided operations reach a child and how often.
    explicit Leaf(Rect b = {}) : bounds(b) {}
    // A bare leaf node with default style; this widget has no layout of its own.
    NodeId build_layout(LayoutTree& tree, const LayoutContext&) override {
        return tree.new_leaf({});
    }
    void apply_layout(const LayoutTree&, NodeId, Point) override {}
    void draw(DrawContext&) override { ++draws; }
    void handle_event(const Event&, EventContext&) override {}
    std::string_view widget_type_name() const override { return "Leaf"; }
    Rect widget_bounds() const override { return bounds; }
    // Records each action it is given and always reports it as performed.
    bool perform_action(const SemanticAction& a) override {
        actions.push_back(a);
        return true;
    }
    std::optional<Deadline> next_wake_deadline() const override { return deadline; }
    std::vector<ElementAnchor> element_anchors() const override { return anchors; }
    std::vector<std::string> handled_action_ids() const override { return ids; }
    std::optional<std::string> hint_text() const override { return hint; }
    // Counts the ask and then uses the provided search, which finds nothing in a leaf without
    // children.
    bool reveal_descendant(const Widget* t) override {
        ++reveal_asks;
        return Widget::reveal_descendant(t);
    }
    // A preset answer is returned as it is; without one the provided default runs, so tests can
    // make one child recognise an operation and leave the others at the default.
    InvokeAnswer invoke_resource_operation(bool descend, const ResourceInvocation& inv) override {
        ++invokes;
        if (answer) {
            return *answer;
        }
        return Widget::invoke_resource_operation(descend, inv);
    }

    Rect bounds;
    int draws = 0;
    int reveal_asks = 0;
    int invokes = 0;
    std::vector<SemanticAction> actions;
    std::optional<Deadline> deadline;
    std::vector<ElementAnchor> anchors;
    std::vector<std::string> ids;
    std::optional<std::string> hint;
    std::optional<InvokeAnswer> answer;
};

// A container built on Leaf: children() and children_mut() expose the kids in insertion order. Its
// next_wake_deadline calls the provided version instead of Leaf's field, so it reports what the
// provided version computes from its children.
class Box : public Leaf {
public:
    std::vector<std::unique_ptr<Widget>> kids;
    std::optional<Deadline> next_wake_deadline() const override {
        return Widget::next_wake_deadline();
    }
    std::vector<const Widget*> children() const override {
        std::vector<const Widget*> out;
        for (const auto& k : kids) {
            out.push_back(k.get());
        }
        return out;
    }
    std::vector<Widget*> children_mut() override {
        std::vector<Widget*> out;
        for (auto& k : kids) {
            out.push_back(k.get());
        }
        return out;
    }
    // The reference is taken before the pointer is moved into kids; moving the unique_ptr does not
    // move the widget, so the reference stays valid for as long as the box holds it.
    Leaf& add(std::unique_ptr<Leaf> l) {
        Leaf& ref = *l;
        kids.push_back(std::move(l));
        return ref;
    }
};

} // namespace

// With no overrides a leaf counts as needing redraw and layout on every ask; running twice shows
// that asking does not clear anything. Its damage is exactly its own bounds, added once.
TEST(WidgetProvided, LeafNeedsRedrawAndLayoutOnEveryAsk) {
    Leaf leaf({1, 2, 3, 4});
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(leaf.needs_redraw());
        EXPECT_TRUE(leaf.is_layout_dirty());
        EXPECT_TRUE(leaf.layout_needs_measure());
        std::vector<Rect> damage;
        leaf.collect_damage(damage);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0], (Rect{1, 2, 3, 4}));
    }
    // Each remaining provided hook answers no or empty, except is_enabled, which defaults to true.
    EXPECT_FALSE(leaf.take_control_invocation());
    EXPECT_FALSE(leaf.poll_resource_operation({}));
    EXPECT_FALSE(leaf.open_overlay_rect());
    EXPECT_FALSE(leaf.needs_commit());
    EXPECT_FALSE(leaf.needs_animation_frame());
    EXPECT_TRUE(leaf.is_enabled());
    EXPECT_FALSE(leaf.as_any());
}

// A container reports redraw or layout only when a child does: a single quiet child keeps both
// false, and adding a default leaf turns both true.
TEST(WidgetProvided, ContainerAsksChildrenForRedrawAndLayout) {
    class Quiet : public Leaf {
    public:
        bool needs_redraw() const override { return false; }
        bool is_layout_dirty() const override { return false; }
    };
    Box box;
    box.kids.push_back(std::make_unique<Quiet>());
    EXPECT_FALSE(box.needs_redraw());
    EXPECT_FALSE(box.is_layout_dirty());
    EXPECT_FALSE(box.layout_needs_measure()); // the child's own: its is_layout_dirty is false
    box.add(std::make_unique<Leaf>());
    EXPECT_TRUE(box.needs_redraw());
    EXPECT_TRUE(box.is_layout_dirty());
}

// An id is accepted only as the prefix, a middle part that may be empty, a colon, then one number
// or two numbers joined by one slash. An empty, signed, non-digit or over-long number, a doubled
// or trailing slash, an extra colon, a missing colon or another prefix all fail. Twenty nines
// exceed the 64-bit range.
TEST(WidgetProvided, SemanticActionIdParsing) {
    struct Case {
        std::string id;
        bool calls;
    };
    const Case cases[] = {
        {"morv.key-action:a:1/2", true},    {"morv.key-action:a:7", true},
        {"morv.key-action::3", true},       {"morv.key-action:a:", false},
        {"morv.key-action:a:1//2", false},  {"morv.key-action:a:x", false},
        {"morv.key-action:abc", false},     {"other:a:1/2", false},
        {"morv.key-action:a:1/", false},    {"morv.key-action:a:-1", false},
        {"morv.key-action:a:1/2:3", false}, {"morv.key-action:a:99999999999999999999", false},
    };
    for (const auto& c : cases) {
        Leaf leaf;
        // On success the action reaches perform_action unchanged and exactly once.
        const SemanticAction action{5, 6, 7};
        EXPECT_EQ(leaf.perform_semantic_action(c.id, action), c.calls) << c.id;
        if (c.calls) {
            ASSERT_EQ(leaf.actions.size(), 1u) << c.id;
            EXPECT_EQ(leaf.actions[0], action);
        } else {
            EXPECT_TRUE(leaf.actions.empty()) << c.id;
        }
    }
}

// The provided search walks the children in order: a child that is the target matches by pointer
// without being asked, earlier children are asked whether they reveal it, and later children are
// never reached. A widget outside the tree is not found.
TEST(WidgetProvided, RevealStopsAtTheTarget) {
    Box box;
    Leaf& first = box.add(std::make_unique<Leaf>());
    Leaf& second = box.add(std::make_unique<Leaf>());
    Leaf& third = box.add(std::make_unique<Leaf>());
    EXPECT_TRUE(box.reveal_descendant(&second));
    EXPECT_EQ(first.reveal_asks, 1);  // asked whether it reveals the target: no
    EXPECT_EQ(second.reveal_asks, 0); // it is the target: matched without asking
    EXPECT_EQ(third.reveal_asks, 0);  // never asked
    Leaf stranger;
    EXPECT_FALSE(box.reveal_descendant(&stranger));
}

// The provided aggregate picks the smallest deadline among the children and skips those with none:
// {3, 0} beats {5, 0}, and {3, 10} beats {3, 11}, so the second field breaks ties in the first.
// With no children there is no deadline.
TEST(WidgetProvided, EarliestDeadlineKeepsFirstOnTies) {
    Box box;
    box.add(std::make_unique<Leaf>());
    box.add(std::make_unique<Leaf>()).deadline = Deadline{5, 0};
    box.add(std::make_unique<Leaf>()).deadline = Deadline{3, 0};
    EXPECT_EQ(box.next_wake_deadline(), (Deadline{3, 0}));

    Box tie;
    tie.add(std::make_unique<Leaf>()).deadline = Deadline{3, 10};
    tie.add(std::make_unique<Leaf>()).deadline = Deadline{3, 10};
    tie.add(std::make_unique<Leaf>()).deadline = Deadline{3, 11};
    tie.add(std::make_unique<Leaf>()).deadline = Deadline{4, 0};
    EXPECT_EQ(tie.next_wake_deadline(), (Deadline{3, 10}));
    Box empty;
    EXPECT_FALSE(empty.next_wake_deadline());
}

// Rects here are left, top, right, bottom. Bounds that only touch the clip's right or bottom edge
// count as hidden, and a sliver of 0.5 counts as visible. Without a clip everything is drawn, even
// empty bounds.
TEST(WidgetProvided, ClipTestWithTouchingEdgesAndNaN) {
    struct Case {
        std::optional<Rect> clip;
        Rect bounds;
        bool drawn;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {std::nullopt, {0, 0, 0, 0}, true},
        {Rect{0, 0, 100, 100}, {100, 0, 200, 50}, false}, // touches along the right edge
        {Rect{0, 0, 100, 100}, {0, 100, 50, 200}, false}, // touches along the bottom edge
        {Rect{0, 0, 100, 100}, {99.5, 0, 200, 50}, true}, // overlaps by a sliver
        {Rect{0, 0, 100, 100}, {300, 300, 400, 400}, false},
        {Rect{0, 0, 100, 100}, {10, 10, 20, 20}, true},
        {Rect{nan, nan, nan, nan}, {10, 10, 20, 20}, true}, // NaN clip: the bounds' values
        {Rect{0, 0, 100, 100}, {nan, 10, 20, 20}, true},    // NaN left: the clip's left
        {Rect{0, 0, 100, 100}, {nan, nan, nan, nan}, true}, // all NaN: the clip itself
    };
    for (const auto& c : cases) {
        Leaf leaf(c.bounds);
        EXPECT_EQ(clip_leaves_visible(c.clip, c.bounds), c.drawn);
    }
}

// Without descending, the box answers not recognised and asks no child. When descending it asks
// children in order and stops at the first that recognises the operation. The v2 and start forms
// turn the same answers into kinds: recognised without result, handled with a refusal, or not
// handled or supported.
TEST(WidgetProvided, ResourceDispatchOrder) {
    ResourceInvocation inv;
    inv.action_id = "x";
    {
        Box box;
        Leaf& a = box.add(std::make_unique<Leaf>());
        EXPECT_EQ(box.invoke_resource_operation(false, inv), (InvokeAnswer{std::nullopt, false}));
        EXPECT_EQ(a.invokes, 0);
    }
    {
        Box box;
        Leaf& a = box.add(std::make_unique<Leaf>());
        Leaf& b = box.add(std::make_unique<Leaf>());
        Leaf& c = box.add(std::make_unique<Leaf>());
        b.answer = InvokeAnswer{std::nullopt, true};
        c.answer = InvokeAnswer{InvokeResult::done(), true};
        EXPECT_EQ(box.invoke_resource_operation(true, inv), (InvokeAnswer{std::nullopt, true}));
        // The first child, left at the default, is asked and passes.
        EXPECT_EQ(a.invokes, 1);
        EXPECT_EQ(c.invokes, 0); // the matched child stopped the search
        EXPECT_EQ(box.invoke_resource_operation_v2(true, inv).kind,
                  InvokeOutcome::Kind::RecognisedWithoutResult);
    }
    {
        Box box;
        box.add(std::make_unique<Leaf>());
        box.add(std::make_unique<Leaf>()).answer = InvokeAnswer{InvokeResult::refuse("no"), true};
        auto v2 = box.invoke_resource_operation_v2(true, inv);
        EXPECT_EQ(v2.kind, InvokeOutcome::Kind::Handled);
        EXPECT_EQ(v2.result->refusal, "no");
        auto start = box.start_resource_operation({}, inv);
        EXPECT_EQ(start.kind, StartOutcome::Kind::FinishedAtOnce);
        EXPECT_EQ(start.result->refusal, "no");
    }
    {
        Box box;
        box.add(std::make_unique<Leaf>());
        EXPECT_EQ(box.invoke_resource_operation_v2(true, inv).kind,
                  InvokeOutcome::Kind::NotHandled);
        EXPECT_EQ(box.start_resource_operation({}, inv).kind, StartOutcome::Kind::NotSupported);
        EXPECT_EQ(box.start_resource_operation_with_document({}, inv, nullptr).kind,
                  StartOutcome::Kind::NotSupported);
    }
}

// find_anchor_by_id checks the box's own anchors first and then the children's, in order. The
// first exact match wins, so "row" gives x's first entry, and "ro" matches nothing. Handler ids
// are gathered the same way with duplicates dropped: a, b, then c.
TEST(WidgetProvided, AnchorsHandlersAndHints) {
    Box box;
    box.anchors = {{"own", {0, 0, 1, 1}}};
    box.ids = {"a", "b"};
    Leaf& x = box.add(std::make_unique<Leaf>());
    x.anchors = {{"row", {1, 1, 2, 2}}, {"row", {9, 9, 9, 9}}};
    x.ids = {"b", "c"};
    Leaf& y = box.add(std::make_unique<Leaf>());
    y.anchors = {{"row", {5, 5, 6, 6}}, {"other", {3, 3, 4, 4}}};
    EXPECT_EQ(find_anchor_by_id(box, "own"), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(find_anchor_by_id(box, "row"), (Rect{1, 1, 2, 2}));
    EXPECT_EQ(find_anchor_by_id(box, "other"), (Rect{3, 3, 4, 4}));
    EXPECT_FALSE(find_anchor_by_id(box, "ro"));
    EXPECT_EQ(box.resource_operation_handlers(), (std::vector<std::string>{"a", "b", "c"}));

    Leaf hinted({10, 10, 20, 20});
    hinted.hint = "Back";
    // hint_at includes the left and top edges and excludes the right one, and an empty hint counts
    // as no hint.
    EXPECT_TRUE(hinted.hint_at({10, 10}));
    EXPECT_EQ(hinted.hint_at({15, 15})->second, "Back");
    EXPECT_FALSE(hinted.hint_at({20, 15})); // right edge exclusive
    hinted.hint = "";
    EXPECT_FALSE(hinted.hint_at({15, 15}));
}

// The leaf's bounds end at x = 10: a clip starting at 10 only touches them, so draw is skipped; a
// clip starting at 9 overlaps by one unit and draw runs once.
TEST(WidgetProvided, DrawWithPresenceSkipsClippedLeaf) {
    Leaf leaf({0, 0, 10, 10});
    Scene* scene = nullptr;
    (void)scene;
    // A text renderer that measures everything as zero, enough for a draw that never lays out
    // text.
    struct NoText : TextRenderer {
        double measure(std::string_view, float, FontWeight) const override { return 0; }
        double line_height(float) const override { return 0; }
    } text;
    Theme theme = Theme::dark();
    Scene s;
    DrawContext ctx{s, text, theme};
    ctx.presence.clip = Rect{10, 0, 20, 10};
    leaf.draw_with_presence(ctx);
    EXPECT_EQ(leaf.draws, 0);
    ctx.presence.clip = Rect{9, 0, 20, 10};
    leaf.draw_with_presence(ctx);
    EXPECT_EQ(leaf.draws, 1);
}

// The key is derived from the id: with_id sets it to access_key of the id, and a later with_id
// replaces id, id_copy and key together, whether the new id is a borrowed text or an owned
// std::string. A later with_label likewise replaces the label.
TEST(AccessKeys, KnownValues) {
    EXPECT_EQ(access_key("abc"), 0xfc182483ee0806dcULL);
    EXPECT_EQ(access_key(""), 0xaf64724c8602eb6eULL);
    AccessNode n = AccessNode(Role::Button).with_id("abc").with_label("L");
    EXPECT_EQ(n.key, 0xfc182483ee0806dcULL);
    EXPECT_EQ(n.id, "abc");
    EXPECT_EQ(n.id_copy, "abc");
    // A second id and label replace the first ones, the key with them; an owned text works
    // as a borrowed one does.
    n = std::move(n).with_id(std::string("")).with_label("M");
    EXPECT_EQ(n.key, 0xaf64724c8602eb6eULL);
    EXPECT_EQ(n.id, "");
    EXPECT_EQ(n.id_copy, "");
    EXPECT_EQ(n.label, std::optional<std::string>("M"));
}
