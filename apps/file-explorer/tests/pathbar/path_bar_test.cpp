// The path bar: the segments of a location, the breadcrumb layout with collapse, clicks with
// their 3-unit tolerance, the keyboard, and editing (commit resolves against the folder where
// editing began; Escape returns to the breadcrumbs).
#include "i18n/i18n.hpp"
#include "layout_test_support.hpp"
#include "pathbar/path_bar.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::commands::CommandQueue;
using file_explorer::folder::Roots;
using file_explorer::pathbar::BreadcrumbSegment;
using file_explorer::pathbar::layout_breadcrumbs;
using file_explorer::pathbar::location_segments;
using file_explorer::pathbar::LocationSegment;
using file_explorer::pathbar::MeasureText;
using file_explorer::pathbar::PathBar;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::Rect;

namespace {

// Every location under /h starts at a segment labelled with the files-place-home message.
const std::optional<std::filesystem::path> kHome = std::filesystem::path("/h");

// Segments without a label, such as the leading place icon, are written as "<icon>" so whole
// layouts can be compared as one list.
std::vector<std::string> labels(const std::vector<BreadcrumbSegment>& laid_out) {
    std::vector<std::string> out;
    for (const auto& s : laid_out) {
        out.push_back(s.label.value_or("<icon>"));
    }
    return out;
}

// Sets the location, places the bar in a 34-unit-tall strip of the given width, and draws it once,
// so that laid_out is filled before any test reads it.
struct Bar {
    CommandQueue queue;
    PathBar bar{queue};
    chrome_test::Frame frame;

    Bar(std::filesystem::path location, double width = 400, Roots roots = {}) {
        bar.set_location(std::move(location), kHome, std::move(roots));
        chrome_test::place(bar, Rect{0, 0, width, 34});
        frame.draw(bar);
    }
    // Throws when no laid-out segment has the label, so a missing segment fails the test rather
    // than yielding a bad reference.
    const BreadcrumbSegment& segment(std::string_view label) const {
        for (const auto& s : bar.laid_out()) {
            if (s.label == label) {
                return s;
            }
        }
        throw std::runtime_error("no segment");
    }
    // Returns whether the bar handled the key press.
    bool key(Key k) { return chrome_test::send(bar, Event::key_press(k)); }
};

} // namespace

