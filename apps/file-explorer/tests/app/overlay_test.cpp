// What the window paints above its widgets, read from a recorded scene: the order of the
// layers, the modal panel's frame and close box, the drop highlight, the drag badge, the status
// bubble's hover rule, and the containing archive found once per folder.
#include "archive_fixtures.hpp"
#include "history_fixture.hpp"
#include "panels/panel_geometry.hpp"
#include "panels/status_line.hpp"
#include "root_fixture.hpp"
#include "views/drag_session.hpp"

#include <morv_ui/icons.hpp>

using namespace file_explorer;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::modal_panel_rect;
using file_explorer::panels::ModalPanel;
using file_explorer::panels::panel_action_button_rect;
using file_explorer::panels::panel_close_box_rect;
using file_explorer::panels::panel_close_icon_rect;
using namespace history_test;

namespace {

struct Frame {
    morv_ui::Scene scene;
    std::shared_ptr<morv_ui::TextRenderer> text;
    morv_ui::Theme theme = morv_ui::Theme::dark().with_reduced_motion(true);

    explicit Frame(FileExplorerWidget& w, std::shared_ptr<morv_ui::TextRenderer> renderer =
                                              morv_ui::TextRenderer::fixed_advance())
        : text(std::move(renderer)) {
        morv_ui::DrawContext ctx{scene, *text, theme};
        w.draw_overlay(ctx);
    }
    // The index of the first command that is a text run starting with `text`, or -1.
    long text_at(const std::string& text) const {
        const auto& commands = scene.commands();
        for (size_t i = 0; i < commands.size(); ++i) {
            if (auto* run = std::get_if<morv_ui::TextRun>(&commands[i])) {
                if (run->text.rfind(text, 0) == 0) {
                    return static_cast<long>(i);
                }
            }
        }
        return -1;
    }
    template <typename T, typename Pred> long first(Pred pred) const {
        const auto& commands = scene.commands();
        for (size_t i = 0; i < commands.size(); ++i) {
            if (auto* c = std::get_if<T>(&commands[i]); c && pred(*c)) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
};

} // namespace

TEST(Overlay, LayersComeInTheirOrder) {
    HistoryRoot r;
    const fs::path box = r.tmp / "ws" / "box";
    fs::create_directories(box);
    r.w().run_command(cmd::Refresh{});
    r.select("plain.txt");
    r.w().set_status_message("Status for the bubble");
    r.w().status_line().hold();
    r.w().run_command(cmd::ShowShortcuts{});
    r.w().open_context_menu({40, 40});
    const std::string menu_label = i18n::message("files-menu-open");
    r.w().drag_session().rows().replace({{box, {0, 300, 400, 330}}});
    r.w().drag_session().stage({r.tmp / "ws" / "plain.txt"}, box, false);

    Frame f(r.w());
    const long bubble = f.text_at("Status for the bubble");
    const long panel = f.text_at(i18n::message("files-shortcuts-title"));
    const long menu = f.text_at(menu_label);
    const auto accent = f.theme.colors.accent;
    const long highlight = f.first<morv_ui::FillRoundedRect>([&](const auto& c) {
        return c.rect == morv_ui::Rect{6, 302, 394, 328} && c.color == accent.scale_alpha(0.25f);
    });
    const long badge = f.text_at("plain.txt");
    ASSERT_GE(bubble, 0);
    EXPECT_LT(bubble, panel);
    EXPECT_LT(panel, menu);
    EXPECT_LT(menu, highlight);
    EXPECT_LT(highlight, badge);
}

TEST(Overlay, PanelFrameScrimAndCloseBox) {
    HistoryRoot r;
    r.select("plain.txt");
    r.w().navigate_to(r.tmp / "data");
    // A confirmation panel: permanent delete asks before anything is removed.
    ModalPanel panel;
    panel.title = "Delete permanently?";
    panel.summary = "One item";
    panel.lines = {"This cannot be undone."};
    panel.confirm = ConfirmKind::PermanentDelete;
    r.w().open_panel(panel);

    Frame f(r.w());
    const morv_ui::Rect bounds{0, 0, 800, 600};
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    // The scrim darkens the whole window around the panel's opaque middle: every point outside
    // the panel, and the panel's rounded corners, lie under exactly one band of it.
    std::vector<const morv_ui::FillRect*> scrim;
    for (const auto* fill : f.scene.all<morv_ui::FillRect>()) {
        if (fill->color == f.theme.colors.scrim.scale_alpha(0.72f) && fill->color.a > 0) {
            scrim.push_back(fill);
        }
    }
    ASSERT_FALSE(scrim.empty());
    auto layers_at = [&](morv_ui::Point q) {
        return std::count_if(scrim.begin(), scrim.end(),
                             [&](const auto* band) { return band->rect.contains(q); });
    };
    for (morv_ui::Point q :
         {morv_ui::Point{0, 0}, morv_ui::Point{799.5, 599.5},
          morv_ui::Point{p.left - 0.5, p.center().y}, morv_ui::Point{p.right + 0.5, p.center().y},
          morv_ui::Point{p.center().x, p.top - 0.5}, morv_ui::Point{p.center().x, p.bottom + 0.5},
          morv_ui::Point{p.left + 1, p.top + 1}, morv_ui::Point{p.right - 1, p.bottom - 1}}) {
        EXPECT_EQ(layers_at(q), 1) << q.x << "," << q.y;
    }
    EXPECT_EQ(layers_at(p.center()), 0);
    const long scrim_index =
        f.first<morv_ui::FillRect>([&](const auto& c) { return &c == scrim[0]; });
    // The close box is drawn over the area a press closes the panel in, with the icon inside,
    // after the panel's own surface.
    const morv_ui::Rect box = panel_close_box_rect(p);
    const long surface =
        f.first<morv_ui::FillRoundedRect>([&](const auto& c) { return c.rect == p; });
    const long outline =
        f.first<morv_ui::StrokeRoundedRect>([&](const auto& c) { return c.rect == box; });
    const long icon = f.first<morv_ui::DrawIcon>([&](const auto& c) {
        return c.icon == morv_ui::icons::Icon{morv_ui::icons::kClose} &&
               c.box == panel_close_icon_rect(p);
    });
    EXPECT_LT(scrim_index, surface);
    EXPECT_LT(surface, outline);
    EXPECT_LT(outline, icon);
    // The panel, from its opaque surface to its close box, is one retained layer: the renderer
    // keeps its pixels between frames and leaves out what the surface hides.
    ASSERT_GT(surface, 0);
    const auto* layer = std::get_if<morv_ui::PushLayer>(&f.scene.commands()[surface - 1]);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->retained);
    const auto& commands = f.scene.commands();
    EXPECT_TRUE(std::any_of(commands.begin() + surface, commands.end(), [](const auto& c) {
        return std::holds_alternative<morv_ui::PopLayer>(c);
    }));
    EXPECT_FALSE(
        std::any_of(commands.begin() + surface, commands.begin() + icon,
                    [](const auto& c) { return std::holds_alternative<morv_ui::PopLayer>(c); }));
    // The destructive button: danger colour, its fill visible but light, its label reddish.
    const morv_ui::Rect button = *panel_action_button_rect(bounds, r.w().modal_panel());
    const long fill = f.first<morv_ui::FillRoundedRect>([&](const auto& c) {
        return c.rect == button && c.color == f.theme.colors.danger.scale_alpha(0.14f);
    });
    EXPECT_GE(fill, 0);
    const auto* label = f.scene.find_text(i18n::message("files-permanent-delete-confirm"));
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->color.r, label->color.g);
    EXPECT_GT(label->color.r, label->color.b);
}

