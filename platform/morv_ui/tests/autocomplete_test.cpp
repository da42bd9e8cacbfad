// The field with suggestions: commit, cancel, accepting rows, asking the source again.
#include <morv_ui/autocomplete.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morv_ui;

namespace {

struct Fixture {
    std::unique_ptr<Autocomplete> ac = Autocomplete::create();
    std::vector<std::string> asked;

    Fixture() {
        ac->with_id("files.path_input");
        ac->move_to(Rect::from_xywh(100, 10, 300, 32));
        // The source lambda captures `this`, so a copy of the fixture would still report to the
        // original's `asked`; tests read `asked` to see when the field queried the source and with
        // what text.
        ac->set_suggestion_source([this](std::string_view text) {
            asked.emplace_back(text);
            std::vector<Suggestion> out;
            // Prefix match over three fixed paths: "/" offers all three, "/t" only "/tmp/", "/tx"
            // none; each Suggestion uses the path for both of its first two fields, with a folder
            // icon.
            for (const char* name : {"/home/", "/opt/", "/tmp/"}) {
                if (std::string_view(name).starts_with(text)) {
                    out.push_back({name, name, icons::Icon{icons::kFolder}});
                }
            }
            return out;
        });
    }
    // Sends one event to the field and returns the context so a test can check whether the field
    // handled it.
    EventContext send(const Event& e) {
        EventContext ctx;
        ac->handle_event(e, ctx);
        return ctx;
    }
};

} // namespace

TEST(Autocomplete, BeginEditSelectsTheTextAndAsksTheSource) {
    Fixture f;
    f.ac->set_text("/");
    f.ac->begin_edit();
    EXPECT_TRUE(f.ac->is_editing());
    EXPECT_TRUE(f.ac->has_focus());
    EXPECT_EQ(f.ac->input().selected_text(), "/");
    // begin_edit queries the source exactly once, with the whole current text, and the popup opens
    // with its three rows.
    ASSERT_EQ(f.asked, std::vector<std::string>{"/"});
    EXPECT_EQ(f.ac->suggestions().size(), 3u);
    EXPECT_TRUE(f.ac->popup_open());
    EXPECT_TRUE(f.ac->has_open_overlay());
}

TEST(Autocomplete, TypingAsksAgainAndEnterCommitsTheText) {
    Fixture f;
    f.ac->set_text("/");
    f.ac->begin_edit();
    // End drops the selection begin_edit made and puts the caret after "/", so the typed "t" is
    // appended and the source is asked for "/t".
    f.send(Event::key_press(Key::End));
    const auto typed = f.send(Event::text_press("t"));
    EXPECT_TRUE(typed.handled);
    EXPECT_EQ(f.asked.back(), "/t");
    ASSERT_EQ(f.ac->suggestions().size(), 1u);
    // Typing alone produces no outcome.
    EXPECT_EQ(f.ac->take_outcome(), std::nullopt);
    f.send(Event::text_press("x"));
    // "/tx" matches none of the paths, so the list is empty and the following Enter commits the
    // typed text as it stands.
    EXPECT_TRUE(f.ac->suggestions().empty());
    const auto enter = f.send(Event::key_press(Key::Enter));
    EXPECT_TRUE(enter.handled);
    EXPECT_EQ(f.ac->take_outcome(),
              (std::optional<AutocompleteOutcome>{{AutocompleteOutcome::Kind::Commit, "/tx"}}));
    // take_outcome hands the outcome over once; a second call returns nothing.
    EXPECT_EQ(f.ac->take_outcome(), std::nullopt);
}

TEST(Autocomplete, ArrowsHighlightAndEnterAcceptsThenCommits) {
    Fixture f;
    f.ac->set_text("/");
    f.ac->begin_edit();
    // From no highlight, Down goes to row 0 and then to row 1 ("/opt/"); Up goes back to row 0 and
    // then to no highlight at all.
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::Down));
    EXPECT_EQ(f.ac->highlighted(), std::optional<size_t>(1));
    f.send(Event::key_press(Key::Up));
    f.send(Event::key_press(Key::Up));
    EXPECT_EQ(f.ac->highlighted(), std::nullopt);
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::Enter)); // accepts "/opt/" and goes on editing
    EXPECT_EQ(f.ac->text(), "/opt/");
    EXPECT_EQ(f.ac->take_outcome(), std::nullopt);
    // Accepting a row sets the text and queries the source again with it; with nothing highlighted
    // after that, the next Enter commits.
    EXPECT_EQ(f.asked.back(), "/opt/");
    f.send(Event::key_press(Key::Enter));
    EXPECT_EQ(f.ac->take_outcome(),
              (std::optional<AutocompleteOutcome>{{AutocompleteOutcome::Kind::Commit, "/opt/"}}));
}

