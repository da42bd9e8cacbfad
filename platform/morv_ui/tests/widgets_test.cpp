// The non-interactive widgets laid out and drawn together, the status bubble's timing, the
// selection model and the user folders.
#include <morv_ui/morv_ui.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace morv_ui;
using namespace std::chrono_literals;

namespace {

// A tall leaf that records where it was laid out and what clip it was drawn with.
class Tall : public Widget {
public:
    // A leaf whose width comes from its layout node and whose height is fixed. It keeps its last
    // bounds, clip and events so a test can check what its parent passed down.
    explicit Tall(float h) : height(h) {}
    // Asks for the full width of the parent, so the column or scrollable around it decides its
    // width.
    NodeId build_layout(LayoutTree& tree, const LayoutContext&) override {
        NodeStyle s;
        s.size.width = Dimension::percent(1.0f);
        return tree.new_leaf_for_widget(s, this);
    }
    // Takes the width the layout already fixed (0 when none is known) and always reports the
    // height given at construction.
    SizeF measure(KnownSize k, AvailableSize) override { return {k.width.value_or(0), height}; }
    // Stores the node's rectangle shifted by origin; with a zero origin at the root this is what
    // the tests read as window coordinates.
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        bounds = tree.layout(node).rect_at(origin);
    }
    // Records the clip in force while drawing and counts the draws, so a test can tell whether a
    // parent drew it and under which clip.
    void draw(DrawContext& ctx) override {
        clip = ctx.clip();
        ++draws;
    }
    // Keeps only the kind of each event routed here; the scrollable tests count these to see which
    // presses reached the child.
    void handle_event(const Event& e, EventContext& ctx) override { events.push_back(e.kind); }
    std::string_view widget_type_name() const override { return "Tall"; }
    Rect widget_bounds() const override { return bounds; }

    float height;
    Rect bounds;
    // Empty until the first draw.
    std::optional<Rect> clip;
    int draws = 0;
    std::vector<EventKind> events;
};

// Gathers what a DrawContext refers to; ctx() hands out references to these members, so the Frame
// must outlive every context it makes.
struct Frame {
    std::shared_ptr<TextRenderer> text = TextRenderer::fixed_advance();
    Theme theme = Theme::dark();
    Scene scene;
    DrawContext ctx() { return DrawContext{scene, *text, theme}; }
};

// Lays a widget out as the window does: root size fixed to the frame.
void lay_out(Widget& w, LayoutTree& tree, double width, double height) {
    // A default context with no text renderer, unlike the column test, which sets one so Text can
    // be measured.
    LayoutContext lc;
    NodeId root = w.build_layout(tree, lc);
    // The root's style is overwritten with the frame size so the layout is computed against
    // exactly width by height, as a window would do.
    NodeStyle s = tree.style(root);
    s.size = {Dimension::points(static_cast<float>(width)),
              Dimension::points(static_cast<float>(height))};
    tree.set_style(root, s);
    // ASSERT in a void helper ends only the helper; the calling test goes on but is already marked
    // failed.
    ASSERT_TRUE(tree.compute_layout(root, {AvailableSpace::definite(static_cast<float>(width)),
                                           AvailableSpace::definite(static_cast<float>(height))}));
    // With origin (0,0), every rectangle the widgets store is in window coordinates.
    w.apply_layout(tree, root, {0, 0});
}

} // namespace

