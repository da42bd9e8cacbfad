// Keyboard focus across the widget tree: the stops in tree order, Tab and Shift+Tab through the
// window loop, focus kept inside an open overlay, and focus given back to widgets that a layout
// made anew.
#include <morv_ui/event_loop.hpp>
#include <morv_ui/focus.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morv_ui;

namespace {

// What one leaf of the test tree is: its key (none: keyless), whether it says it is
// focusable and enabled, and its width (0: laid out without an area).
struct LeafSpec {
    std::optional<std::string> key;
    bool focusable = true;
    bool enabled = true;
    float width = 40;
    // Takes every Tab while it has focus, as a text field that completes with it would.
    bool takes_tab = false;
};

class Leaf final : public Widget {
public:
    explicit Leaf(LeafSpec spec) : spec_(std::move(spec)) {}
    NodeId build_layout(LayoutTree& tree, const LayoutContext&) override {
        NodeStyle s;
        s.size = {Dimension::points(spec_.width), Dimension::points(30)};
        s.flex_shrink = 0;
        return tree.new_leaf(s);
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        bounds_ = tree.layout(node).rect_at(origin);
    }
    void draw(DrawContext&) override {}
    void handle_event(const Event& e, EventContext& ctx) override {
        if (focused_ && spec_.takes_tab && e.is_key_press(Key::Tab)) {
            ctx.handled = true;
        }
    }
    std::string_view widget_type_name() const override { return "Leaf"; }
    std::optional<std::string> widget_key() const override { return spec_.key; }
    Rect widget_bounds() const override { return bounds_; }
    bool is_focusable() const override { return spec_.focusable; }
    bool is_enabled() const override { return spec_.enabled; }
    void set_focus(bool f) override { focused_ = f; }
    bool has_focus() const override { return focused_; }

private:
    LeafSpec spec_;
    Rect bounds_;
    bool focused_ = false;
};

// A row of leaves, itself neither keyed nor focusable, or a focusable one that holds focus
// only through its children (as a toolbar does).
class Row final : public Widget {
public:
    Row(std::vector<LeafSpec> specs, bool says_focusable)
        : specs_(std::move(specs)), says_focusable_(says_focusable) {}
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override {
        // The leaves are made anew at every layout, as the window's parts are.
        leaves_.clear();
        std::vector<NodeId> kids;
        for (const auto& spec : specs_) {
            leaves_.push_back(std::make_unique<Leaf>(spec));
            kids.push_back(leaves_.back()->build_layout(tree, ctx));
        }
        NodeStyle s;
        s.direction = FlexDirection::Row;
        s.size = {Dimension::percent(1), Dimension::points(30)};
        return tree.new_with_children(s, kids);
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        bounds_ = tree.layout(node).rect_at(origin);
        const auto& kids = tree.children(node);
        for (size_t i = 0; i < leaves_.size() && i < kids.size(); ++i) {
            leaves_[i]->apply_layout(tree, kids[i], bounds_.origin());
        }
    }
    void draw(DrawContext&) override {}
    void handle_event(const Event& e, EventContext& ctx) override {
        for (auto& leaf : leaves_) {
            leaf->handle_event(e, ctx);
        }
    }
    std::vector<const Widget*> children() const override {
        std::vector<const Widget*> out;
        for (const auto& leaf : leaves_) {
            out.push_back(leaf.get());
        }
        return out;
    }
    std::vector<Widget*> children_mut() override {
        std::vector<Widget*> out;
        for (auto& leaf : leaves_) {
            out.push_back(leaf.get());
        }
        return out;
    }
    std::string_view widget_type_name() const override { return "Row"; }
    Rect widget_bounds() const override { return bounds_; }
    bool is_focusable() const override { return says_focusable_; }

