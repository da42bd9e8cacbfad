// The text field: editing by whole characters, selection, clipboard, pointer placement.
#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/text_input.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

using namespace morv_ui;

namespace {

// Builds modifier sets with designated initializers, so every field not named keeps its default;
// ctrl, shift and ctrl_shift differ only in which of the two flags are set.
Modifiers ctrl() {
    return {.control = true};
}
Modifiers shift() {
    return {.shift = true};
}
Modifiers ctrl_shift() {
    return {.control = true, .shift = true};
}

// Both the pressed text and the unmodified text carry the same one letter, with control held
// unless other modifiers are passed; the select-all row passes an uppercase letter with control
// and shift and still expects the whole text selected.
Event ctrl_letter(char c, Modifiers m = ctrl()) {
    Event e = Event::text_press(std::string(1, c), m);
    e.unmodified = std::string(1, c);
    return e;
}

// One table row: the starting text, the starting anchor and cursor as byte offsets, the events
// replayed in order, then the expected text and expected anchor and cursor. The anchor is the
// fixed end of a selection and the cursor the moving one, so shift+left from 3 gives anchor 3,
// cursor 2.
struct EditCase {
    const char* name;
    std::string start;
    size_t anchor;
    size_t cursor;
    std::vector<Event> events;
    std::string text;
    size_t want_anchor;
    size_t want_cursor;
};

// The text is set before the selection so the offsets refer to the new text, and focus is set last
// because an unfocused field ignores keys. The id is given so the field has one to report.
std::unique_ptr<TextInput> focused_input(const std::string& text, size_t anchor, size_t cursor) {
    auto in = TextInput::local();
    in->with_id("field");
    in->set_text(text);
    in->set_selection(anchor, cursor);
    in->set_focus(true);
    return in;
}

} // namespace