TEST(Scrollable, ChildInWindowCoordinatesClippedToViewport) {
    // The offset lives in a shared cell outside the widget, so a later Scrollable can be handed
    // the same cell and resume at the same place.
    auto offset = std::make_shared<Point>(Point{0, 150});
    auto tall = std::make_unique<Tall>(1000);
    Tall* child = tall.get();
    Column col;
    // The 40-high spacer pushes the viewport down to start at y=40 in a 240-high frame, which
    // leaves the viewport 200 high.
    col.push(Spacer::fixed(10, 40));
    auto scroll = std::make_unique<Scrollable>();
    scroll->with_child(std::move(tall)).with_persisted_offset(offset);
    Scrollable* sc = scroll.get();
    col.push(std::move(scroll));
    LayoutTree tree;
    lay_out(col, tree, 300, 240);
    // Rect is left, top, right, bottom: 0..300 across and 40..240 down.
    EXPECT_EQ(sc->viewport(), (Rect{0, 40, 300, 240}));
    EXPECT_EQ(sc->content_size().height, 1000);
    // The child's rectangle is window coordinates: viewport top minus the offset.
    EXPECT_EQ(child->bounds, (Rect{0, 40 - 150, 300, 1000 + 40 - 150}));

    Frame f;
    auto ctx = f.ctx();
    col.draw_with_presence(ctx);
    EXPECT_EQ(child->draws, 1);
    // The child reaches far outside the viewport, yet it is drawn once and clipped to exactly the
    // viewport rectangle.
    EXPECT_EQ(child->clip, (Rect{0, 40, 300, 240}));

    // Scrolling over the viewport moves the shared offset and asks for a new layout; the
    // offset is clamped to the content.
    EventContext ec;
    // The pointer at (100,100) is inside the viewport, and a delta of 5000 is far past the end, so
    // the offset clamps to content height minus viewport height: 1000 - 200 = 800.
    sc->handle_event(Event::scroll(100, 100, 0, 5000), ec);
    EXPECT_TRUE(ec.handled);
    EXPECT_EQ(offset->y, 1000 - 200);
    // take_structure_dirty clears the flag as it reads it, so the second call sees false.
    EXPECT_TRUE(col.take_structure_dirty());
    EXPECT_FALSE(col.take_structure_dirty());
    // Scrolling outside the viewport, or with Control held (zoom), is not ours.
    EventContext outside;
    // y=10 lies on the spacer, above the viewport's top at 40.
    sc->handle_event(Event::scroll(100, 10, 0, -50), outside);
    EXPECT_FALSE(outside.handled);
    EventContext zoom;
    sc->handle_event(Event::scroll(100, 100, 0, -50, Modifiers{.control = true}), zoom);
    EXPECT_FALSE(zoom.handled);
    // Neither ignored scroll moved the offset away from 800.
    EXPECT_EQ(offset->y, 800);
    // A rebuilt scrollable sharing the cell starts at the same offset.
    Scrollable again;
    again.with_child(std::make_unique<Tall>(1000)).with_persisted_offset(offset);
    LayoutTree t2;
    // Laid out alone in a 200-high frame, the viewport starts at 0, so the child's top is 0 - 800.
    lay_out(again, t2, 300, 200);
    EXPECT_EQ(again.children()[0]->widget_bounds().top, -800);
}

TEST(Scrollable, RevealAndPointerRouting) {
    Scrollable sc;
    auto tall = std::make_unique<Tall>(100);
    Tall* child = tall.get();
    sc.with_child(std::move(tall));
    LayoutTree tree;
    // The 100-high child sits in a 50-high viewport, so y=80 falls below the viewport, on content
    // that is out of view.
    lay_out(sc, tree, 100, 50);
    EventContext ec;
    sc.handle_event(Event::pointer_press(50, 80), ec); // below the viewport
    EXPECT_TRUE(child->events.empty());
    // The press inside the viewport and the key press both reach the child, which makes two
    // events; the press at y=80 is not among them.
    sc.handle_event(Event::pointer_press(50, 20), ec);
    sc.handle_event(Event::key_press(Key::Down), ec);
    EXPECT_EQ(child->events.size(), 2u);
    // True only for a widget inside this scrollable's subtree; an unrelated widget gives false.
    EXPECT_TRUE(sc.reveal_descendant(child));
    Tall stranger(1);
    EXPECT_FALSE(sc.reveal_descendant(&stranger));
    EXPECT_EQ(sc.as_any(), &sc);
    EXPECT_EQ(sc.widget_type_name(), "Scrollable");
}