TEST(Overlay, DragBadgeNamesOneItemOrCountsSeveral) {
    HistoryRoot r;
    const fs::path a = r.tmp / "ws" / "plain.txt";
    const fs::path b = r.tmp / "ws" / "notes.txt";
    r.send(morv_ui::Event::pointer_move(200, 150));
    r.w().drag_session().stage({a}, std::nullopt, false);
    Frame one(r.w());
    const auto* name = one.scene.find_text("plain.txt");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->origin.x, 200 + 14 + 34);

    r.w().drag_session().stage({a, b, r.tmp / "ws"}, std::nullopt, false);
    Frame three(r.w());
    EXPECT_NE(three.scene.find_text(i18n::message_with_args("files-drag-items", {{"count", 3}})),
              nullptr);
    EXPECT_EQ(three.scene.find_text("plain.txt"), nullptr);
}

TEST(Overlay, TheContainingArchiveIsFoundOncePerFolder) {
    HistoryRoot r;
    const fs::path zip = r.tmp / "ws" / "trip.zip";
    archive_test::write_file(zip, archive_test::raw_zip({{"Read me.txt", "hello"}}));
    r.w().navigate_to(zip);
    ASSERT_EQ(r.w().containing_archive(), std::optional<fs::path>(zip));
    // Frames ask again and again without looking at the disk: the answer belongs to the folder
    // as it was loaded, until the next load.
    fs::remove(zip);
    Frame f(r.w());
    EXPECT_EQ(r.w().containing_archive(), std::optional<fs::path>(zip));
    r.w().navigate_to(r.tmp / "ws");
    EXPECT_FALSE(r.w().containing_archive());
}

