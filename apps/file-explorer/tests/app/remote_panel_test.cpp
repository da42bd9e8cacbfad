// The window's own way into the remote accounts: the "Remote Files" item of the menus, the
// menu of the accounts, and the remote folder panel (picking rows by keys, wheel and pointer,
// the row's menu, typing a name, the question before a delete, the refresh after a change).
// The WebDAV worker is replaced by one that records what it was asked and answers as told.
#include "panels/panel_geometry.hpp"
#include "remote/remote_session.hpp"
#include "root_fixture.hpp"

#include <morv_ui/context_menu.hpp>
#include <morv_ui/text_input.hpp>

#include <fmt/format.h>

#include <mutex>
#include <thread>

using namespace root_test;
using namespace file_explorer;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RemoteEntry;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::general_row_rect;
using file_explorer::panels::general_rows_shown;
using file_explorer::panels::panel_action_button_rect;
using file_explorer::panels::remote_prompt_rect;
using file_explorer::panels::RemoteFolderPart;
using morv_ui::Event;
using morv_ui::Key;

namespace {

constexpr const char* kAccounts = R"({"accounts": [
    {"id": "acct", "kind": "webdav", "display_name": "Home",
     "settings": {"server_url": "https://h.example/dav/"}},
    {"id": "off", "kind": "webdav", "enabled": false,
     "settings": {"server_url": "https://h.example/dav/"}}]})";

RemoteEntry entry(std::string name, bool folder = false) {
    RemoteEntry e;
    e.href = "https://h.example/dav/" + name + (folder ? "/" : "");
    e.name = std::move(name);
    e.is_collection = folder;
    return e;
}

std::vector<std::string> labels(const morv_ui::ContextMenu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) {
        out.push_back(item.separator ? "-" : item.label);
    }
    return out;
}

// A root over a start folder with two configured accounts, laid out at 800 x 600, whose remote
// worker records its calls and answers with the next queued outcome (a listing of `served`
// for a browse when nothing is queued).
struct PanelFixture : RootFixture {
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "xdg").c_str()};
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "templates").c_str()};
    struct Calls {
        std::mutex mutex;
        std::vector<std::vector<std::string>> seen;
        std::vector<RemoteDavOutcome> queued;
        std::vector<RemoteEntry> served;
    };
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    explicit PanelFixture(bool with_accounts = true) {
        if (with_accounts) {
            write_file(tmp / "xdg" / "morv" / "accounts.json", kAccounts);
        }
        // The constructor read no accounts yet (the file came after): a reload publishes them.
        w().reload();
        w().set_remote_worker([c = calls](const std::string&, const std::vector<std::string>& a,
                                          const std::filesystem::path&) -> RemoteDavOutcome {
            std::lock_guard lock(c->mutex);
            c->seen.push_back(a);
            if (!c->queued.empty()) {
                RemoteDavOutcome next = c->queued.front();
                c->queued.erase(c->queued.begin());
                return next;
            }
            return {RemoteDavOutcome::Listing{c->served}};
        });
        layout();
    }
    void layout() {
        morv_ui::LayoutTree tree;
        auto text = morv_ui::TextRenderer::fixed_advance();
        morv_ui::Theme theme = morv_ui::Theme::dark();
        morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
        auto root = w().build_layout(tree, ctx);
        ASSERT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(800),
                                               morv_ui::AvailableSpace::definite(600)}));
        w().apply_layout(tree, root, {0, 0});
        // The panel, its name field and any open menu are painted as the window paints them.
        morv_ui::Scene scene;
        morv_ui::DrawContext draw{scene, *text, theme};
        w().draw_overlay(draw);
    }
    void send(const Event& e) {
        morv_ui::EventContext ctx;
        w().handle_event(e, ctx);
    }
    void press_at(const morv_ui::Rect& r,
                  morv_ui::PointerButton button = morv_ui::PointerButton::Primary) {
        send(Event::pointer_press((r.left + r.right) / 2, (r.top + r.bottom) / 2, button));
    }
    // Chooses the open menu's item with this label, as a press on it does.
    void choose(std::string_view label) {
        const auto items = labels(w().context_menu());
        const auto it = std::ranges::find(items, label);
        ASSERT_NE(it, items.end()) << label;
        press_at(w().context_menu().item_rect(static_cast<size_t>(it - items.begin())));
    }
    void wait() {
        for (int i = 0; i < 5000 && w().jobs().remote_operation(); ++i) {
            w().poll_remote_operation();
            if (w().jobs().remote_operation())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(w().jobs().remote_operation());
        layout();
    }
    // The answer to the next operation.
    void queue_message(const std::string& text) {
        std::lock_guard lock(calls->mutex);
        calls->queued.emplace_back().value = RemoteDavOutcome::Message{text};
    }
    std::vector<std::vector<std::string>> seen() {
        std::lock_guard lock(calls->mutex);
        return calls->seen;
    }
    // Opens the account's folder through the menus, as a user does.
    void browse(std::vector<RemoteEntry> served) {
        calls->served = std::move(served);
        w().open_context_menu({200, 200});
        choose(msg("files-menu-remote-files"));
        choose("Home \u00B7 " + msg("files-remote-status-not-checked"));
        wait();
    }
    const RemoteFolderPart& part() { return *w().modal_panel()->remote; }
};

} // namespace