TEST(NavShell, CompactThresholdOverlayAndRelayout) {
    auto shell =
        NavShell::sidebar_over_content(std::make_unique<Tall>(10), std::make_unique<Tall>(10));
    // Widths below 640 count as compact.
    shell->set_compact_threshold(640);
    LayoutTree t1;
    lay_out(*shell, t1, 1000, 600);
    // The first layout happened before the width was known: it asks for another.
    EXPECT_TRUE(shell->take_structure_dirty());
    LayoutTree t2;
    lay_out(*shell, t2, 1000, 600);
    EXPECT_FALSE(shell->take_structure_dirty());
    EXPECT_FALSE(shell->is_compact());
    EXPECT_TRUE(shell->is_sidebar_shown());
    // The sidebar takes a 240-wide strip on the left and the content takes 240..1000.
    EXPECT_EQ(shell->sidebar_rect(), (Rect{0, 0, 240, 600}));
    EXPECT_EQ(shell->content_rect(), (Rect{240, 0, 1000, 600}));
    // There is no overlay while the sidebar sits beside the content.
    EXPECT_FALSE(shell->overlay_rect());

    // Narrower than the threshold: automatic mode hides the sidebar, content takes it all.
    LayoutTree t3;
    lay_out(*shell, t3, 500, 600);
    // Crossing the threshold asks for one more layout before is_compact reflects the new width.
    EXPECT_TRUE(shell->take_structure_dirty());
    LayoutTree t4;
    lay_out(*shell, t4, 500, 600);
    EXPECT_TRUE(shell->is_compact());
    EXPECT_FALSE(shell->is_sidebar_shown());
    EXPECT_EQ(shell->content_rect(), (Rect{0, 0, 500, 600}));

    // Shown over the content: the overlay rectangle lies over the full-width content.
    shell->set_overlay_open(true);
    // Opening the overlay also asks for a relayout, and the rectangles below are read after it.
    EXPECT_TRUE(shell->take_structure_dirty());
    LayoutTree t5;
    lay_out(*shell, t5, 500, 600);
    EXPECT_TRUE(shell->is_sidebar_shown());
    // The overlay is 280 wide, wider than the docked 240, while the content keeps all 500.
    EXPECT_EQ(shell->overlay_rect(), (Rect{0, 0, 280, 600}));
    EXPECT_EQ(shell->content_rect(), (Rect{0, 0, 500, 600}));
    Frame f;
    auto ctx = f.ctx();
    shell->draw(ctx);
    auto* sidebar = static_cast<Tall*>(shell->sidebar());
    EXPECT_EQ(sidebar->draws, 0); // drawn in the overlay pass instead
    shell->snap();
    shell->draw_overlay(ctx);
    EXPECT_EQ(sidebar->draws, 1);
    EXPECT_FALSE(shell->needs_animation_frame());
    // A press beside the overlay closes it.
    EventContext ec;
    // x=400 is outside the 0..280 overlay, so the press closes the overlay and is also marked
    // handled.
    shell->handle_event(Event::pointer_press(400, 100), ec);
    EXPECT_TRUE(ec.handled);
    EXPECT_FALSE(shell->is_sidebar_shown());

    // A default-built shell has no sidebar and no children at all.
    NavShell empty;
    EXPECT_FALSE(empty.is_sidebar_shown());
    EXPECT_TRUE(empty.children().empty());
}

TEST(Widgets, SpacerTextAndColumn) {
    Spacer sp;
    // A fresh spacer starts out needing layout but not a redraw.
    EXPECT_TRUE(sp.is_layout_dirty());
    EXPECT_FALSE(sp.needs_redraw());
    // Each character advances half the font size; the pill check in the status bubble test relies
    // on the same rule.
    auto measure = TextRenderer::fixed_advance(0.5);
    Column col;
    auto text = std::make_unique<Text>("Hello");
    Text* tw = text.get();
    col.push(std::move(text)).push(std::make_unique<Spacer>());
    LayoutTree tree;
    LayoutContext lc;
    // Text is measured through this renderer, so the context must carry it before build_layout.
    lc.text = measure.get();
    NodeId root = col.build_layout(tree, lc);
    NodeStyle s = tree.style(root);
    s.size = {Dimension::points(200), Dimension::points(100)};
    tree.set_style(root, s);
    ASSERT_TRUE(
        tree.compute_layout(root, {AvailableSpace::definite(200), AvailableSpace::definite(100)}));
    // Applied at origin (10,20), which offsets every child's rectangle as the checks below read
    // them.
    col.apply_layout(tree, root, {10, 20});
    EXPECT_EQ(tw->widget_bounds().top, 20);
    // One line of text: 1.2 × 14 = 16.8, rounded up to 17.
    EXPECT_EQ(tw->widget_bounds().height(), std::ceil(1.2 * 14));
    // The default spacer takes the height that is left and ends at the column's bottom: 20 + 100 =
    // 120.
    EXPECT_EQ(col.children()[1]->widget_bounds().bottom, 120);
    Frame f;
    auto ctx = f.ctx();
    col.draw_with_presence(ctx);
    ASSERT_NE(f.scene.find_text("Hello"), nullptr);
    // The text is drawn at the column's left edge, x=10.
    EXPECT_EQ(f.scene.find_text("Hello")->origin.x, 10);
    EXPECT_EQ(col.widget_type_name(), "Column");
    EXPECT_EQ(tw->accessibility()->label, "Hello");
}