    std::vector<LeafSpec> specs_;

private:
    bool says_focusable_;
    std::vector<std::unique_ptr<Leaf>> leaves_;
    Rect bounds_;
};

// The window's root: rows one under the other, and an overlay flag standing for an open menu.
class Root final : public Widget {
public:
    std::vector<std::unique_ptr<Row>> rows;
    bool overlay_open = false;
    bool structure_dirty = false;
    // The focus request the next event makes.
    std::optional<std::string> request;

    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override {
        std::vector<NodeId> kids;
        for (auto& row : rows) {
            kids.push_back(row->build_layout(tree, ctx));
        }
        NodeStyle s;
        s.direction = FlexDirection::Column;
        s.size = {Dimension::percent(1), Dimension::percent(1)};
        return tree.new_with_children(s, kids);
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        bounds_ = tree.layout(node).rect_at(origin);
        const auto& kids = tree.children(node);
        for (size_t i = 0; i < rows.size() && i < kids.size(); ++i) {
            rows[i]->apply_layout(tree, kids[i], bounds_.origin());
        }
    }
    void draw(DrawContext&) override {}
    void handle_event(const Event& e, EventContext& ctx) override {
        for (auto& row : rows) {
            row->handle_event(e, ctx);
        }
        if (request) {
            ctx.focus_request = request;
        }
    }
    std::vector<const Widget*> children() const override {
        std::vector<const Widget*> out;
        for (const auto& row : rows) {
            out.push_back(row.get());
        }
        return out;
    }
    std::vector<Widget*> children_mut() override {
        std::vector<Widget*> out;
        for (auto& row : rows) {
            out.push_back(row.get());
        }
        return out;
    }
    std::string_view widget_type_name() const override { return "Root"; }
    Rect widget_bounds() const override { return bounds_; }
    bool has_open_overlay() const override { return overlay_open; }
    bool take_structure_dirty() override { return std::exchange(structure_dirty, false); }

private:
    Rect bounds_;
};

LeafSpec stop(std::string key) {
    return LeafSpec{std::move(key)};
}

struct Window {
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    std::shared_ptr<TextRenderer> text = TextRenderer::fixed_advance(0.5);
    Theme theme = Theme::dark();
    Root root;
    EventLoop loop{root, clock, *text, theme};

    // A toolbar row (focusable as a whole, like the window's) over a row of places and list.
    Window() {
        root.rows.push_back(std::make_unique<Row>(
            std::vector<LeafSpec>{stop("back"), stop("path"), stop("options")}, true));
        root.rows.push_back(
            std::make_unique<Row>(std::vector<LeafSpec>{stop("places"), stop("list")}, false));
        loop.set_viewport({800, 600}, 1.0);
        turn();
    }
    void turn() {
        loop.idle_turn();
        if (loop.needs_frame()) {
            Scene scene;
            loop.draw_frame(scene);
        }
    }
    // Lays out again, making every leaf anew.
    void rebuild() {
        root.structure_dirty = true;
        turn();
    }
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        for (Widget* w : focus_chain(root)) {
            out.push_back(*w->widget_key());
        }
        return out;
    }
    // The keys of every widget that has focus; one at most, or the ring shows twice.
    std::vector<std::string> focused() {
        std::vector<std::string> out;
        for (Widget* row : root.children_mut()) {
            for (Widget* leaf : row->children_mut()) {
                if (leaf->has_focus()) {
                    out.push_back(leaf->widget_key().value_or("?"));
                }
            }
        }
        return out;
    }
    using Keys = std::vector<std::string>;
};

const Modifiers kShift{.shift = true};

} // namespace

TEST(Focus, TheStopsAreTheFocusableEnabledKeyedLaidOutWidgetsInTreeOrder) {
    Window w;
    w.root.rows[0]->specs_ = {stop("back"),
                              LeafSpec{"forward", true, false},  // disabled
                              LeafSpec{std::nullopt},            // no key
                              LeafSpec{"label", false},          // not focusable
                              LeafSpec{"folded", true, true, 0}, // no area
                              stop("path")};
    w.rebuild();
    EXPECT_EQ(w.keys(), (Window::Keys{"back", "path", "places", "list"}));
}

TEST(Focus, TabAndShiftTabGoRoundTheStopsOneFocusedAtATime) {
    Window w;
    const Window::Keys forward = {"back", "path", "options", "places", "list", "back"};
    for (const auto& key : forward) {
        const EventContext ctx = w.loop.dispatch(Event::key_press(Key::Tab));
        EXPECT_TRUE(ctx.handled);
        EXPECT_EQ(w.focused(), Window::Keys{key});
    }
    // Shift+Tab from the first stop wraps to the last, then goes back one at a time.
    for (const auto& key : {"list", "places", "options"}) {
        w.loop.dispatch(Event::key_press(Key::Tab, kShift));
        EXPECT_EQ(w.focused(), Window::Keys{key});
    }
    // With nothing focused yet, Shift+Tab starts at the last stop.
    Window fresh;
    fresh.loop.dispatch(Event::key_press(Key::Tab, kShift));
    EXPECT_EQ(fresh.focused(), Window::Keys{"list"});
}