TEST(Overlay, TheStatusBubbleStaysWhileHoveredOrInsideAnArchive) {
    HistoryRoot r;
    r.w().run_command(cmd::ContextSelect{std::nullopt});
    const std::string text = "Saved";
    r.w().set_status_message(text);
    auto shown = [&] {
        return Frame(r.w()).scene.find_text(text) != nullptr;
    };
    auto pointer = [&](double x, double y) {
        r.send(morv_ui::Event::pointer_move(x, y));
    };
    pointer(10, 10);
    EXPECT_TRUE(shown());
    r.clock->advance(std::chrono::seconds(3));
    EXPECT_FALSE(shown()); // its time is over

    // Within 40 units left of it and 24 above it, it stays.
    r.w().set_status_message(text + "!");
    const auto fixed = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Size pill = morv_ui::StatusBubble::pill_size(*fixed, text + "!", 12);
    const double x0 = 800 - 14 - pill.width, y0 = 600 - 14 - pill.height;
    pointer(x0 - 40, y0 - 24);
    auto shown_now = [&] {
        return Frame(r.w()).scene.find_text(text + "!") != nullptr;
    };
    EXPECT_TRUE(shown_now());
    r.clock->advance(std::chrono::seconds(10));
    EXPECT_TRUE(shown_now());
    pointer(x0 - 41, y0 - 24);
    EXPECT_TRUE(shown_now()); // leaving restarts its time
    r.clock->advance(std::chrono::seconds(3));
    EXPECT_FALSE(shown_now());

    // Inside a browsed archive the bubble stays, with the count: browsing is no refusal.
    const fs::path zip = r.tmp / "ws" / "trip.zip";
    archive_test::write_file(zip, archive_test::raw_zip({{"Read me.txt", "hello"}}));
    r.w().navigate_to(zip);
    ASSERT_FALSE(r.w().status_message());
    const std::string notice = i18n::message_with_args("files-item-count", {{"count", 1}});
    pointer(10, 10);
    ASSERT_NE(Frame(r.w()).scene.find_text(notice), nullptr);
    r.clock->advance(std::chrono::seconds(30));
    EXPECT_NE(Frame(r.w()).scene.find_text(notice), nullptr);
}