// Segments start at the deepest of a workspace root, home, or "/": "/hx/a" only shares characters
// with "/h" and so starts at "/", a root inside home wins over home, and "." or a trailing slash
// adds no segment.
TEST(PathBar, SegmentsStartAtTheWorkspaceRootOrHomeOrTheFileSystemRoot) {
    const std::string home = i18n::message("files-place-home");
    struct Case {
        std::filesystem::path location;
        Roots roots;
        std::vector<LocationSegment> want;
    };
    const std::vector<Case> cases = {
        {"/h/a/b", {}, {{home, "/h"}, {"a", "/h/a"}, {"b", "/h/a/b"}}},
        {"/h", {}, {{home, "/h"}}},
        {"/hx/a", {}, {{"/", "/"}, {"hx", "/hx"}, {"a", "/hx/a"}}},
        {"/", {}, {{"/", "/"}}},
        {"/h/ws/x", {"/h/ws"}, {{"ws", "/h/ws"}, {"x", "/h/ws/x"}}},
        {"/h/a/./b/", {}, {{home, "/h"}, {"a", "/h/a"}, {"b", "/h/a/b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(location_segments(c.location, kHome, c.roots), c.want) << c.location;
    }
}

// The first laid-out item is an icon for the kind of start (cloud for a workspace root, drive for
// "/", house for home); the last segment is current and cannot be clicked.
TEST(PathBar, PlaceIconAndTheCurrentSegment) {
    Bar workspace("/w/team", 400, {"/w/team"});
    ASSERT_EQ(workspace.bar.laid_out().size(), 2u);
    EXPECT_EQ(workspace.bar.laid_out()[0].icon, morv_ui::icons::kCloudOnline);
    EXPECT_TRUE(workspace.bar.laid_out()[1].current);
    EXPECT_FALSE(workspace.bar.laid_out()[1].clickable());

    Bar outside("/srv/data");
    EXPECT_EQ(outside.bar.laid_out()[0].icon, morv_ui::icons::kRootDrive);
    EXPECT_EQ(labels(outside.bar.laid_out()),
              (std::vector<std::string>{"<icon>", "/", "srv", "data"}));
    EXPECT_TRUE(outside.segment("/").clickable());
    EXPECT_FALSE(outside.segment("data").clickable());

    Bar home("/h/a");
    EXPECT_EQ(home.bar.laid_out()[0].icon, morv_ui::icons::kHome);
}

// Each later segment takes 18.5 + 26 = 44.5, so all five end at 52 + 4 * 44.5 = 230; 234 still
// shows them all and 233 does not, and from then on middle segments give way to "…" while the
// first and the current one stay.
TEST(PathBar, CollapseKeepsTheFirstAndAsManyTrailingSegmentsAsFit) {
    // Every character is 6.5 wide at size 13; "›" + 12 = 18.5 per separator. The first
    // segment (4 characters) ends at 26 + 26 = 52.
    const std::vector<LocationSegment> segments = {{"Home", "/h"},
                                                   {"aaaa", "/h/a"},
                                                   {"bbbb", "/h/a/b"},
                                                   {"cccc", "/h/a/b/c"},
                                                   {"dddd", "/h/a/b/c/d"}};
    const MeasureText measure = [](std::string_view s) {
        return 6.5 * static_cast<double>(morv_base::utf8_length(s));
    };
    struct Case {
        double width;
        std::vector<LocationSegment> segments;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {300, segments, {"<icon>", "Home", "aaaa", "bbbb", "cccc", "dddd"}},
        {234, segments, {"<icon>", "Home", "aaaa", "bbbb", "cccc", "dddd"}},
        {233, segments, {"<icon>", "Home", "…", "bbbb", "cccc", "dddd"}},
        {200, segments, {"<icon>", "Home", "…", "cccc", "dddd"}},
        {120, segments, {"<icon>", "Home", "…", "dddd"}},
        {60, {segments[0], segments[1]}, {"<icon>", "Home", "aaaa"}},
    };
    for (const auto& c : cases) {
        const auto laid_out = layout_breadcrumbs(c.segments, {}, Rect{0, 0, c.width, 34}, measure);
        EXPECT_EQ(labels(laid_out), c.want) << c.width;
        EXPECT_TRUE(laid_out.back().current) << c.width;
    }
    // At 200: "…" starts at 52 + 18.5 = 70.5 and ends at 77; cccc starts at 95.5 and ends at
    // 121.5; dddd starts at 140 and ends at 166. The ellipsis has a separator but no target, so it
    // opens nothing.
    const auto collapsed = layout_breadcrumbs(segments, {}, Rect{0, 0, 200, 34}, measure);
    EXPECT_FALSE(collapsed[2].target);
    EXPECT_TRUE(collapsed[2].separator);
    EXPECT_DOUBLE_EQ(collapsed[2].x0, 52 + 18.5);
    EXPECT_DOUBLE_EQ(collapsed[3].x0, 77 + 18.5);
    EXPECT_DOUBLE_EQ(collapsed[4].x1, 166);
}

// A press 2 units left of "a" still opens it, while 4 units misses, queues nothing, and starts
// editing instead; editing asks for focus on "path_bar" and shows the location with home as "~".
TEST(PathBar, ClicksHitWithinThreeUnitsAndElsewhereStartEditing) {
    Bar bar("/h/a/b");
    const BreadcrumbSegment& a = bar.segment("a");
    EXPECT_TRUE(chrome_test::send(bar.bar, Event::pointer_press(a.x0 - 2, 17)));
    EXPECT_EQ(bar.queue.take_all(), (std::vector<AppCommand>{cmd::Navigate{"/h/a"}}));
    EXPECT_FALSE(bar.bar.is_editing());

    morv_ui::EventContext ctx;
    EXPECT_TRUE(chrome_test::send(bar.bar, Event::pointer_press(a.x0 - 4, 17), &ctx));
    EXPECT_TRUE(bar.queue.take_all().empty());
    EXPECT_TRUE(bar.bar.is_editing());
    EXPECT_EQ(ctx.focus_request, std::optional<std::string>("path_bar"));
    EXPECT_EQ(bar.bar.autocomplete().text(), "~/a/b");
}

// Cursor shape 3 over a segment and 1 elsewhere in the bar; none at y = 40, below the bar's
// 34-unit height; the hovered label is drawn in the accent color.
TEST(PathBar, HoverAndCursor) {
    Bar bar("/h/a/b");
    const BreadcrumbSegment& a = bar.segment("a");
    chrome_test::send(bar.bar, Event::pointer_move(a.x0 + 1, 17));
    ASSERT_TRUE(bar.bar.hovered());
    EXPECT_EQ(bar.bar.laid_out()[*bar.bar.hovered()].label, std::optional<std::string>("a"));
    EXPECT_EQ(bar.bar.cursor_shape({a.x0 + 1, 17}), std::optional<uint32_t>(3));
    EXPECT_EQ(bar.bar.cursor_shape({390, 17}), std::optional<uint32_t>(1));
    EXPECT_EQ(bar.bar.cursor_shape({390, 40}), std::nullopt);
    const auto& scene = bar.frame.draw(bar.bar);
    EXPECT_EQ(scene.find_text("a")->color, bar.frame.theme.colors.accent);
}

// Keys do nothing until the bar has focus; focus puts the keyboard on the last segment (index 2 of
// home, a, b), and Right at the end or Left at the start stays put.
TEST(PathBar, KeysMoveTheCurrentSegmentAndEnterOpensIt) {
    Bar bar("/h/a/b");
    EXPECT_FALSE(bar.key(Key::Left)); // not focused
    bar.bar.set_focus(true);
    EXPECT_EQ(bar.bar.keyboard_current(), std::optional<size_t>(2));
    struct Step {
        Key key;
        size_t want;
    };
    const std::vector<Step> steps = {{Key::Right, 2}, {Key::Left, 1}, {Key::Home, 0},
                                     {Key::Left, 0},  {Key::End, 2},  {Key::Left, 1}};
    for (const auto& s : steps) {
        EXPECT_TRUE(bar.key(s.key));
        EXPECT_EQ(bar.bar.keyboard_current(), std::optional<size_t>(s.want));
    }
    // Exactly one rounded outline is drawn: the focus ring on segment 1.
    const auto& scene = bar.frame.draw(bar.bar);
    ASSERT_EQ(scene.all<morv_ui::StrokeRoundedRect>().size(), 1u); // the ring on "a"
    // Enter on an earlier segment navigates to it; Enter on the current location starts editing
    // and queues nothing.
    EXPECT_TRUE(bar.key(Key::Enter));
    EXPECT_EQ(bar.queue.take_all(), (std::vector<AppCommand>{cmd::Navigate{"/h/a"}}));
    bar.key(Key::End);
    EXPECT_TRUE(bar.key(Key::Enter)); // the location itself: edit it
    EXPECT_TRUE(bar.bar.is_editing());
    EXPECT_TRUE(bar.queue.take_all().empty());
}

// Each case uses a fresh bar. The folder where editing began (/h/a) is the base for relative text
// even after a new location arrives; Escape queues nothing, and leaving either way shows the
// location that arrived.
TEST(PathBar, CommitResolvesAgainstWhereEditingBeganAndEscapeLeaves) {
    struct Case {
        std::string typed;
        Key key;
        std::vector<AppCommand> want;
    };
    const std::vector<Case> cases = {
        {"~/docs", Key::Enter, {cmd::OpenPath{"/h/docs"}}},
        {"rel", Key::Enter, {cmd::OpenPath{"/h/a/rel"}}},
        {"/srv", Key::Enter, {cmd::OpenPath{"/srv"}}},
        {"/srv", Key::Escape, {}},
    };
    for (const auto& c : cases) {
        Bar bar("/h/a");
        bar.bar.begin_edit();
        // A new location arriving while editing leaves the field and its base alone.
        bar.bar.set_location("/elsewhere", kHome, {});
        EXPECT_EQ(bar.bar.segments().back().folder, "/h/a");
        bar.bar.autocomplete().set_text(c.typed);
        EXPECT_TRUE(bar.key(c.key)) << c.typed;
        EXPECT_EQ(bar.queue.take_all(), c.want) << c.typed;
        EXPECT_FALSE(bar.bar.is_editing()) << c.typed;
        EXPECT_EQ(bar.bar.segments().back().folder, "/elsewhere");
    }
}

// The node's value is the current segment's name, and each segment is a child: a link that opens
// its folder, then the current one at position 2; the default action starts editing, which turns
// the role into a combo box.
TEST(PathBar, Accessibility) {
    Bar bar("/h/a");
    bar.bar.set_focus(true);
    const auto node = bar.bar.accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, i18n::message("files-a11y-breadcrumbs"));
    EXPECT_EQ(node->value, std::optional<std::string>("a"));
    EXPECT_TRUE(node->focused);
    ASSERT_EQ(node->children.size(), 2u);
    EXPECT_EQ(node->children[0].role, morv_ui::Role::Link);
    EXPECT_EQ(node->children[0].description,
              i18n::message_with_args("files-a11y-open-folder", {{"path", "/h"}}));
    EXPECT_TRUE(node->children[1].current);
    EXPECT_EQ(node->children[1].description,
              i18n::message_with_args("files-a11y-current-breadcrumb", {{"path", "/h/a"}}));
    EXPECT_EQ(node->children[1].position, std::optional<size_t>(2));
    bar.bar.perform_action(morv_ui::SemanticAction::of(morv_ui::SemanticActionKind::Default));
    EXPECT_TRUE(bar.bar.is_editing());
    EXPECT_EQ(bar.bar.accessibility()->role, morv_ui::Role::ComboBox);
}