// Offsets are byte counts, not characters: typing a two-byte then a three-byte character leaves
// the cursor at 2 + 3 = 5. For "type replaces selection", anchor 1 and cursor 4 select "ell" in
// "hello", so typing X gives "hXo" with the cursor after X at 2.
TEST(TextInput, EditingTable) {
    // "é" is two bytes, "日" three, "😀" four.
    const std::vector<EditCase> cases = {
        {"type at end", "ab", 2, 2, {Event::text_press("c")}, "abc", 3, 3},
        {"type in middle", "ac", 1, 1, {Event::text_press("b")}, "abc", 2, 2},
        {"type replaces selection", "hello", 1, 4, {Event::text_press("X")}, "hXo", 2, 2},
        {"space key inserts a blank", "ab", 1, 1, {Event::key_press(Key::Space)}, "a b", 2, 2},
        {"backspace removes one character",
         "abc",
         3,
         3,
         {Event::key_press(Key::Backspace)},
         "ab",
         2,
         2},
        {"backspace at start does nothing",
         "abc",
         0,
         0,
         {Event::key_press(Key::Backspace)},
         "abc",
         0,
         0},
        {"backspace removes a multibyte character whole",
         "a\xC3\xA9",
         3,
         3,
         {Event::key_press(Key::Backspace)},
         "a",
         1,
         1},
        {"delete removes a four-byte character whole",
         "\xF0\x9F\x98\x80z",
         0,
         0,
         {Event::key_press(Key::Delete)},
         "z",
         0,
         0},
        {"delete at end does nothing", "ab", 2, 2, {Event::key_press(Key::Delete)}, "ab", 2, 2},
        {"delete removes the selection", "abcd", 3, 1, {Event::key_press(Key::Delete)}, "ad", 1, 1},
        {"left steps over a three-byte character",
         "\xE6\x97\xA5x",
         3,
         3,
         {Event::key_press(Key::Left)},
         "\xE6\x97\xA5x",
         0,
         0},
        {"right steps over a two-byte character",
         "\xC3\xA9x",
         0,
         0,
         {Event::key_press(Key::Right)},
         "\xC3\xA9x",
         2,
         2},
        {"left collapses a selection to its start",
         "abcd",
         1,
         3,
         {Event::key_press(Key::Left)},
         "abcd",
         1,
         1},
        {"right collapses a selection to its end",
         "abcd",
         3,
         1,
         {Event::key_press(Key::Right)},
         "abcd",
         3,
         3},
        {"shift+left extends", "abc", 3, 3, {Event::key_press(Key::Left, shift())}, "abc", 3, 2},
        {"shift+home selects to the start",
         "abc",
         2,
         2,
         {Event::key_press(Key::Home, shift())},
         "abc",
         2,
         0},
        {"end moves to the end", "abc", 0, 0, {Event::key_press(Key::End)}, "abc", 3, 3},
        {"home moves to the start", "abc", 2, 2, {Event::key_press(Key::Home)}, "abc", 0, 0},
        {"ctrl+left jumps to the word start",
         "one two",
         7,
         7,
         {Event::key_press(Key::Left, ctrl())},
         "one two",
         4,
         4},
        {"ctrl+left skips blanks first",
         "one two ",
         8,
         8,
         {Event::key_press(Key::Left, ctrl())},
         "one two ",
         4,
         4},
        {"ctrl+right jumps to the word end",
         "one two",
         0,
         0,
         {Event::key_press(Key::Right, ctrl())},
         "one two",
         3,
         3},
        {"ctrl+shift+right selects a word",
         "one two",
         3,
         3,
         {Event::key_press(Key::Right, ctrl_shift())},
         "one two",
         3,
         7},
        {"ctrl+backspace removes the word before",
         "one two",
         7,
         7,
         {Event::key_press(Key::Backspace, ctrl())},
         "one ",
         4,
         4},
        {"ctrl+delete removes the word after",
         "one two",
         0,
         0,
         {Event::key_press(Key::Delete, ctrl())},
         " two",
         0,
         0},
        {"select all then type",
         "old name",
         0,
         0,
         {ctrl_letter('a'), Event::text_press("new")},
         "new",
         3,
         3},
        {"select all with shift held too",
         "abc",
         1,
         1,
         {ctrl_letter('A', ctrl_shift())},
         "abc",
         0,
         3},
        {"multibyte typing",
         "",
         0,
         0,
         {Event::text_press("\xC3\xBC"), Event::text_press("\xE6\x97\xA5")},
         "\xC3\xBC\xE6\x97\xA5",
         5,
         5},
        {"line breaks in typed text become blanks",
         "",
         0,
         0,
         {Event::text_press("a\nb")},
         "a b",
         3,
         3},
        {"invalid UTF-8 is replaced",
         "",
         0,
         0,
         {Event::text_press("a\xFF")},
         "a\xEF\xBF\xBD",
         4,
         4},
        {"other control shortcuts do not type", "ab", 2, 2, {ctrl_letter('n')}, "ab", 2, 2},
    };
    // Each row builds a fresh field, so no text, selection or focus leaks from one row into the
    // next; the trace names the failing row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in_box = focused_input(c.start, c.anchor, c.cursor);
        TextInput& in = *in_box;
        for (const auto& e : c.events) {
            // A new context per event, so a handled flag set by an earlier event cannot make a
            // later one look handled.
            EventContext ctx;
            in.handle_event(e, ctx);
        }
        // Anchor and cursor are checked separately, so a selection made in the wrong direction
        // fails even when it covers the right bytes.
        EXPECT_EQ(in.text(), c.text);
        EXPECT_EQ(in.anchor(), c.want_anchor);
        EXPECT_EQ(in.cursor(), c.want_cursor);
    }
}

