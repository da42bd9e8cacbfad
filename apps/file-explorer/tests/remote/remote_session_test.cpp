// The remote session on its own, over a stand-in window: the checks a start asks of the
// window, the menu of a picked row as commands, and a folder listed again in place after a
// change made from its panel. Jobs run at once on the calling thread.
#include "i18n/i18n.hpp"
#include "panels/panel_geometry.hpp"
#include "remote/remote_session.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace file_explorer;
using file_explorer::jobs::BackgroundJobs;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RemoteEntry;
using file_explorer::panels::ModalPanel;
using file_explorer::panels::RemoteFolderPart;
using file_explorer::remote::RemoteAccountUse;
using file_explorer::remote::RemoteMenuItem;
using file_explorer::remote::RemoteSession;
using file_explorer::remote::RemoteSessionContext;
using file_explorer::remote::RemoteWorker;
using morv_ui::Event;
using morv_ui::Key;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

namespace {

std::string msg(std::string_view id, const i18n::MessageArgs& args = {}) {
    return i18n::message_with_args(id, args);
}

constexpr const char* kAccounts = R"({"accounts": [
    {"id": "acct", "kind": "webdav", "display_name": "Home",
     "settings": {"server_url": "https://h.example/dav/"}}]})";

const morv_ui::Rect kWindow{0, 0, 800, 600};

RemoteEntry entry(std::string name, bool folder = false) {
    RemoteEntry e;
    e.href = "https://h.example/dav/" + name + (folder ? "/" : "");
    e.name = std::move(name);
    e.is_collection = folder;
    return e;
}

// The window as the session sees it, recorded; the worker set on the session answers with the
// next queued outcome, else a listing of `served`.
struct Window {
    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "xdg").c_str()};
    bool accounts_written = (write_file(tmp / "xdg" / "morv" / "accounts.json", kAccounts), true);
    std::optional<ModalPanel> panel;
    size_t panels_opened = 0;
    std::vector<std::string> statuses;
    std::vector<std::string> failures; // the statuses said as failures
    std::vector<std::vector<RemoteMenuItem>> menus;
    size_t relists = 0;
    std::filesystem::path folder = "/work/here";
    bool archive = false;
    std::map<std::string, RemoteAccountUse, std::less<>> accounts{
        {"acct", RemoteAccountUse::Usable}};
    RemoteWorker service;
    BackgroundJobs jobs{{}, [](std::function<void()> task) {
                            task();
                            return true;
                        }};
    struct Call {
        std::vector<std::string> arguments;
        std::filesystem::path folder;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::vector<RemoteDavOutcome> queued;
    std::vector<RemoteEntry> served;
    RemoteSession session{context()};

    Window() {
        session.set_worker([this](const std::string&, const std::vector<std::string>& arguments,
                                  const std::filesystem::path& at) -> RemoteDavOutcome {
            calls.push_back({arguments, at});
            if (!queued.empty()) {
                RemoteDavOutcome next = queued.front();
                queued.erase(queued.begin());
                return next;
            }
            return {RemoteDavOutcome::Listing{served}};
        });
    }

    RemoteSessionContext context() {
        RemoteSessionContext ctx;
        ctx.jobs = &jobs;
        ctx.set_status = [this](std::string text) {
            statuses.push_back(std::move(text));
        };
        ctx.set_failure = [this](std::string text) {
            failures.push_back(text);
            statuses.push_back(std::move(text));
        };
        ctx.mark_dirty = [] {
        };
        ctx.shown_panel = [this] {
            return panel ? &*panel : nullptr;
        };
        ctx.open_panel = [this](ModalPanel p) {
            panel = std::move(p);
            ++panels_opened;
        };
        ctx.open_menu = [this](std::vector<RemoteMenuItem> items, morv_ui::Point) {
            menus.push_back(std::move(items));
        };
        ctx.current_folder = [this] {
            return folder;
        };
        ctx.in_archive = [this] {
            return archive;
        };
        ctx.relist_folder = [this] {
            ++relists;
        };
        ctx.account_use = [this](std::string_view id) {
            const auto it = accounts.find(id);
            return it == accounts.end() ? RemoteAccountUse::Gone : it->second;
        };
        ctx.service_worker = [this] {
            return service;
        };
        return ctx;
    }
    // Runs the operation and applies its outcome.
    void run(std::vector<std::string> arguments) {
        session.run_operation(std::move(arguments));
        session.poll();
    }
    void send(const Event& event) {
        morv_ui::EventContext ctx;
        (void)session.handle_event(event, ctx, kWindow);
    }
    void browse(std::vector<RemoteEntry> entries) {
        served = std::move(entries);
        run({"browse", "acct"});
    }
    RemoteFolderPart& part() { return *panel->remote; }
};

} // namespace

