// Searching from the window: the popup opened by typing or Primary+F, which keeps the keyboard
// until closed; a picked hit of the listing selects its entry, a picked collaborative record
// is revealed in its folder (or refused when its file no longer carries it); the results follow
// the record scan while the popup is open; the popup in the accessibility tree; and a window
// without workspace roots that lets its loop rest.
#include "app/files_app.hpp"
#include "german_process.hpp"
#include "i18n/i18n.hpp"
#include "records_fixtures.hpp"
#include "search/search_session.hpp"
#include "test_support.hpp"

#include <morv_base/uuid.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using file_explorer::search::record_address;
using file_explorer::search::SearchPopup;
using file_explorer::search::SearchPopupLine;
using morv_ui::Event;
using morv_ui::Key;
using records_fixtures::ojson;
using test_support::ScopedEnv;
using test_support::TempDir;

const std::string kRev(64, 'a');

std::string id_text(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012x}", n);
}
std::string cursor(int n) {
    return fmt::format("c0000000-0000-4000-8000-{:012x}", n);
}

// Root `one` holds the files of records 1 and 2 (files one/idea-N.txt carrying their record
// id) and root `two`, in a sub-folder, record 3; each root's index is one version-3 page per
// step, so a sync moves the scan on by one page.
struct Fixture {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<FileExplorerWidget> widget;
    morv_ui::State state{clock};
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();

