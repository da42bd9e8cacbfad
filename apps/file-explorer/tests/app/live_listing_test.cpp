// The window's listing as the window keeps it: listed on its own thread, brought up to date by
// the kernel's change notices, with sorts, hidden items shown and hidden and view switches in
// between, and the listings that arrive taken late (as when frames are slow). Driven through
// random interleavings; after each round it settles on what a fresh listing of the folder holds,
// in the same order (rows that tie under the key may stand in the order they were listed in),
// each row found by its address through the window's published resources. Files that are never
// touched, with names right beside the ones that change, are found by their address all along.
#include "actions/addresses.hpp"
#include "app/files_app.hpp"
#include "layout_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace file_explorer;
using namespace std::chrono_literals;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

struct Window {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "start").c_str()};
    std::unique_ptr<FileExplorerWidget> widget;
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::State state{clock};

    fs::path dir() const { return tmp / "folder"; }
    // As the window does: listed on a thread of its own, changes learnt from the kernel. The
    // clock stands still, so no tick of the timed schedule lists the folder.
    void open(ListingSetup listing = ListingSetup(ListingThread::Worker)) {
        widget = std::make_unique<FileExplorerWidget>(
            tmp / "config", tmp / "home", morv_ui::UserDirs(), clock, std::move(listing), dir());
    }
    FileExplorerWidget& w() { return *widget; }
    folder::ListingOrder order() const {
        return {static_cast<folder::SortKey>(widget->sort_column()), widget->descending(),
                widget->show_hidden()};
    }
    void frame() {
        ASSERT_TRUE(chrome_test::lay_out_root(*widget, 900, 600, text.get()));
        const morv_ui::Theme theme = morv_ui::Theme::dark();
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, *text, theme};
        widget->draw_with_presence(ctx);
    }
    std::optional<morv_actions::Resource> resource_of(const fs::path& path) const {
        return widget->resource_for({}, actions::entry_address(path));
    }
};

// The window's listing holds what a fresh listing holds, in the same order up to rows that tie
// under the key, and each of its rows is found by its address.
::testing::AssertionResult true_to_folder(const Window& win) {
    const auto fresh = folder::list_for_view(nullptr, win.dir(), win.order());
    if (!fresh) {
        return ::testing::AssertionFailure() << fresh.error();
    }
    const folder::ListingOrder order = win.order();
    std::vector<folder::FileEntry> shown = win.widget->entries().to_vector();
    std::vector<folder::FileEntry> listed = fresh->to_vector();
    for (size_t i = 1; i < shown.size(); ++i) {
        if (folder::compare_entries(order.key, order.descending, shown[i - 1], shown[i]) > 0) {
            return ::testing::AssertionFailure()
                   << "out of order: " << shown[i - 1].name << " before " << shown[i].name;
        }
    }
    auto within_ties_by_path = [&](const folder::FileEntry& a, const folder::FileEntry& b) {
        const int c = folder::compare_entries(order.key, order.descending, a, b);
        return c != 0 ? c < 0 : a.path < b.path;
    };
    std::sort(shown.begin(), shown.end(), within_ties_by_path);
    std::sort(listed.begin(), listed.end(), within_ties_by_path);
    std::vector<std::string> missing, stale;
    for (const auto& e : listed) {
        if (!std::binary_search(shown.begin(), shown.end(), e, within_ties_by_path)) {
            missing.push_back(e.name);
        }
    }
    for (const auto& e : shown) {
        if (!std::binary_search(listed.begin(), listed.end(), e, within_ties_by_path)) {
            stale.push_back(e.name);
        }
    }
    if (!missing.empty() || !stale.empty() || shown.size() != listed.size()) {
        auto first = [](const std::vector<std::string>& v) {
            return v.empty() ? std::string("-") : v.front();
        };
        return ::testing::AssertionFailure()
               << missing.size() << " names on disk not shown (first " << first(missing) << "), "
               << stale.size() << " shown as they no longer are (first " << first(stale) << ")";
    }
    for (const auto& e : listed) {
        const auto resource = win.resource_of(e.path);
        if (!resource || resource->title != e.name) {
            return ::testing::AssertionFailure() << e.name << " is not found by its address";
        }
    }
    return ::testing::AssertionSuccess();
}

// Takes what the window's listing thread and the kernel's notices bring until the listing is
// true to the folder, or a minute has passed (a loaded machine can take seconds).
void settle(Window& win) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        win.w().sync(win.state);
        if (!win.w().is_loading() && true_to_folder(win)) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

std::string churn_name(std::mt19937& rng) {
    // Hidden ones among them; each sorts right beside a file that stays ("Item-7" ties with
    // "item-7" under the name key), and none is one of those.
    static const char* const kStems[] = {"item-", "Item-", ".item-"};
    static const char* const kEnds[] = {"", "a", "-"};
    const unsigned stem = rng() % 3;
    return kStems[stem] + std::to_string(rng() % 60) + kEnds[stem == 0 ? 1 + rng() % 2 : rng() % 3];
}