TEST(StatusBubble, ShowsFadesAndStaysWhileHovered) {
    // Every instant below is given relative to t0, which is 100s after a default MonoInstant.
    const morv_base::MonoInstant t0 = morv_base::MonoInstant{} + 100s;
    StatusBubble b;
    EXPECT_FALSE(b.is_visible(t0));
    EXPECT_EQ(b.alpha(t0), 0.0f);
    // poke starts one showing at t0: fade in, hold at full opacity, then fade out.
    b.poke(t0);
    EXPECT_TRUE(b.is_visible(t0));
    EXPECT_LT(b.alpha(t0 + 10ms), 1.0f); // fading in
    EXPECT_TRUE(b.needs_frame(t0 + 10ms));
    // Full opacity is reached within the first second and holds through 1899ms.
    EXPECT_EQ(b.alpha(t0 + 1s), 1.0f);
    EXPECT_EQ(b.alpha(t0 + 1899ms), 1.0f);
    // Waiting at full opacity needs no frames until the fade-out begins.
    EXPECT_FALSE(b.needs_frame(t0 + 1s));
    EXPECT_EQ(b.fade_out_at(), t0 + 1900ms);
    // 140ms into the fade-out, the alpha lies strictly between 0 and 1.
    const float fading = b.alpha(t0 + 1900ms + 140ms);
    EXPECT_GT(fading, 0.0f);
    EXPECT_LT(fading, 1.0f);
    EXPECT_TRUE(b.needs_frame(t0 + 2s));
    // By 3s the bubble has fully faded, is hidden and wants no more frames.
    EXPECT_EQ(b.alpha(t0 + 3s), 0.0f);
    EXPECT_FALSE(b.is_visible(t0 + 3s));
    EXPECT_FALSE(b.needs_frame(t0 + 3s));
    // Hovered: stays at full opacity long after the duration; leaving restarts the timer.
    b.poke(t0 + 10s);
    b.set_hover(true, t0 + 10s);
    // While hovered, the fade-out is held off, so fade_out_at has no value and no frames are
    // needed.
    EXPECT_EQ(b.alpha(t0 + 60s), 1.0f);
    EXPECT_FALSE(b.needs_frame(t0 + 60s));
    EXPECT_EQ(b.fade_out_at(), std::nullopt);
    // Leaving at 60s restarts the timer from then: still full at 61s and gone by 63s, just as 1s
    // and 3s after the first poke.
    b.set_hover(false, t0 + 60s);
    EXPECT_EQ(b.alpha(t0 + 61s), 1.0f);
    EXPECT_EQ(b.alpha(t0 + 63s), 0.0f);

    auto text = TextRenderer::fixed_advance(0.5);
    // With the half-size advance, 4 characters at size 12 are 4 × 6 = 24 wide, and the pill adds
    // 24 more.
    const Size p = StatusBubble::pill_size(*text, "abcd", 12);
    EXPECT_EQ(p.width, 4 * 6 + 24);
    Scene s;
    StatusBubble::draw_pill(s, *text, Theme::dark(), Rect::from_xywh(0, 0, p.width, p.height),
                            "abcd", 12);
    EXPECT_NE(s.find_text("abcd"), nullptr);
}