// A failure said again is news again: the same refusal twice shows the bubble twice, or the
// second key would seem to do nothing. Every failure, whatever the command, stays readable for
// at least five seconds.
TEST(Overlay, AFailureShowsAgainWhenRepeatedAndStaysFiveSeconds) {
    using namespace std::chrono_literals;
    using commands::AppCommand;
    struct Case {
        const char* what;
        std::function<void(root_test::RootFixture&)> prepare;
        AppCommand command;
    };
    const Case cases[] = {
        {"New Folder where none can be made",
         [](root_test::RootFixture& f) {
             fs::create_directory(f.start() / "gone");
             f.w().run_command(cmd::Navigate{f.start() / "gone"});
             fs::remove(f.start() / "gone");
         },
         cmd::NewFolder{}},
        {"Paste into the trash",
         [](root_test::RootFixture& f) {
             f.select({"a.txt"});
             f.w().run_command(cmd::Copy{});
             fs::create_directories(f.trash());
             f.w().run_command(cmd::Navigate{f.trash()});
         },
         cmd::Paste{}},
        {"Extract a broken archive",
         [](root_test::RootFixture& f) {
             test_support::write_file(f.start() / "broken.tar.gz", "just text");
             f.w().run_command(cmd::Refresh{});
             f.select({"broken.tar.gz"});
         },
         cmd::ExtractSelected{}},
        {"Extract what is no archive", [](root_test::RootFixture& f) { f.select({"a.txt"}); },
         cmd::ExtractSelected{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root_test::RootFixture f({"a.txt"});
        f.lay_out(800, 600);
        morv_ui::EventContext away;
        f.w().handle_event(morv_ui::Event::pointer_move(10, 10), away);
        c.prepare(f);
        // The bubble begins with the message (the selection's count may follow it).
        auto shown = [&](const std::string& text) {
            return Frame(f.w()).text_at(text) >= 0;
        };

        f.w().run_command(c.command);
        const std::string text = f.status();
        ASSERT_NE(text, "<none>");
        EXPECT_TRUE(shown(text));
        f.clock->advance(5s);
        EXPECT_TRUE(shown(text)) << "gone before it could be read";
        f.clock->advance(2s);
        EXPECT_FALSE(shown(text));

        f.w().run_command(c.command);
        EXPECT_EQ(f.status(), text);
        EXPECT_TRUE(shown(text)) << "the same failure again showed nothing";
        f.clock->advance(5s);
        EXPECT_TRUE(shown(text));
    }
}

TEST(Overlay, ThePanelIsDrawnAgainWhenAnythingItShowsChanges) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    auto shows = [&](const std::string& text) {
        return Frame(r.w()).scene.find_text(text) != nullptr;
    };
    EXPECT_TRUE(shows(i18n::message("files-history-compare")));
    r.w().run_command(cmd::PreviewVersion{id16(kNewer)});
    EXPECT_TRUE(shows(i18n::message("files-history-current-version-label")));
    r.w().run_command(cmd::ToggleCompare{});
    EXPECT_TRUE(shows(i18n::message("files-history-hide-compare")));
    r.w().run_command(cmd::PreviewVersion{id16(kOlder)});
    EXPECT_TRUE(shows(i18n::message("files-history-restore-selected")));
    EXPECT_FALSE(shows(i18n::message("files-history-current-version-label")));

    // Another window size moves the panel; another text renderer measures anew.
    const auto title_at = [&](const Frame& frame) {
        const auto* run = frame.scene.find_text(r.w().modal_panel()->title);
        EXPECT_NE(run, nullptr);
        return run ? run->origin.x : -1.0;
    };
    const double small = title_at(Frame(r.w()));
    r.layout(1200, 800);
    EXPECT_GT(title_at(Frame(r.w())), small);
    auto text_widths = [](const morv_ui::Scene& scene) {
        double sum = 0;
        for (const auto* run : scene.text_runs()) {
            sum += run->measured_width;
        }
        return sum;
    };
    Frame plain(r.w());
    Frame wider_text(r.w());
    wider_text.scene.clear();
    wider_text.text = morv_ui::TextRenderer::fixed_advance(0.9);
    morv_ui::DrawContext ctx{wider_text.scene, *wider_text.text, wider_text.theme};
    r.w().draw_overlay(ctx);
    EXPECT_GT(text_widths(wider_text.scene), text_widths(plain.scene));
}

TEST(Overlay, FramesAreAskedForOnlyWhileTheBubbleFadesOrSomethingChanged) {
    using namespace std::chrono_literals;
    HistoryRoot r;
    r.send(morv_ui::Event::pointer_move(10, 10)); // away from the bubble's corner
    const auto text = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Theme theme = morv_ui::Theme::dark(); // with motion: the bubble fades
    auto frame = [&] {
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, *text, theme};
        r.w().draw_overlay(ctx);
    };
    frame();
    r.w().set_status_message("Saved");
    EXPECT_TRUE(r.w().needs_animation_frame()); // a new text must reach the screen
    frame();                                    // shows it: the fade-in begins
    const auto poked = r.clock->now();
    r.clock->advance(60ms);
    EXPECT_TRUE(r.w().needs_animation_frame()); // fading in
    frame();
    r.clock->advance(200ms);
    frame(); // at full opacity
    EXPECT_FALSE(r.w().needs_animation_frame());

    // A tick of the schedule in an unchanged folder asks for neither a layout nor a frame.
    morv_ui::State state(r.clock);
    r.w().take_structure_dirty(); // as the loop's last turn did
    r.clock->advance(800ms);
    r.w().sync(state);
    EXPECT_FALSE(r.w().take_structure_dirty());
    EXPECT_FALSE(r.w().needs_animation_frame());
    // The loop sleeps until the fade-out at the latest.
    ASSERT_TRUE(r.w().next_wake_deadline());
    EXPECT_LE(r.w().next_wake_deadline()->to_instant(), poked + 1900ms);

    r.clock->set(poked + 1950ms);
    EXPECT_TRUE(r.w().needs_animation_frame()); // fading out
    frame();
    r.clock->advance(1s);
    EXPECT_TRUE(r.w().needs_animation_frame()); // one more frame, to take the faint pill away
    frame();
    EXPECT_FALSE(r.w().needs_animation_frame());
}

