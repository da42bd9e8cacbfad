// The rename session on its own: the editor takes the entry's name selected, keeps the row only
// while the same entry sits there, maps keys and presses to steps, and is drawn over the slot
// the file view left for it only while renaming.
#include "file_view_test_support.hpp"
#include "views/rename_session.hpp"

#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::folder::FileEntry;
using file_explorer::folder::Listing;
using file_explorer::views::FileViewState;
using file_explorer::views::RenameSession;
using morv_ui::Event;
using morv_ui::Key;
using Step = RenameSession::Step;

namespace {

struct SessionFixture {
    FileViewState slot;
    RenameSession session{slot};
    morv_ui::State state;

    Step send(const Event& event) {
        morv_ui::EventContext ctx;
        return session.handle_event(event, ctx);
    }
};

} // namespace

TEST(RenameSession, BeginsWithTheNameSelectedAndEndsWithoutAnEdit) {
    SessionFixture f;
    EXPECT_FALSE(f.session.active());
    const FileEntry a = fv_test::file("a.txt");
    f.session.begin(1, a);
    EXPECT_EQ(f.session.target(), std::optional<size_t>(1));
    EXPECT_EQ(f.session.text(), "a.txt");
    EXPECT_TRUE(f.session.input().has_focus());
    f.session.sync(f.state);
    EXPECT_EQ(f.session.input().text(), "a.txt");
    EXPECT_TRUE(f.session.input().has_selection());

    // A typed name replaces the selection and reaches the session at the next sync.
    f.session.input().insert("b.txt");
    f.session.sync(f.state);
    EXPECT_EQ(f.session.text(), "b.txt");

    f.slot.set_rename_rect(morv_ui::Rect{0, 0, 100, 20});
    f.session.end();
    EXPECT_FALSE(f.session.active());
    EXPECT_EQ(f.session.text(), "");
    EXPECT_FALSE(f.session.input().has_focus());
    EXPECT_FALSE(f.slot.rename_rect()); // the view's slot is cleared with it
}

TEST(RenameSession, TheEntryCountsOnlyWhileItStillSitsAtItsRow) {
    SessionFixture f;
    const FileEntry a = fv_test::file("a.txt"), b = fv_test::file("b.txt");
    EXPECT_FALSE(f.session.entry_in(Listing{a, b})); // nothing under rename
    f.session.begin(1, b);
    const auto found = f.session.entry_in(Listing{a, b});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, b.path);
    EXPECT_EQ(found->name, "b.txt");
    EXPECT_FALSE(f.session.entry_in(Listing{b, a})); // another entry at its row
    EXPECT_FALSE(f.session.entry_in(Listing{b}));    // its row is gone
}

TEST(RenameSession, KeysAndPressesBecomeSteps) {
    SessionFixture f;
    f.session.begin(0, fv_test::file("a.txt"));
    f.session.sync(f.state);
    const morv_ui::Rect slot{40, 100, 300, 128};
    f.slot.set_rename_rect(slot);

    EXPECT_EQ(f.send(Event::key_press(Key::End)), Step::Consumed);
    EXPECT_EQ(f.send(Event::text_press("x")), Step::Consumed);
    EXPECT_EQ(f.session.text(), "a.txtx");
    EXPECT_EQ(f.session.input().widget_bounds(), slot);
    EXPECT_EQ(f.send(Event::pointer_press(50, 110)), Step::Consumed); // inside the editor
    (void)f.send(Event::pointer_release(50, 110));
    EXPECT_EQ(f.send(Event::pointer_press(10, 10)), Step::CommitThenPassOn);
    EXPECT_EQ(f.send(Event::pointer_move(12, 12)), Step::Ignored);
    EXPECT_EQ(f.send(Event::key_press(Key::Escape)), Step::Cancel);
    EXPECT_EQ(f.send(Event::key_press(Key::Enter)), Step::Commit);
    EXPECT_EQ(f.session.text(), "a.txtx"); // what the editor shows is what is committed
}

TEST(RenameSession, TheEditorIsDrawnOverTheSlotOnlyWhileRenaming) {
    SessionFixture f;
    auto text = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    const morv_ui::Rect area{0, 80, 800, 600};
    morv_ui::Scene scene;
    auto drawn_texts = [&] {
        scene.clear();
        morv_ui::DrawContext ctx{scene, *text, theme};
        f.session.draw(ctx, area);
        std::vector<std::string> out;
        for (const auto* run : scene.text_runs()) {
            out.push_back(run->text);
        }
        return out;
    };
    const morv_ui::Rect slot{40, 100, 300, 128};
    f.slot.set_rename_rect(slot);
    EXPECT_TRUE(drawn_texts().empty()); // not renaming

    f.session.begin(0, fv_test::file("a.txt"));
    f.session.sync(f.state);
    f.slot.set_rename_rect(slot);
    EXPECT_EQ(drawn_texts(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(f.session.input().widget_bounds(), slot);
    // Kept inside the content area, for a row scrolled half out of view.
    bool clipped = false;
    for (const auto& command : scene.commands()) {
        if (const auto* layer = std::get_if<morv_ui::PushLayer>(&command)) {
            clipped = clipped || layer->clip == area;
        }
    }
    EXPECT_TRUE(clipped);
    // The entry scrolled out of view: the view drew no slot, so no editor.
    f.slot.set_rename_rect(std::nullopt);
    EXPECT_TRUE(drawn_texts().empty());
}