TEST(Selection, ClickToggleExtendAndMoves) {
    SelectionModel m;
    // A plain click selects only 3, and 3 becomes the anchor for later shift-clicks.
    m.apply_click(3, false, false);
    EXPECT_EQ(m.selected(), (std::vector<size_t>{3}));
    m.apply_click(5, true, false); // Control: add
    EXPECT_EQ(m.selected(), (std::vector<size_t>{3, 5}));
    m.apply_click(3, true, false); // Control again: remove
    EXPECT_EQ(m.selected(), (std::vector<size_t>{5}));
    m.apply_click(8, false, true); // Shift: range from the anchor (3, the last click) replaces
    EXPECT_EQ(m.selected(), (std::vector<size_t>{3, 4, 5, 6, 7, 8}));
    // The cursor follows the clicked item even though the anchor stays put.
    EXPECT_EQ(m.cursor(), 8u);
    m.apply_click(2, false, true); // the anchor stays at 3
    // Shift replaces the selection with the range from 3 down to 2, so a range works in either
    // direction.
    EXPECT_EQ(m.selected(), (std::vector<size_t>{2, 3}));
    m.apply_click(6, true, false);
    m.apply_click(8, true, true); // both: range from the anchor (6) added
    EXPECT_EQ(m.selected(), (std::vector<size_t>{2, 3, 6, 7, 8}));
    // move_to without extend collapses the selection to 7.
    m.move_to(7, false);
    EXPECT_EQ(m.selected(), (std::vector<size_t>{7}));
    // Extending from 7 selects 7 through 9.
    m.move_to(9, true);
    EXPECT_EQ(m.selected(), (std::vector<size_t>{7, 8, 9}));
    // select_all takes the item count and selects 0 through count - 1.
    m.select_all(4);
    EXPECT_EQ(m.selected(), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(m.cursor(), 0u); // 9 was out of range
    // toggle flips one item; here it removes 2 from the full selection.
    m.toggle(2);
    EXPECT_FALSE(m.is_selected(2));
    m.clear();
    EXPECT_TRUE(m.empty());
    // After clear there is no cursor either.
    EXPECT_FALSE(m.cursor());
    // An anchor at SIZE_MAX followed by a shift-click at 0 would span every size_t value; the
    // selection stays at most 1 << 22 = 4,194,304 items.
    m.apply_click(SIZE_MAX, false, false);
    m.apply_click(0, false, true); // an absurd range is cut, not allocated
    EXPECT_LE(m.count(), 1u << 22);
}

TEST(UserDirs, ParsesClassifiesAndListsPlaces) {
    // mkdtemp fills in the X's in place and creates the folder, so the template must be a writable
    // array.
    char tmpl[] = "/tmp/userdirsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path home = tmpl;
    // Only Docs and Music exist on disk; the other entries name missing folders, the home folder
    // itself, or malformed values.
    std::filesystem::create_directories(home / "Docs");
    std::filesystem::create_directories(home / "Music");
    const std::string text = "# comment\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                             "XDG_MUSIC_DIR=\"$HOME/Music/\"\n"
                             "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n"
                             "XDG_PUBLICSHARE_DIR=\"$HOME/\"\n"
                             "XDG_PICTURES_DIR=\"relative\"\n"
                             "XDG_VIDEOS_DIR=\"$HOMEX/v\"\n"
                             "XDG_TEMPLATES_DIR=\"/abs/templates\"\n";
    // The home folder is passed in, and the expected classes show that $HOME is expanded against
    // it.
    UserDirs d = UserDirs::parse(home, text);
    EXPECT_EQ(d.classify(home), FolderClass::Home);
    EXPECT_EQ(d.classify(home / "Docs"), FolderClass::Documents);
    // A trailing slash on the queried path still matches the same class.
    EXPECT_EQ(d.classify(home / "Docs/"), FolderClass::Documents);
    EXPECT_EQ(d.classify(home / "Music"), FolderClass::Music);
    // Downloads is classified even though its folder does not exist.
    EXPECT_EQ(d.classify(home / "Gone"), FolderClass::Downloads);
    // Matching is by whole path, not by prefix: Docsx is not Docs.
    EXPECT_FALSE(d.classify(home / "Docsx"));
    // A relative value is ignored, while an absolute one is taken as it stands.
    EXPECT_FALSE(d.classify(home / "relative"));
    EXPECT_EQ(d.templates_dir(), std::filesystem::path("/abs/templates"));
    // Only entries that exist on disk and are not the home folder itself become places.
    auto places = d.content_places();
    ASSERT_EQ(places.size(), 2u); // Downloads does not exist, Public is the home folder
    EXPECT_EQ(places[0].label, "Documents");
    EXPECT_EQ(places[1].label, "Music");

    // from_system reads $XDG_CONFIG_HOME/user-dirs.dirs.
    std::filesystem::create_directories(home / "cfg");
    std::ofstream(home / "cfg" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
    // HOME and XDG_CONFIG_HOME are both set just above, so this reads only the one-line file
    // written here; that is why Docs is no longer classified.
    UserDirs sys = UserDirs::from_system();
    EXPECT_EQ(sys.home(), home);
    EXPECT_EQ(sys.classify(home / "Music"), FolderClass::Music);
    EXPECT_FALSE(sys.classify(home / "Docs"));
    sysdirs::set_user_home_override(home / "Docs");
    EXPECT_EQ(sysdirs::user_home_override(), home / "Docs");
    // Cleared again so the override does not carry over into later tests.
    sysdirs::set_user_home_override(std::nullopt);
    std::filesystem::remove_all(home);
}

TEST(Diag, WritesOneLine) {
    std::vector<std::string> lines;
    // The lambda captures nothing and reaches the vector only through the user pointer passed with
    // it.
    diag::set_sink([](std::string_view l,
                      void* u) { static_cast<std::vector<std::string>*>(u)->emplace_back(l); },
                   &lines);
    // The embedded newline becomes a space, so the text arrives as a single line.
    diag::write_line("start\nup");
    // The sink is removed before the checks so that no later write reaches the local vector.
    diag::set_sink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "start up");
}