TEST(Overlay, ALongNameIsCutAndTheBadgeStaysInsideTheWindow) {
    // A 90-character name dragged in a window 600 wide: the label is cut with "…", and the
    // badge opens on the pointer's left where the window ends on its right.
    const struct {
        const char* what;
        double x, y;
    } cases[] = {{"pointer on the left", 40, 150},
                 {"pointer near the right edge", 560, 150},
                 {"pointer near the bottom edge", 300, 395}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryRoot r;
        r.layout(600, 400);
        const std::string name = std::string(86, 'n') + ".txt";
        r.send(morv_ui::Event::pointer_move(c.x, c.y));
        r.w().drag_session().stage({r.tmp / "ws" / name}, std::nullopt, false);
        Frame f(r.w());
        const morv_ui::TextRun* label = nullptr;
        for (const auto* run : f.scene.text_runs()) {
            if (run->text.starts_with("nnnn")) {
                label = run;
            }
        }
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text.ends_with("\xE2\x80\xA6"));
        EXPECT_LE(label->measured_width, 320);
        const long badge = f.first<morv_ui::FillRoundedRect>([&](const auto& fill) {
            return fill.color == f.theme.colors.surface_raised && fill.rect.contains(label->origin);
        });
        ASSERT_GE(badge, 0);
        const auto& rect = std::get<morv_ui::FillRoundedRect>(f.scene.commands()[badge]).rect;
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.top, 0);
        EXPECT_LE(rect.right, 600);
        EXPECT_LE(rect.bottom, 400);
        // Beside the pointer, not under it.
        EXPECT_FALSE(rect.contains({c.x, c.y}));
    }
}

TEST(Overlay, TheShortcutSheetShowsEveryLineWholeAtEachWindowWidth) {
    // The sheet as the window opens it (in the language of the test's environment): wide and
    // narrow, no text is shortened and every row fits in the panel; the rows follow the
    // window's width when it changes under the open sheet.
    HistoryRoot r;
    r.layout(1200, 720);
    r.w().run_command(cmd::ShowShortcuts{});
    size_t wide_rows = 0;
    for (const float width : {1200.0f, 600.0f}) {
        SCOPED_TRACE(width);
        r.layout(width, 720);
        // Every character 0.65 x size wide: the longest line needs two rows at either width
        // in either language.
        Frame f(r.w(), morv_ui::TextRenderer::fixed_advance(0.65));
        const ModalPanel& panel = *r.w().modal_panel();
        const morv_ui::Rect p = modal_panel_rect({0, 0, width, 720}, panel);
        EXPECT_EQ(panels::general_rows_shown({0, 0, width, 720}, panel), panel.rows.size());
        size_t runs = 0;
        for (const morv_ui::TextRun* run : f.scene.text_runs()) {
            if (!p.contains(run->origin)) {
                continue; // the status bubble in the corner
            }
            EXPECT_EQ(run->text.find("\xE2\x80\xA6"), std::string::npos) << run->text;
            EXPECT_LE(run->origin.x + run->measured_width, p.right) << run->text;
            ++runs;
        }
        // The title, the summary and every line are drawn.
        EXPECT_GE(runs, 2 + panel.lines.size());
        if (width == 1200.0f) {
            wide_rows = panel.rows.size();
        } else {
            EXPECT_GT(panel.rows.size(), wide_rows);
        }
    }
}