// An unfocused field neither edits nor marks the event handled; once focused, typing edits, marks
// it handled and flags it as coming from a text field.
TEST(TextInput, KeysActOnlyWithFocusAndReportTheTextField) {
    TextInput in;
    in.set_text("ab");
    EventContext ctx;
    in.handle_event(Event::text_press("c"), ctx);
    EXPECT_EQ(in.text(), "ab");
    EXPECT_FALSE(ctx.handled);

    in.set_focus(true);
    EventContext typed;
    in.handle_event(Event::text_press("c"), typed);
    EXPECT_EQ(in.text(), "abc");
    EXPECT_TRUE(typed.handled);
    EXPECT_TRUE(typed.from_text_field);

    // Enter, Escape and shortcuts the field does not know stay with the owner.
    for (const Event& e : {Event::key_press(Key::Enter), Event::key_press(Key::Escape),
                           Event::key_press(Key::Down), ctrl_letter('l')}) {
        // A fresh context per key, so each unhandled result is that key's own.
        EventContext other;
        in.handle_event(e, other);
        EXPECT_FALSE(other.handled);
    }
}

// take_dirty hands out the edited text once and then returns nothing until the next edit; set_text
// alone never makes the field dirty, and cursor moves do not either.
TEST(TextInput, TakeDirtyReportsEditsOnceAndNotSetText) {
    TextInput in;
    in.set_text("name");
    EXPECT_EQ(in.take_dirty(), std::nullopt);
    in.set_focus(true);
    EventContext ctx;
    in.handle_event(Event::text_press("s"), ctx);
    // The first read after typing returns the whole new text, not just the inserted letter.
    EXPECT_EQ(in.take_dirty(), std::optional<std::string>("names"));
    EXPECT_EQ(in.take_dirty(), std::nullopt);
    // Moving the cursor is no edit.
    in.handle_event(Event::key_press(Key::Left), ctx);
    EXPECT_EQ(in.take_dirty(), std::nullopt);
}

// Copy leaves the text alone, cut removes the selection, paste inserts at the cursor; each result
// is read back through text_selection::clipboard_text.
TEST(TextInput, ClipboardCopyCutPaste) {
    auto in_box = focused_input("hello world", 0, 5);
    TextInput& in = *in_box;
    EventContext ctx;
    in.handle_event(ctrl_letter('c'), ctx);
    EXPECT_EQ(text_selection::clipboard_text(), std::optional<std::string>("hello"));
    EXPECT_EQ(in.text(), "hello world");

    // Selects bytes 5 to 11, the blank and "world", up to the end of the 11-byte text.
    in.set_selection(5, 11);
    in.handle_event(ctrl_letter('x'), ctx);
    EXPECT_EQ(in.text(), "hello");
    EXPECT_EQ(text_selection::clipboard_text(), std::optional<std::string>(" world"));

    in.set_selection(0, 0);
    in.handle_event(ctrl_letter('v'), ctx);
    EXPECT_EQ(in.text(), " worldhello");
    // The pasted " world" is 6 bytes long, so the cursor ends right after it, at 6.
    EXPECT_EQ(in.cursor(), 6u);
}

// Drawing first gives the field its text measurer; without that a press could not map an x
// position to a character boundary. The press carries the field's id out as a focus request and
// takes focus directly.
TEST(TextInput, PressPlacesTheCursorAndAsksForFocus) {
    auto text = TextRenderer::fixed_advance(0.5); // 7 px per character at size 14
    const Theme theme = Theme::dark();
    TextInput in;
    in.with_id("files.rename_input");
    in.set_text("abcdef");
    in.move_to(Rect::from_xywh(100, 10, 200, 32));
    Scene scene;
    DrawContext dc{scene, *text, theme};
    in.draw(dc); // learns the text measurer

    EventContext ctx;
    // Text starts at 100 + 8; x = 108 + 3 * 7 + 2 lies nearest to the boundary after "abc".
    in.handle_event(Event::pointer_press(131, 20), ctx);
    // The press lies inside the bounds, which span y 10 to 42, so the field claims it.
    EXPECT_TRUE(ctx.handled);
    EXPECT_EQ(ctx.focus_request, std::optional<std::string>("files.rename_input"));
    EXPECT_TRUE(in.has_focus());
    EXPECT_EQ(in.cursor(), 3u);
    // The field asks to keep receiving pointer events while the button is held, so a drag reaching
    // outside still extends the selection.
    EXPECT_TRUE(in.wants_pointer_capture());

    // Dragging extends the selection; releasing ends the drag.
    in.handle_event(Event::pointer_move(108 + 5 * 7, 20), ctx);
    in.handle_event(Event::pointer_release(108 + 5 * 7, 20), ctx);
    EXPECT_EQ(in.selection(), (std::pair<size_t, size_t>{3, 5}));
    EXPECT_FALSE(in.wants_pointer_capture());

    // A press outside changes nothing.
    EventContext outside;
    // x = 10 lies left of the field, which starts at 100, so the press is left unhandled and the
    // selection survives.
    in.handle_event(Event::pointer_press(10, 20), outside);
    EXPECT_FALSE(outside.handled);
    EXPECT_EQ(in.selection(), (std::pair<size_t, size_t>{3, 5}));
}