TEST(LiveListing, ChangesSortsAndLateListingsLeaveTheListingTrueToTheFolder) {
    for (const unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Window win;
        std::mt19937 rng(seed);
        std::vector<fs::path> stays;
        for (int i = 0; i < 60; ++i) {
            stays.push_back(win.dir() / ("item-" + std::to_string(i)));
            write_file(stays.back(), std::string(static_cast<size_t>(i % 7), 's'));
        }
        for (int i = 0; i < 40; ++i) {
            write_file(win.dir() / churn_name(rng), "c");
        }
        win.open();
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (int step = 0; step < 40; ++step) {
                const unsigned what = rng() % 100;
                if (what < 50) {
                    const fs::path path = win.dir() / churn_name(rng);
                    std::error_code ec;
                    switch (rng() % 4) {
                    case 0:
                        write_file(path, std::string(rng() % 9, 'c'));
                        break;
                    case 1:
                        fs::remove(path, ec);
                        break;
                    case 2:
                        fs::rename(path, win.dir() / churn_name(rng), ec);
                        break;
                    case 3:
                        if (fs::exists(path)) {
                            write_file(path, std::string(rng() % 9, 'w')); // written to
                        }
                        break;
                    }
                } else if (what < 62) {
                    const auto key = static_cast<folder::SortKey>(rng() % 4);
                    if (rng() % 2) {
                        win.w().run_command(cmd::SetSortKey{key});
                    } else {
                        win.w().run_command(cmd::FlipSortDirection{});
                    }
                } else if (what < 65) {
                    win.w().run_command(cmd::ToggleHidden{});
                } else if (what < 68) {
                    win.w().run_command(cmd::SetViewMode{rng() % 2 == 1});
                    win.frame();
                } else if (what < 88) {
                    win.w().sync(win.state);
                    if (rng() % 4 == 0) {
                        win.frame();
                    }
                } else {
                    // The UI thread busy for a while: listings arrive and wait to be taken.
                    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 15));
                }
                if (!win.w().is_loading()) {
                    for (const fs::path& path : stays) {
                        ASSERT_TRUE(win.resource_of(path))
                            << path.filename() << " exists but is not found by its address";
                    }
                }
            }
            // Settled: the notices of every change have been read and their listings applied.
            settle(win);
            ASSERT_TRUE(true_to_folder(win));
            win.frame();
        }
    }
}

// How an invocation was answered, as a caller reads it.
std::string said(const std::expected<bool, std::string>& answer) {
    return answer ? (*answer ? "handled" : "unhandled") : "refused: " + answer.error();
}

// Holds the listings of the folder while closed, as a listing of a large folder takes long.
class Door {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
        --waiting_;
    }
    void set_open(bool open) {
        std::lock_guard lock(mutex_);
        open_ = open;
        cv_.notify_all();
    }
    bool wait_for_listing() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 60s, [&] { return waiting_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int waiting_ = 0;
    bool open_ = true;
};

// After a file operation the folder is listed again; until that listing comes, the listing
// shown stays, and the actions other programs address to its files act on them.
TEST(LiveListing, ActionsByAddressReachTheirFilesWhileTheFolderIsListedAgain) {
    Window win;
    for (int i = 0; i < 400; ++i) { // more than is listed on the window's own thread
        write_file(win.dir() / ("file-" + std::to_string(1000 + i)), "x");
    }
    Door door;
    ListingSetup listing(ListingThread::Worker);
    listing.lister = [&](const fs::path& path) {
        door.pass();
        return list_folder_or_archive(path);
    };
    win.open(std::move(listing));
    settle(win); // the first listing comes from the worker
    ASSERT_EQ(win.w().entries().size(), 400u);
    auto list = [](std::initializer_list<std::string> items) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& item : items) {
            array.push_back(item);
        }
        return array.dump();
    };
    auto address = [&](int i) {
        return actions::entry_address(win.dir() / ("file-" + std::to_string(1000 + i)));
    };

    door.set_open(false);
    EXPECT_EQ(said(win.w().invoke_action(1, "files.entry-command", list({"trash", address(1)}))),
              "handled");
    ASSERT_TRUE(door.wait_for_listing());
    // The listing after the trash is under way: the window goes on showing the folder.
    EXPECT_FALSE(win.w().is_loading());
    EXPECT_EQ(win.w().entries().size(), 400u);
    EXPECT_EQ(said(win.w().invoke_action(1, "files.rename", list({address(2), "renamed"}))),
              "handled");
    EXPECT_EQ(said(win.w().invoke_action(1, "files.entry-command", list({"trash", address(3)}))),
              "handled");
    EXPECT_TRUE(win.resource_of(win.dir() / "file-1004"));

    door.set_open(true);
    settle(win);
    EXPECT_TRUE(true_to_folder(win));
    EXPECT_TRUE(fs::exists(win.dir() / "renamed"));
    EXPECT_EQ(win.w().entries().size(), 398u);
}

// A folder gone by the time it is listed again shows why, as when it is first opened.
TEST(LiveListing, AFolderGoneWhenListedAgainShowsItsError) {
    Window win;
    write_file(win.dir() / "a.txt", "x");
    win.open();
    settle(win);
    ASSERT_EQ(win.w().entries().size(), 1u);
    fs::remove_all(win.dir());
    win.w().run_command(cmd::Refresh{});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!win.w().load_error() && std::chrono::steady_clock::now() < deadline) {
        win.w().sync(win.state);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(win.w().load_error());
    EXPECT_TRUE(win.w().entries().empty());
}

} // namespace