TEST(Focus, TabStepsOnlyWhenNoWidgetTookItAndNoOverlayIsOpen) {
    Window w;
    w.root.rows[0]->specs_[1].takes_tab = true; // "path" completes with Tab
    w.rebuild();
    w.loop.dispatch(Event::key_press(Key::Tab));
    w.loop.dispatch(Event::key_press(Key::Tab));
    ASSERT_EQ(w.focused(), Window::Keys{"path"});
    w.loop.dispatch(Event::key_press(Key::Tab));
    EXPECT_EQ(w.focused(), Window::Keys{"path"});
    // Shift+Tab is the field's too; with a focus request the widget's choice stands.
    w.loop.dispatch(Event::key_press(Key::Tab, kShift));
    EXPECT_EQ(w.focused(), Window::Keys{"path"});

    Window menu;
    menu.loop.dispatch(Event::key_press(Key::Tab));
    menu.root.overlay_open = true;
    const EventContext ctx = menu.loop.dispatch(Event::key_press(Key::Tab));
    EXPECT_TRUE(ctx.handled); // it goes nowhere beneath the menu
    EXPECT_EQ(menu.focused(), Window::Keys{"back"});
    menu.root.overlay_open = false;
    menu.loop.dispatch(Event::key_press(Key::Tab));
    EXPECT_EQ(menu.focused(), Window::Keys{"path"});

    // Control+Tab, Super+Tab and Alt+Tab are no focus steps; Tab released is none either.
    Window mods;
    for (const Modifiers m :
         {Modifiers{.control = true}, Modifiers{.super = true}, Modifiers{.alt = true}}) {
        EXPECT_FALSE(mods.loop.dispatch(Event::key_press(Key::Tab, m)).handled);
    }
    mods.loop.dispatch(Event::key_release(Key::Tab));
    EXPECT_TRUE(mods.focused().empty());
}

TEST(Focus, AWidgetMadeAnewByALayoutGetsTheFocusBack) {
    Window w;
    for (int i = 0; i < 3; ++i) {
        w.loop.dispatch(Event::key_press(Key::Tab));
    }
    ASSERT_EQ(w.focused(), Window::Keys{"options"});
    w.rebuild();
    EXPECT_EQ(w.focused(), Window::Keys{"options"});
    EXPECT_EQ(w.loop.focus_key(), std::optional<std::string>("options"));

    // The focused stop becomes disabled: nothing has focus, and Tab goes on from its place.
    w.root.rows[0]->specs_[2].enabled = false;
    w.rebuild();
    EXPECT_TRUE(w.focused().empty());
    w.loop.dispatch(Event::key_press(Key::Tab));
    EXPECT_EQ(w.focused(), Window::Keys{"places"});

    // A part that is away for a layout (a list still being read) gets the focus back when it
    // returns, since nothing else took it meanwhile.
    w.loop.dispatch(Event::key_press(Key::Tab));
    ASSERT_EQ(w.focused(), Window::Keys{"list"});
    w.root.rows[1]->specs_[1].width = 0;
    w.rebuild();
    EXPECT_TRUE(w.focused().empty());
    w.root.rows[1]->specs_[1].width = 40;
    w.rebuild();
    EXPECT_EQ(w.focused(), Window::Keys{"list"});
}

TEST(Focus, AFocusRequestMovesTheFocusAndTabGoesOnFromThere) {
    Window w;
    w.loop.dispatch(Event::key_press(Key::Tab));
    ASSERT_EQ(w.focused(), Window::Keys{"back"});
    // A press on the places asks for focus, as the window's parts do.
    w.root.request = "places";
    w.loop.dispatch(Event::pointer_press(10, 40));
    w.root.request.reset();
    EXPECT_EQ(w.focused(), Window::Keys{"places"});
    w.rebuild();
    EXPECT_EQ(w.focused(), Window::Keys{"places"});
    w.loop.dispatch(Event::key_press(Key::Tab));
    EXPECT_EQ(w.focused(), Window::Keys{"list"});
    EXPECT_EQ(focused_widget(w.root)->widget_key(), std::optional<std::string>("list"));

    // A field drawn over the list (a name being edited) asks for the keyboard under a key of
    // its own: the list keeps focus, also after the next layout.
    w.root.request = "rename_input";
    w.loop.dispatch(Event::pointer_press(400, 40));
    w.root.request.reset();
    EXPECT_EQ(w.focused(), Window::Keys{"list"});
    w.rebuild();
    EXPECT_EQ(w.focused(), Window::Keys{"list"});
}