TEST(Autocomplete, TabAcceptsTheFirstRow) {
    Fixture f;
    f.ac->set_text("/h");
    f.ac->begin_edit();
    // "/h" matches only "/home/", and Tab takes that first row with nothing highlighted.
    f.send(Event::key_press(Key::Tab));
    EXPECT_EQ(f.ac->text(), "/home/");
}

TEST(Autocomplete, EscapeCancels) {
    Fixture f;
    f.ac->set_text("/tmp");
    f.ac->begin_edit();
    const auto ctx = f.send(Event::key_press(Key::Escape));
    EXPECT_TRUE(ctx.handled);
    EXPECT_EQ(f.ac->take_outcome(),
              (std::optional<AutocompleteOutcome>{{AutocompleteOutcome::Kind::Cancel, ""}}));
    // Escape only records the cancel; editing, focus and popup end when close() is called.
    f.ac->close();
    EXPECT_FALSE(f.ac->is_editing());
    EXPECT_FALSE(f.ac->has_focus());
    EXPECT_FALSE(f.ac->popup_open());
}

TEST(Autocomplete, PressOnARowAcceptsItAndHoldsThePress) {
    Fixture f;
    f.ac->set_text("/");
    f.ac->begin_edit();
    const Rect popup = f.ac->popup_rect();
    // The popup starts 4 pixels below the field's bottom edge: 10 + 32 + 4 = 46.
    EXPECT_EQ(popup.top, 10 + 32 + 4);
    // Third row: /tmp/.
    const double y = popup.top + 4 + 2 * Autocomplete::kRowHeight + 5;
    // Rows start 4 pixels into the popup, so the row at index 2 begins at popup.top + 4 + 2 *
    // kRowHeight; 5 pixels down and 20 in from the left lands on "/tmp/".
    const auto press = f.send(Event::pointer_press(popup.left + 20, y));
    EXPECT_TRUE(press.handled);
    // The press is taken at once and the field asks for pointer capture so the release comes back
    // to it; that release ends the hold and commits nothing.
    EXPECT_TRUE(f.ac->holds_press());
    EXPECT_TRUE(f.ac->wants_pointer_capture());
    EXPECT_EQ(f.ac->text(), "/tmp/");
    f.send(Event::pointer_release(popup.left + 20, y));
    EXPECT_FALSE(f.ac->holds_press());
    EXPECT_EQ(f.ac->take_outcome(), std::nullopt);
}

TEST(Autocomplete, PressOutsideCancelsWithoutConsumingThePress) {
    Fixture f;
    f.ac->set_text("/x");
    f.ac->begin_edit();
    // (5, 500) lies outside the field and the popup: the field records a cancel but leaves the
    // press unhandled so it goes on to whatever lies under it.
    const auto ctx = f.send(Event::pointer_press(5, 500));
    EXPECT_FALSE(ctx.handled);
    EXPECT_EQ(f.ac->take_outcome(),
              (std::optional<AutocompleteOutcome>{{AutocompleteOutcome::Kind::Cancel, ""}}));
}

TEST(Autocomplete, NotEditingIgnoresInput) {
    Fixture f;
    // Before begin_edit, Enter is neither handled nor turned into an outcome.
    const auto ctx = f.send(Event::key_press(Key::Enter));
    EXPECT_FALSE(ctx.handled);
    EXPECT_EQ(f.ac->take_outcome(), std::nullopt);
}

TEST(Autocomplete, OverlayDrawsTheRows) {
    Fixture f;
    auto text = TextRenderer::fixed_advance(0.5);
    const Theme theme = Theme::dark();
    f.ac->set_text("/");
    f.ac->begin_edit();
    Scene field;
    DrawContext dc{field, *text, theme};
    f.ac->draw(dc);
    // draw() paints only the field; the rows appear only in the scene given to draw_overlay.
    EXPECT_EQ(field.find_text("/home/"), nullptr);
    Scene overlay;
    DrawContext oc{overlay, *text, theme};
    f.ac->draw_overlay(oc);
    ASSERT_NE(overlay.find_text("/home/"), nullptr);
    ASSERT_NE(overlay.find_text("/tmp/"), nullptr);
    // The rows lie below the field's bottom edge at y 42.
    EXPECT_GT(overlay.find_text("/home/")->origin.y, 42);
}