// For a file-name field a double press selects the name up to its last dot, not just the word
// under the pointer: x = 20 falls inside "report", yet "report.final" is selected and ".txt" is
// left out.
TEST(TextInput, DoublePressOnAFileNameSelectsTheStem) {
    auto text = TextRenderer::fixed_advance(0.5);
    const Theme theme = Theme::dark();
    TextInput in;
    // with_kind takes the kind as a raw byte, hence the cast.
    in.with_kind(static_cast<uint8_t>(TextInputKind::FileName));
    in.set_text("report.final.txt");
    in.move_to(Rect::from_xywh(0, 0, 300, 32));
    Scene scene;
    DrawContext dc{scene, *text, theme};
    in.draw(dc);
    Event e = Event::pointer_press(20, 10);
    // click_count 2 makes this single press event count as a double press.
    e.click_count = 2;
    EventContext ctx;
    in.handle_event(e, ctx);
    EXPECT_EQ(in.selected_text(), "report.final");
}

// Moving the bounds by (+5, -8) shifts both scroll offsets by the same amounts; the test compares
// against the earlier values instead of fixed numbers.
TEST(TextInput, MoveToShiftsTheScrollOffsets) {
    TextInput in;
    in.move_to(Rect::from_xywh(10, 20, 100, 30));
    const double sx = in.scroll_x(), sy = in.scroll_y();
    in.move_to(Rect::from_xywh(15, 12, 100, 30));
    EXPECT_DOUBLE_EQ(in.scroll_x(), sx + 5);
    EXPECT_DOUBLE_EQ(in.scroll_y(), sy - 8);
    EXPECT_EQ(in.widget_bounds(), Rect::from_xywh(15, 12, 100, 30));
}

// With empty text the placeholder is drawn in the secondary text colour; once there is text it
// replaces the placeholder, and a focused field adds a line command, taken here as the caret.
TEST(TextInput, DrawsTextOrPlaceholderAndTheCaretWhenFocused) {
    auto text = TextRenderer::fixed_advance(0.5);
    const Theme theme = Theme::dark();
    TextInput in;
    in.with_placeholder("New name");
    in.move_to(Rect::from_xywh(0, 0, 200, 32));
    Scene scene;
    DrawContext dc{scene, *text, theme};
    in.draw(dc);
    ASSERT_NE(scene.find_text("New name"), nullptr);
    EXPECT_EQ(scene.find_text("New name")->color, theme.colors.text_secondary);

    in.set_text("x.txt");
    in.set_focus(true);
    Scene second;
    DrawContext dc2{second, *text, theme};
    in.draw(dc2);
    EXPECT_EQ(second.find_text("New name"), nullptr);
    ASSERT_NE(second.find_text("x.txt"), nullptr);
    // Any Line command counts; its position is not checked.
    const bool caret =
        std::any_of(second.commands().begin(), second.commands().end(),
                    [](const SceneCommand& c) { return std::holds_alternative<Line>(c); });
    EXPECT_TRUE(caret);
}