TEST(RemoteSession, StartsAskTheWindowAboutTheAccountAndTheFolder) {
    Window w;
    w.accounts["off"] = RemoteAccountUse::Disabled;
    w.browse({entry("a.txt")});
    const std::string href = entry("a.txt").href;
    struct Case {
        std::vector<std::string> arguments;
        bool in_archive;
        std::string refusal; // empty: started
    };
    const Case cases[] = {
        {{"browse", "gone"}, false, "remote account is no longer available"},
        {{"browse", "off"}, false, "remote account is disabled"},
        {{"download", "acct", href}, true, i18n::message("files-archive-read-only")},
        // Only a download writes into the folder: the rest run inside an archive too.
        {{"browse", "acct"}, true, ""},
        {{"download", "acct", href}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        w.archive = c.in_archive;
        w.calls.clear();
        const auto started = w.session.start_operation(c.arguments);
        EXPECT_EQ(started ? "" : started.error(), c.refusal);
        const std::vector<Window::Call> expected =
            c.refusal.empty() ? std::vector<Window::Call>{{c.arguments, w.folder}}
                              : std::vector<Window::Call>{};
        EXPECT_EQ(w.calls, expected);
        w.session.poll();
    }
    // Started from the window, a refusal is said as a failure: it stays long enough to read.
    EXPECT_TRUE(w.failures.empty());
    w.session.run_operation({"browse", "gone"});
    EXPECT_EQ(w.failures, std::vector<std::string>{msg("files-remote-account-gone")});

    // The services' worker stands in for the one set on the session (the panel closed: a
    // change made from it would list it again).
    w.panel.reset();
    std::vector<std::vector<std::string>> served_by_service;
    w.service = [&](const std::string&, const std::vector<std::string>& arguments,
                    const std::filesystem::path&) -> RemoteDavOutcome {
        served_by_service.push_back(arguments);
        return {RemoteDavOutcome::Message{"done"}};
    };
    w.calls.clear();
    w.run({"create-folder", "acct", "New"});
    EXPECT_TRUE(w.calls.empty());
    EXPECT_EQ(served_by_service,
              (std::vector<std::vector<std::string>>{{"create-folder", "acct", "New"}}));
    EXPECT_EQ(w.statuses.back(), "done");
}

TEST(RemoteSession, ARowsMenuNamesItsEntryByHref) {
    Window w;
    w.browse({entry("Photos", true), entry("a.txt")});
    ASSERT_TRUE(w.panel && w.panel->remote);
    const std::vector<RemoteMenuItem> folder_items = {
        {msg("files-remote-menu-create-folder"),
         cmd::BeginRemoteName{{"create-folder", "acct"},
                              msg("files-remote-name-prompt-folder"),
                              msg("files-new-folder-default-name")}},
        {msg("files-remote-menu-browse"), cmd::RunRemoteOperation{{"browse", "acct"}}},
        {{}, std::nullopt, true},
        {msg("files-remote-menu-details"), cmd::ShowRemoteAccountDetails{"acct", false}},
        {msg("files-remote-menu-sign-in"), cmd::ShowRemoteAccountDetails{"acct", true}},
    };
    auto with = [&](std::vector<RemoteMenuItem> head) {
        head.insert(head.end(), folder_items.begin(), folder_items.end());
        return head;
    };
    const std::string file = entry("a.txt").href;
    const std::string folder = entry("Photos", true).href;

    w.send(Event::key_press(Key::Menu)); // nothing picked: the folder's items
    w.send(Event::key_press(Key::Down));
    w.send(Event::key_press(Key::Menu));
    w.send(Event::key_press(Key::End));
    w.send(Event::key_press(Key::Enter));
    ASSERT_EQ(w.menus.size(), 3u);
    EXPECT_EQ(w.menus[0], folder_items);
    EXPECT_EQ(
        w.menus[1],
        with({{msg("files-remote-menu-rename"),
               cmd::BeginRemoteName{{"rename", "acct", folder},
                                    msg("files-remote-name-prompt-rename", {{"name", "Photos"}}),
                                    "Photos"}},
              {msg("files-remote-menu-delete"), cmd::ConfirmRemoteDelete{"acct", folder, "Photos"}},
              {{}, std::nullopt, true}}));
    EXPECT_EQ(
        w.menus[2],
        with({{msg("files-remote-menu-download"),
               cmd::RunRemoteOperation{{"download", "acct", file}}},
              {msg("files-remote-menu-rename"),
               cmd::BeginRemoteName{{"rename", "acct", file},
                                    msg("files-remote-name-prompt-rename", {{"name", "a.txt"}}),
                                    "a.txt"}},
              {msg("files-remote-menu-delete"), cmd::ConfirmRemoteDelete{"acct", file, "a.txt"}},
              {{}, std::nullopt, true}}));

    // An empty folder has no row to pick: its one line is no entry.
    w.menus.clear();
    w.browse({});
    w.send(Event::key_press(Key::Down));
    EXPECT_FALSE(w.part().selected);
    w.send(Event::key_press(Key::Enter));
    ASSERT_EQ(w.menus.size(), 1u);
    EXPECT_EQ(w.menus[0], folder_items);
}

// A change made from the open panel lists the folder again into the same panel: the picked
// row, the scroll and a name being typed meanwhile stay while they still fit, and the change's
// confirmation stays the status message.
TEST(RemoteSession, AChangeListsThePanelAgainInPlace) {
    Window w;
    std::vector<RemoteEntry> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(entry("f" + std::to_string(i)));
    w.browse(many);
    ASSERT_EQ(w.panels_opened, 1u);
    EXPECT_EQ(w.statuses.back(), msg("files-remote-loaded", {{"count", 40}}));
    w.send(Event::key_press(Key::End));
    ASSERT_EQ(w.part().selected, 39u);
    const size_t first = w.part().first_row;
    ASSERT_GT(first, 0u);

    // The rename ends; the listing that follows has one entry fewer than the picked row needs,
    // and a name is being typed for another row when it arrives.
    w.queued.emplace_back().value = RemoteDavOutcome::Message{"Renamed remote file"};
    many.pop_back();
    w.served = many;
    w.session.run_operation({"rename", "acct", entry("f39").href, "g"});
    w.send(Event::key_press(Key::Up));
    w.send(Event::key_press(Key::F2));
    ASSERT_TRUE(w.part().typing);
    w.session.poll(); // the rename's confirmation; the browse starts
    EXPECT_FALSE(w.session.listings().contains("acct"));
    w.session.poll(); // the listing
    ASSERT_EQ(w.calls.size(), 3u);
    EXPECT_EQ(w.calls[2].arguments, (std::vector<std::string>{"browse", "acct"}));
    EXPECT_EQ(w.panels_opened, 2u);
    EXPECT_EQ(w.panel->lines.size(), 39u);
    EXPECT_EQ(w.part().selected, 38u);
    EXPECT_EQ(w.part().first_row, first);
    EXPECT_TRUE(w.part().typing);
    EXPECT_EQ(w.part().prompt, msg("files-remote-name-prompt-rename", {{"name", "f38"}}));
    EXPECT_EQ(w.session.name_input().text(), "f38");
    EXPECT_EQ(w.statuses.back(), msg("files-remote-file-renamed"));
    EXPECT_EQ(w.session.listings().at("acct").size(), 39u);

    // With the panel gone, a change leaves the listing for the next browse and opens nothing.
    w.panel.reset();
    w.queued.emplace_back().value = RemoteDavOutcome::Message{"Deleted remote file"};
    w.run({"delete", "acct", entry("f0").href});
    EXPECT_EQ(w.calls.size(), 4u);
    EXPECT_FALSE(w.panel);
    EXPECT_FALSE(w.session.listings().contains("acct"));

    // A download lists the local folder again.
    w.browse({entry("a.txt")});
    w.queued.emplace_back().value = RemoteDavOutcome::Downloaded{w.folder / "a.txt"};
    w.run({"download", "acct", entry("a.txt").href});
    EXPECT_EQ(w.relists, 1u);
    EXPECT_EQ(w.statuses.back(), msg("files-remote-downloaded", {{"path", "/work/here/a.txt"}}));
}