TEST(RemotePanel, MenusOfferRemoteFilesWhileAnAccountIsUsable) {
    for (const bool with_accounts : {false, true}) {
        PanelFixture f(with_accounts);
        const auto context = labels((f.w().open_context_menu({200, 200}), f.w().context_menu()));
        EXPECT_EQ(context.back() == msg("files-menu-remote-files"), with_accounts);
        f.w().run_command(cmd::ShowAppMenu{});
        const auto app = labels(f.w().context_menu());
        EXPECT_EQ(std::ranges::count(app, msg("files-menu-remote-files")), with_accounts ? 1 : 0);
    }
}

TEST(RemotePanel, TheAccountsMenuListsTheFolderOrTheDetails) {
    PanelFixture f;
    f.w().open_context_menu({200, 200});
    f.choose(msg("files-menu-remote-files"));
    EXPECT_EQ(labels(f.w().context_menu()),
              (std::vector<std::string>{"Home \u00B7 " + msg("files-remote-status-not-checked"),
                                        "WebDAV \u00B7 " + msg("files-remote-status-disabled")}));
    // A disabled account is not listed; its details say why.
    f.choose("WebDAV \u00B7 " + msg("files-remote-status-disabled"));
    EXPECT_TRUE(f.seen().empty());
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->lines[2], msg("files-remote-detail-disabled"));

    f.w().close_panel();
    f.browse({entry("Photos", true), entry("a.txt")});
    EXPECT_EQ(f.seen(), (std::vector<std::vector<std::string>>{{"browse", "acct"}}));
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->title, msg("files-remote-account-files", {{"account", "Home"}}));
    EXPECT_EQ(f.part().account_id, "acct");
    EXPECT_FALSE(f.part().selected);
}

TEST(RemotePanel, EachRowHasTheMenuOfItsKind) {
    PanelFixture f;
    f.browse({entry("Photos", true), entry("a.txt")});
    const std::vector<std::string> folder_items = {
        msg("files-remote-menu-create-folder"), msg("files-remote-menu-browse"), "-",
        msg("files-remote-menu-details"), msg("files-remote-menu-sign-in")};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), folder_items.begin(), folder_items.end());
        return head;
    };
    // Nothing picked: the folder's items only.
    f.send(Event::key_press(Key::Enter));
    EXPECT_EQ(labels(f.w().context_menu()), folder_items);
    f.send(Event::key_press(Key::Escape));
    EXPECT_FALSE(f.w().context_menu().is_open());
    ASSERT_TRUE(f.w().modal_panel()); // Escape closed the menu, not the panel

    f.send(Event::key_press(Key::Down));
    EXPECT_EQ(f.part().selected, 0u);
    f.send(Event::key_press(Key::Menu));
    EXPECT_EQ(labels(f.w().context_menu()),
              with({msg("files-remote-menu-rename"), msg("files-remote-menu-delete"), "-"}));
    f.send(Event::key_press(Key::Escape));

    // A press on a file's row picks it and opens its menu, which downloads.
    f.press_at(*general_row_rect({0, 0, 800, 600}, *f.w().modal_panel(), 1));
    EXPECT_EQ(f.part().selected, 1u);
    EXPECT_EQ(labels(f.w().context_menu()),
              with({msg("files-remote-menu-download"), msg("files-remote-menu-rename"),
                    msg("files-remote-menu-delete"), "-"}));
    f.choose(msg("files-remote-menu-download"));
    f.wait();
    EXPECT_EQ(f.seen().back(),
              (std::vector<std::string>{"download", "acct", "https://h.example/dav/a.txt"}));
}

TEST(RemotePanel, NamesAreTypedInThePanel) {
    PanelFixture f;
    f.browse({entry("a.txt")});
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::F2));
    EXPECT_EQ(f.part().prompt, msg("files-remote-name-prompt-rename", {{"name", "a.txt"}}));
    EXPECT_TRUE(f.part().typing);
    EXPECT_EQ(f.w().remote_name_input().text(), "a.txt");
    ASSERT_TRUE(remote_prompt_rect({0, 0, 800, 600}, *f.w().modal_panel()));

    // Escape leaves the name, not the panel; nothing is renamed.
    f.send(Event::key_press(Key::Escape));
    EXPECT_FALSE(f.part().prompt);
    ASSERT_TRUE(f.w().modal_panel());

    f.send(Event::key_press(Key::F2));
    f.send(Event::text_press("b.txt")); // replaces the selected name
    f.queue_message("Renamed remote file");
    f.send(Event::key_press(Key::Enter));
    f.wait();
    const auto seen = f.seen();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1],
              (std::vector<std::string>{"rename", "acct", "https://h.example/dav/a.txt", "b.txt"}));
    EXPECT_FALSE(f.part().prompt);

    // A new folder: the field starts with "New Folder"; an empty name sends nothing.
    f.w().open_remote_entry_menu({100, 100});
    f.choose(msg("files-remote-menu-create-folder"));
    EXPECT_EQ(f.part().prompt, msg("files-remote-name-prompt-folder"));
    EXPECT_EQ(f.w().remote_name_input().text(), msg("files-new-folder-default-name"));
    f.send(Event::key_press(Key::Backspace));
    f.send(Event::key_press(Key::Enter));
    EXPECT_TRUE(f.part().typing);
    f.send(Event::text_press("  Reports "));
    f.queue_message("Created remote folder");
    f.send(Event::key_press(Key::Enter));
    f.wait();
    ASSERT_GE(f.seen().size(), 4u);
    EXPECT_EQ(f.seen()[3], (std::vector<std::string>{"create-folder", "acct", "Reports"}));
    EXPECT_EQ(f.w().status_message(), msg("files-remote-folder-created"));
}