    explicit Fixture(bool with_roots = true, ListingSetup listing = {}) {
        if (with_roots) {
            add_record(tmp / "one", "/idea-1.txt", 1);
            add_record(tmp / "one", "/idea-2.txt", 2);
            add_record(tmp / "two", "/drafts/idea-3.txt", 3);
            write_index(tmp / "one", {{1}, {2}});
            write_index(tmp / "two", {{3}});
            test_support::write_file(tmp / "one" / "plan.txt", "x");
            roots = std::make_unique<ScopedEnv>(
                "MORV_WORKSPACE_ROOTS",
                ((tmp / "one").string() + ":" + (tmp / "two").string()).c_str());
        } else {
            fs::create_directories(tmp / "one");
            test_support::write_file(tmp / "one" / "plan.txt", "x");
            roots = std::make_unique<ScopedEnv>("MORV_WORKSPACE_ROOTS", nullptr);
        }
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock, listing);
        if (!with_roots) {
            widget->navigate_to(tmp / "one");
        }
        layout();
    }

    std::map<int, fs::path> files;
    void add_record(const fs::path& root, const std::string& rel, int n) {
        const fs::path file = root / rel.substr(1);
        fs::create_directories(file.parent_path());
        test_support::write_file(file, "x");
        const auto id = *morv_base::parse_uuid(id_text(n));
        ASSERT_TRUE(
            records_fixtures::set_attr(file, "user.morv.record-id",
                                       std::string(reinterpret_cast<const char*>(id.data()), 16)));
        files[n] = file;
    }
    void write_index(const fs::path& root, const std::vector<std::vector<int>>& pages) {
        const ojson manifest = {{"schema_version", 3},
                                {"revision", kRev},
                                {"initial_cursor", cursor(0)},
                                {"page_entries", 32}};
        ASSERT_TRUE(records_fixtures::set_attr(root, "user.morv.record-index.v3", manifest.dump()));
        for (size_t p = 0; p < pages.size(); ++p) {
            ojson records = ojson::array();
            for (int n : pages[p]) {
                const std::string rel = "/" + fs::relative(files.at(n), root).generic_string();
                records.push_back({{"record_id", id_text(n)}, {"path", rel}, {"is_dir", false}});
            }
            ojson page = {{"schema_version", 3}, {"revision", kRev}};
            if (p + 1 < pages.size()) {
                page["next_cursor"] = cursor(static_cast<int>(p) + 1);
            }
            page["records"] = records;
            ASSERT_TRUE(records_fixtures::set_attr(
                root, "user.morv.record-index.v3." + kRev + "." + cursor(static_cast<int>(p)),
                page.dump()));
        }
    }

    FileExplorerWidget& w() { return *widget; }
    void layout() {
        morv_ui::LayoutTree tree;
        morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
        auto root = widget->build_layout(tree, ctx);
        ASSERT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(800),
                                               morv_ui::AvailableSpace::definite(600)}));
        widget->apply_layout(tree, root, {0, 0});
        widget->take_structure_dirty();
    }
    void frame() {
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, *text, theme};
        widget->draw(ctx);
        widget->draw_overlay(ctx);
    }
    bool send(const Event& e) {
        morv_ui::EventContext ctx;
        widget->handle_event(e, ctx);
        return ctx.handled;
    }
    void type(std::string_view text_typed) {
        for (char c : text_typed) {
            send(Event::text_press(std::string(1, c)));
        }
    }
    std::vector<std::string> row_titles() const {
        std::vector<std::string> out;
        const auto& results = widget->search_popup().results();
        for (size_t i = 0; i < results.row_count(); ++i) {
            out.push_back(results.row(i)->title);
        }
        return out;
    }
    std::optional<size_t> row_titled(std::string_view title) const {
        const auto& results = widget->search_popup().results();
        for (size_t i = 0; i < results.row_count(); ++i) {
            if (results.row(i)->title == title) {
                return i;
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> selected_names() const {
        std::vector<std::string> out;
        for (const auto& p : widget->selected_paths()) {
            out.push_back(p.filename().string());
        }
        return out;
    }
};

TEST(WindowSearch, TypingOpensThePopupWhichKeepsTheKeyboardUntilEscape) {
    Fixture f;
    ASSERT_EQ(f.w().current_folder(), f.tmp / "one");
    EXPECT_TRUE(f.send(Event::text_press("p")));
    ASSERT_TRUE(f.w().search_open());
    f.type("lan");
    EXPECT_EQ(f.w().search_popup().query(), "plan");
    EXPECT_EQ(f.row_titles(), (std::vector<std::string>{"plan.txt"}));

    // Keys that would act on the listing belong to the field while the popup is open.
    f.w().run_command(cmd::SelectAll{});
    EXPECT_TRUE(f.send(Event::key_press(Key::Delete)));
    EXPECT_TRUE(fs::exists(f.tmp / "one" / "plan.txt"));
    EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
    EXPECT_FALSE(f.w().search_open());

    // Primary+F opens it again with the last query, selected so that typing replaces it.
    EXPECT_TRUE(f.send(Event::text_press("f", {.control = true})));
    ASSERT_TRUE(f.w().search_open());
    EXPECT_EQ(f.w().search_popup().query(), "plan");
    f.type("idea");
    EXPECT_EQ(f.w().search_popup().query(), "idea");
    // An open panel takes the keyboard from the popup.
    f.w().show_shortcuts();
    EXPECT_FALSE(f.w().search_open());
}

TEST(WindowSearch, PickingAHitOfTheListingSelectsItsEntry) {
    Fixture f;
    f.type("idea-2");
    const auto row = f.row_titled("idea-2.txt");
    ASSERT_TRUE(row);
    EXPECT_TRUE(f.w().search_popup().results().row(*row)->entry);
    EXPECT_TRUE(f.w().pick_search_row(*row));
    EXPECT_FALSE(f.w().search_open());
    EXPECT_EQ(f.selected_names(), (std::vector<std::string>{"idea-2.txt"}));
}

TEST(WindowSearch, PickingARecordRevealsItInItsFolder) {
    Fixture f;
    f.w().sync(f.state); // root one's second page
    f.w().sync(f.state); // root two
    f.type("idea-3");
    const auto row = f.row_titled("idea-3.txt");
    ASSERT_TRUE(row);
    EXPECT_FALSE(f.w().search_popup().results().row(*row)->entry);
    ASSERT_TRUE(f.w().pick_search_row(*row));
    EXPECT_FALSE(f.w().search_open());
    EXPECT_EQ(f.w().current_folder(), f.tmp / "two" / "drafts");
    EXPECT_EQ(f.selected_names(), (std::vector<std::string>{"idea-3.txt"}));
    EXPECT_EQ(f.w().back_history().back(), f.tmp / "one");
}

// Other programs reach the records this window indexed, with nothing injected: a record's
// address resolves although its file is not listed, and its "reveal" action opens it.
TEST(WindowSearch, OtherProgramsRevealTheRecordsTheWindowIndexed) {
    Fixture f;
    using Answer = std::expected<bool, std::string>;
    const std::string address = record_address(*morv_base::parse_uuid(id_text(3)));
    EXPECT_FALSE(f.w().resource_for({}, address)); // root two is not read yet
    EXPECT_EQ(f.w().invoke_action(2, "files.reveal-record", "\"" + id_text(3) + "\""),
              Answer(std::unexpected("collaborative record is not indexed yet")));
    f.w().sync(f.state);
    f.w().sync(f.state);

    const auto resource = f.w().resource_for({}, address);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->kind, "files.record");
    const morv_actions::ActionSpec* reveal = resource->find_action("reveal");
    ASSERT_NE(reveal, nullptr);
    const auto encoded = reveal->encode({});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(f.w().invoke_action(static_cast<uint8_t>(encoded->operation_type), encoded->action_id,
                                  encoded->payload),
              Answer(true));
    EXPECT_EQ(f.w().current_folder(), f.tmp / "two" / "drafts");
    EXPECT_EQ(f.selected_names(), (std::vector<std::string>{"idea-3.txt"}));

    // A record whose file lost its id is refused as the popup refuses it.
    ASSERT_EQ(::removexattr(f.files[1].c_str(), "user.morv.record-id"), 0);
    EXPECT_EQ(f.w().invoke_action(2, "files.reveal-record", "\"" + id_text(1) + "\""),
              Answer(std::unexpected("collaborative record is no longer available")));
    EXPECT_EQ(f.w().current_folder(), f.tmp / "two" / "drafts");
}

// Syncs until the folder shown is listed, for at most 10 s of real time.
bool sync_until_listed(Fixture& f) {
    for (int i = 0; i < 1000 && f.w().is_loading(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.w().sync(f.state);
    }
    return !f.w().is_loading();
}

// In the window a folder is listed on the listing thread, and one of 40,000 items is not there
// yet when a reveal opens it: the reveal waits for that listing, then selects its entry and
// brings the row into view; a newer move drops it.
TEST(WindowSearch, ARevealInALargeFolderSelectsItsEntryOnceTheListingLands) {
    Fixture f(true, ListingThread::Worker);
    f.w().sync(f.state);
    f.w().sync(f.state);
    const fs::path drafts = f.tmp / "two" / "drafts";
    for (int i = 0; i < 40000; ++i) {
        // Sorted before the record's file, which is the last row then.
        test_support::write_file(drafts / fmt::format("file-{:05}.txt", i), "");
    }
    struct Case {
        const char* what;
        std::function<void()> reveal;
        std::string selected;
    };
    using Answer = std::expected<bool, std::string>;
    const std::vector<Case> cases = {
        {"a record over the bus",
         [&] {
             EXPECT_EQ(f.w().invoke_action(2, "files.reveal-record", "\"" + id_text(3) + "\""),
                       Answer(true));
         },
         "idea-3.txt"},
        {"a file handed to the window", [&] { f.w().reveal(drafts / "file-20000.txt"); },
         "file-20000.txt"},
        {"a reveal followed by a move",
         [&] {
             f.w().reveal(drafts / "file-00007.txt");
             f.w().navigate_to(drafts); // moved again (here: into the same folder)
         },
         ""},
    };
    for (const Case& c : cases) {
        f.w().navigate_to(f.tmp / "one");
        ASSERT_TRUE(sync_until_listed(f)) << c.what;
        c.reveal();
        ASSERT_TRUE(sync_until_listed(f)) << c.what;
        ASSERT_EQ(f.w().entries().size(), 40001u) << c.what;
        EXPECT_EQ(f.w().current_folder(), drafts) << c.what;
        if (c.selected.empty()) {
            EXPECT_TRUE(f.selected_names().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(f.selected_names(), std::vector<std::string>{c.selected}) << c.what;
        f.layout();
        f.frame();
        f.layout();
        const auto row = morv_ui::find_anchor_by_id(f.w(), "file_row:" + c.selected);
        ASSERT_TRUE(row) << c.what;
        const morv_ui::Rect area = f.w().content_rect();
        EXPECT_GE(row->top, area.top) << c.what;
        EXPECT_LE(row->bottom, area.bottom + 0.5) << c.what;
    }
}

TEST(WindowSearch, ARecordWhoseFileNoLongerCarriesItIsRefused) {
    Fixture f;
    f.w().sync(f.state);
    f.w().sync(f.state);
    ASSERT_EQ(::removexattr(f.files[3].c_str(), "user.morv.record-id"), 0);
    f.type("idea-3");
    const auto row = f.row_titled("idea-3.txt");
    ASSERT_TRUE(row);
    EXPECT_FALSE(f.w().pick_search_row(*row));
    EXPECT_TRUE(f.w().search_open()); // the user can pick something else
    EXPECT_EQ(f.w().current_folder(), f.tmp / "one");
    EXPECT_EQ(f.w().status_message(), i18n::message("files-search-record-gone"));
    // Asked directly, a record that was never indexed is not there yet.
    EXPECT_EQ(f.w().reveal_record(*morv_base::parse_uuid(id_text(9))).error(),
              "collaborative record is not indexed yet");
}

// The same refusal in a German window: German on the status line, English to other programs.
TEST(WindowSearch, ARecordRefusalReadsGermanInAGermanWindow) {
    if (!german_process::in_german_window()) {
        return;
    }
    Fixture f;
    f.w().sync(f.state);
    f.w().sync(f.state);
    ASSERT_EQ(::removexattr(f.files[3].c_str(), "user.morv.record-id"), 0);
    f.type("idea-3");
    const auto row = f.row_titled("idea-3.txt");
    ASSERT_TRUE(row);
    EXPECT_FALSE(f.w().pick_search_row(*row));
    EXPECT_EQ(f.w().status_message(),
              std::optional<std::string>("Der gemeinsame Datensatz ist nicht mehr verfügbar"));
    using Answer = std::expected<bool, std::string>;
    EXPECT_EQ(f.w().invoke_action(2, "files.reveal-record", "\"" + id_text(3) + "\""),
              Answer(std::unexpected("collaborative record is no longer available")));
    EXPECT_EQ(f.w().search_providers().at(2)->name(), "Konten für entfernte Dateien");
}

TEST(WindowSearch, ResultsFollowTheScanWhileOpen) {
    Fixture f;
    f.type("idea");
    const std::string records = i18n::message("files-search-collaborative-records");
    auto record_rows = [&] {
        for (const auto& group : f.w().search_popup().results().groups) {
            if (group.name == records) {
                return group.rows.size();
            }
        }
        return size_t{0};
    };
    EXPECT_EQ(record_rows(), 1u);
    EXPECT_FALSE(f.w().search_popup().note_texts().empty()); // still reading the index
    f.w().sync(f.state);
    EXPECT_EQ(record_rows(), 2u);
    f.w().sync(f.state);
    EXPECT_EQ(record_rows(), 3u);
    EXPECT_EQ(f.w().search_popup().note_texts(), std::vector<std::string>{});
}

TEST(WindowSearch, PointerAndKeysPickFromTheDrawnList) {
    Fixture f;
    f.type("idea");
    f.frame();
    const SearchPopup& popup = f.w().search_popup();
    ASSERT_FALSE(popup.card().is_empty());
    EXPECT_EQ(popup.highlighted(), std::optional<size_t>(0));
    EXPECT_TRUE(f.send(Event::key_press(Key::Down)));
    EXPECT_EQ(popup.highlighted(), std::optional<size_t>(1));
    EXPECT_TRUE(f.send(Event::key_press(Key::Up)));
    EXPECT_TRUE(f.send(Event::key_press(Key::Up))); // stays on the first row
    EXPECT_EQ(popup.highlighted(), std::optional<size_t>(0));

    // A press on the second row picks it: the listing's idea-2.txt.
    std::optional<morv_ui::Point> second;
    for (const auto& line : popup.lines()) {
        if (line.kind == SearchPopupLine::Kind::Row && line.row == 1) {
            second = morv_ui::Point{popup.list_area().left + 100,
                                    popup.list_area().top + line.top + line.height / 2};
        }
    }
    ASSERT_TRUE(second);
    EXPECT_EQ(popup.row_at(*second), std::optional<size_t>(1));
    EXPECT_TRUE(f.send(Event::pointer_press(second->x, second->y)));
    EXPECT_FALSE(f.w().search_open());
    EXPECT_EQ(f.selected_names(), (std::vector<std::string>{"idea-2.txt"}));

    // A press beside the popup only closes it.
    f.type("plan");
    f.frame();
    EXPECT_TRUE(f.send(Event::pointer_press(2, 590)));
    EXPECT_FALSE(f.w().search_open());
    EXPECT_EQ(f.selected_names(), (std::vector<std::string>{"idea-2.txt"}));
}

TEST(WindowSearch, ThePopupIsInTheAccessibilityTreeAndItsHitsCanBeActivated) {
    Fixture f;
    f.type("idea-1");
    const auto tree = f.w().accessibility();
    ASSERT_TRUE(tree);
    const morv_ui::AccessNode* search = tree->find_by_id("files.search");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->role, morv_ui::Role::Dialog);
    ASSERT_FALSE(search->children.empty());
    EXPECT_EQ(search->children[0].role, morv_ui::Role::TextInput);
    EXPECT_EQ(search->children[0].value, std::optional<std::string>("idea-1"));
    const morv_ui::AccessNode* first = search->find_by_id("files-search-result:0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->label, std::optional<std::string>("idea-1.txt"));
    EXPECT_TRUE(first->selected);

    const auto activate = morv_ui::SemanticAction::of(morv_ui::SemanticActionKind::Default);
    EXPECT_FALSE(f.w().perform_semantic_action("files-search-result:99", activate));
    EXPECT_FALSE(f.w().perform_semantic_action("files-search-result:x", activate));
    EXPECT_TRUE(f.w().perform_semantic_action("files-search-result:0", activate));
    EXPECT_FALSE(f.w().search_open());
    EXPECT_EQ(f.selected_names(), (std::vector<std::string>{"idea-1.txt"}));
    EXPECT_EQ(f.w().accessibility()->find_by_id("files.search"), nullptr);
}

TEST(WindowSearch, WithoutWorkspaceRootsTheLoopRests) {
    if (fs::exists("/var/workspace")) {
        GTEST_SKIP() << "/var/workspace exists here and is searched without roots";
    }
    Fixture f(false);
    f.w().sync(f.state);
    EXPECT_FALSE(f.w().needs_idle_sync());
    f.type("plan");
    EXPECT_EQ(f.row_titles(), (std::vector<std::string>{"plan.txt"}));
    EXPECT_EQ(f.w().search_popup().note_texts(), std::vector<std::string>{});
}

} // namespace