TEST(RemotePanel, ADeleteIsAskedFirstAndThePanelFollowsTheServer) {
    PanelFixture f;
    f.browse({entry("a.txt"), entry("b.txt")});
    f.send(Event::key_press(Key::End));
    EXPECT_EQ(f.part().selected, 1u);

    // The question is answered no: nothing is deleted, the folder stays.
    f.send(Event::key_press(Key::Delete));
    EXPECT_EQ(f.part().prompt, msg("files-remote-delete-question", {{"name", "b.txt"}}));
    EXPECT_EQ(f.w().modal_panel()->confirm, ConfirmKind::RemoteDelete);
    f.send(Event::key_press(Key::Escape));
    EXPECT_FALSE(f.w().modal_panel()->confirm);
    // Moving to another row leaves the question too: Enter then never deletes the row before.
    f.send(Event::key_press(Key::Delete));
    f.send(Event::key_press(Key::Up));
    EXPECT_FALSE(f.w().modal_panel()->confirm);
    EXPECT_FALSE(f.part().prompt);
    EXPECT_EQ(f.part().selected, 0u);
    f.send(Event::key_press(Key::End));
    EXPECT_EQ(f.seen().size(), 1u);

    // Answered yes with the panel's button: the delete runs, then the folder is listed again
    // into the same panel and the confirmation stays the status message.
    f.send(Event::key_press(Key::Delete));
    f.queue_message("Deleted remote file");
    f.calls->served = {entry("a.txt")};
    f.press_at(*panel_action_button_rect({0, 0, 800, 600}, f.w().modal_panel()));
    f.wait();
    f.wait(); // the listing that follows the change
    const auto seen = f.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (std::vector<std::string>{"delete", "acct", "https://h.example/dav/b.txt"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"browse", "acct"}));
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->lines,
              std::vector<std::string>{msg("files-remote-row-file", {{"name", "a.txt"}})});
    EXPECT_EQ(f.part().selected, std::nullopt); // the picked row is gone
    EXPECT_EQ(f.w().status_message(), msg("files-remote-file-deleted"));
}

TEST(RemotePanel, LongFoldersScrollToThePickedRow) {
    PanelFixture f;
    std::vector<RemoteEntry> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(entry(fmt::format("f{:02}", i)));
    f.browse(many);
    const morv_ui::Rect bounds{0, 0, 800, 600};
    const size_t shown = general_rows_shown(bounds, *f.w().modal_panel());
    ASSERT_GT(shown, 0u);
    ASSERT_LT(shown, 40u);

    f.send(Event::key_press(Key::End));
    EXPECT_EQ(f.part().selected, 39u);
    EXPECT_EQ(f.part().first_row, 40 - shown);
    f.send(Event::key_press(Key::PageUp));
    EXPECT_EQ(f.part().selected, 29u);
    EXPECT_LE(f.part().first_row, 29u);
    f.send(Event::key_press(Key::Home));
    EXPECT_EQ(f.part().first_row, 0u);

    // The wheel scrolls without picking; a press then picks the row under the pointer.
    f.send(Event::scroll(400, 300, 0, 1));
    EXPECT_EQ(f.part().first_row, 3u);
    f.press_at(*general_row_rect(bounds, *f.w().modal_panel(), 0));
    EXPECT_EQ(f.part().selected, 3u);
    f.send(Event::key_press(Key::Escape)); // the row's menu, which took the press
    f.send(Event::scroll(400, 300, 0, 100));
    EXPECT_EQ(f.part().first_row, 40 - shown); // never past the last row
}

TEST(RemotePanel, RefusalsAreShown) {
    PanelFixture f;
    f.browse({entry("a.txt")});
    // The listing is gone after a change until the next browse: the entry is no longer known.
    f.w().run_command(cmd::RunRemoteOperation{{"download", "acct", "https://h.example/dav/x"}});
    EXPECT_EQ(f.w().status_message(), msg("files-remote-file-gone"));
    f.w().run_command(cmd::ShowRemoteAccountDetails{"gone"});
    EXPECT_EQ(f.w().status_message(), msg("files-remote-account-gone"));
    EXPECT_EQ(f.seen().size(), 1u);
}
