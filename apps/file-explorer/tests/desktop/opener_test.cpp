// Opening items: archives and folders are browsed, files go to the document opener or to the
// desktop's default application (a fake xdg-open here), the terminal starts in the current
// folder; programs are found only in absolute search-path entries and never through a shell.
#include "actions/addresses.hpp"
#include "app/files_app.hpp"
#include "archive_fixtures.hpp"
#include "desktop/opener.hpp"
#include "desktop/spawn.hpp"
#include "i18n/i18n.hpp"
#include "layout_test_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace file_explorer;
using file_explorer::desktop::DocumentOpenerAnswer;
using file_explorer::desktop::find_program;
using file_explorer::desktop::open_with_default_application;
using file_explorer::desktop::set_document_opener;
using file_explorer::desktop::spawn_detached;
using file_explorer::desktop::spawn_in_folder;
using file_explorer::desktop::spawn_watched;
using test_support::ScopedEnv;
using test_support::TempDir;
namespace fs = std::filesystem;

namespace {

void write_script(const fs::path& path, const std::string& body, fs::perms mode = fs::perms(0755)) {
    test_support::write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, mode);
}

// Waits for a file that a started program writes (the program runs on its own). The bound
// only ends a hung test; no speed is asserted.
bool wait_for_file(const fs::path& path) {
    for (int i = 0; i < 2000; ++i) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The recorder writes its lines to a temporary file and renames it, so a reader never sees
// half a record. Arguments are NUL-terminated: any byte but NUL survives. PATH holds only the
// fake programs, so the script uses shell built-ins and the absolute mv.
const char* const kRecorder =
    "out=\"${0%/*}/record\"\n"
    "{ pwd -P; printf '%s\\n' \"$#\"; for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done; } "
    "> \"$out.tmp\" && /bin/mv \"$out.tmp\" \"$out\"\n";

struct Record {
    std::string folder;
    int argc = -1;
    std::vector<std::string> argv; // argv[0] first
};

Record read_record(const fs::path& path) {
    const std::string text = test_support::read_file(path);
    Record r;
    const size_t first = text.find('\n');
    const size_t second = text.find('\n', first + 1);
    r.folder = text.substr(0, first);
    r.argc = std::stoi(text.substr(first + 1, second - first - 1));
    std::string rest = text.substr(second + 1);
    size_t at = 0;
    while (at < rest.size()) {
        const size_t nul = rest.find('\0', at);
        r.argv.push_back(rest.substr(at, nul - at));
        at = nul + 1;
    }
    return r;
}

// No child of this process is left over (the started program was handed away and the
// intermediate process reaped).
bool no_child_left() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// A clock the test moves while the opener's waiter reads it on a thread of its own.
class SteppedClock final : public morv_base::Clock {
public:
    morv_base::MonoInstant now() const override { return now_.load(); }
    void advance(std::chrono::steady_clock::duration by) { now_.store(now_.load() + by); }

private:
    std::atomic<morv_base::MonoInstant> now_{morv_base::MonoInstant{} + std::chrono::hours(1)};
};

struct Fixture {
    TempDir tmp;
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<ScopedEnv> path_env;
    std::unique_ptr<FileExplorerWidget> widget;

    explicit Fixture(std::shared_ptr<morv_base::Clock> clock = morv_base::system_clock()) {
        fs::create_directories(tmp / "start");
        fs::create_directories(tmp / "bin");
        roots = std::make_unique<ScopedEnv>("MORV_WORKSPACE_ROOTS", (tmp / "start").c_str());
        path_env = std::make_unique<ScopedEnv>("PATH", (tmp / "bin").c_str());
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), std::move(clock));
    }
    ~Fixture() { set_document_opener({}); }
    FileExplorerWidget& w() { return *widget; }
    fs::path start() const { return tmp / "start"; }
    fs::path bin() const { return tmp / "bin"; }
    void lay_out() {
        const auto text = morv_ui::TextRenderer::fixed_advance();
        ASSERT_TRUE(chrome_test::lay_out_root(*widget, 800, 600, text.get()));
    }
    // Whether a frame drawn now shows `text` in the status bubble.
    bool bubble_shows(const std::string& text) {
        morv_ui::Scene scene;
        const auto renderer = morv_ui::TextRenderer::fixed_advance();
        const morv_ui::Theme theme = morv_ui::Theme::dark().with_reduced_motion(true);
        morv_ui::DrawContext ctx{scene, *renderer, theme};
        widget->draw_overlay(ctx);
        return scene.find_text(text) != nullptr;
    }
};

TEST(FindProgram, OnlyAbsoluteSearchPathEntriesCount) {
    TempDir tmp;
    const fs::path bin = tmp / "bin";
    const fs::path other = tmp / "other";
    write_script(bin / "tool", "exit 0\n");
    write_script(other / "tool", "exit 0\n");
    write_script(bin / "plain", "exit 0\n", fs::perms(0644));
    fs::create_directories(bin / "folder");
    // A copy in a relative folder and in the current folder that must never be found.
    write_script(tmp / "rel" / "tool", "exit 0\n");
    write_script(tmp / "tool", "exit 0\n");
    const fs::path cwd = fs::current_path();
    fs::current_path(tmp.path());

    struct Case {
        std::string name;
        std::string search;
        std::optional<fs::path> found;
    } cases[] = {
        {"tool", bin.string(), bin / "tool"},
        {"tool", other.string() + ":" + bin.string(), other / "tool"},
        {"tool", "", std::nullopt},
        {"tool", ":", std::nullopt},
        {"tool", ".", std::nullopt},
        {"tool", "rel", std::nullopt},
        {"tool", "rel:.::" + bin.string(), bin / "tool"},
        {"plain", bin.string(), std::nullopt},  // not executable
        {"folder", bin.string(), std::nullopt}, // not a file
        {"missing", bin.string(), std::nullopt},
        {(bin / "tool").string(), "", bin / "tool"},
        {"./tool", bin.string(), std::nullopt},
        {"rel/tool", bin.string(), std::nullopt},
        {"", bin.string(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.search);
        EXPECT_EQ(find_program(c.name, c.search), c.found);
    }
    fs::current_path(cwd);
}

TEST(Spawn, TerminalStartsInTheFolderWithoutArguments) {
    Fixture f;
    write_script(f.bin() / "terminal", kRecorder);
    const fs::path folder = f.start() / "a folder; with $(strange) 'name'";
    fs::create_directories(folder);
    f.w().navigate_to(folder);
    // The terminal command changes nothing the window shows.
    EXPECT_FALSE(f.w().run_command(cmd::OpenTerminal{}));
    EXPECT_TRUE(no_child_left());
    ASSERT_TRUE(wait_for_file(f.bin() / "record"));
    const Record r = read_record(f.bin() / "record");
    EXPECT_EQ(r.folder, fs::canonical(folder).string());
    EXPECT_EQ(r.argc, 0);
    ASSERT_EQ(r.argv.size(), 1u);
    EXPECT_EQ(r.argv[0], (f.bin() / "terminal").string());
}

TEST(Spawn, RelativeSearchPathEntriesNeverRunTheBrowsedFolder) {
    Fixture f;
    // A hostile folder holds a "terminal" and is both the browsed and the current folder.
    const fs::path trap = f.start() / "trap";
    write_script(trap / "terminal", ": > \"${0%/*}/ran\"\n");
    write_script(trap / "x-terminal-emulator", ": > \"${0%/*}/ran\"\n");
    const fs::path cwd = fs::current_path();
    fs::current_path(trap);
    ScopedEnv path_env("PATH", ":.:trap");
    f.w().navigate_to(trap);
    auto started = spawn_in_folder("terminal", trap);
    EXPECT_FALSE(started);
    EXPECT_FALSE(f.w().open_terminal());
    fs::current_path(cwd);
    // Nothing was started, so there is nothing to wait for.
    EXPECT_FALSE(fs::exists(trap / "ran"));
}

TEST(Spawn, StartErrorsComeBack) {
    Fixture f;
    write_script(f.bin() / "tool", "exit 0\n");
    auto missing_folder = spawn_in_folder("tool", f.start() / "missing");
    ASSERT_FALSE(missing_folder);
    EXPECT_NE(missing_folder.error().find("folder"), std::string::npos);
    EXPECT_FALSE(spawn_in_folder("no-such-tool", f.start()));
    // A file that can't be executed (no interpreter line, not a binary) fails at exec.
    test_support::write_file(f.bin() / "broken", "\x7f"
                                                 "ELF nonsense");
    fs::permissions(f.bin() / "broken", fs::perms(0755));
    auto broken = spawn_in_folder("broken", f.start());
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("run the program"), std::string::npos);
    EXPECT_FALSE(spawn_detached({"relative/tool", {"tool"}, std::nullopt}));
    EXPECT_FALSE(spawn_detached({f.bin() / "tool", {std::string("a\0b", 3)}, std::nullopt}));
    EXPECT_TRUE(no_child_left());
}

TEST(Opener, FilesGoToTheDefaultApplicationAsOneAbsoluteArgument) {
    Fixture f;
    write_script(f.bin() / "xdg-open", kRecorder);
    const std::string names[] = {"a'; rm -rf ~ #", "$(touch pwned)", "-h", "two\nlines"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        fs::remove(f.bin() / "record");
        const fs::path file = f.start() / name;
        test_support::write_file(file, "x");
        ASSERT_TRUE(f.w().open_path(file));
        EXPECT_TRUE(no_child_left());
        ASSERT_TRUE(wait_for_file(f.bin() / "record"));
        const Record r = read_record(f.bin() / "record");
        EXPECT_EQ(r.argc, 1);
        ASSERT_EQ(r.argv.size(), 2u);
        EXPECT_EQ(r.argv[1], file.string());
    }
    EXPECT_FALSE(fs::exists(f.start() / "pwned"));
    EXPECT_EQ(f.w().current_folder(), f.start());

    // A relative path is made absolute, so "-h" can't be taken as an option.
    fs::remove(f.bin() / "record");
    const fs::path cwd = fs::current_path();
    fs::current_path(f.start());
    auto opened = open_with_default_application("-h");
    fs::current_path(cwd);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(wait_for_file(f.bin() / "record"));
    EXPECT_EQ(read_record(f.bin() / "record").argv.at(1), (f.start() / "-h").string());
}

TEST(Opener, FoldersAreEnteredAndFailuresAreShown) {
    Fixture f; // no xdg-open on PATH
    fs::create_directories(f.start() / "inner");
    test_support::write_file(f.start() / "file.txt", "x");
    ASSERT_TRUE(f.w().open_path(f.start() / "inner"));
    EXPECT_EQ(f.w().current_folder(), f.start() / "inner");
    auto failed = f.w().open_path(f.start() / "file.txt");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("xdg-open"), std::string::npos);
    // The window shows why the file did not open.
    ASSERT_TRUE(f.w().status_message());
    EXPECT_NE(f.w().status_message()->find("file.txt"), std::string::npos);
    EXPECT_NE(f.w().status_message()->find("xdg-open"), std::string::npos);
    EXPECT_EQ(f.w().current_folder(), f.start() / "inner");
}

TEST(Opener, TheRegisteredDocumentOpenerComesFirst) {
    Fixture f; // no xdg-open on PATH: reaching it would be an error
    const fs::path file = f.start() / "doc.txt";
    test_support::write_file(file, "x");
    std::vector<fs::path> asked;
    set_document_opener([&](const fs::path& p) {
        asked.push_back(p);
        return DocumentOpenerAnswer::handled();
    });
    EXPECT_TRUE(f.w().open_path(file));
    EXPECT_FALSE(f.w().status_message());

    set_document_opener(
        [](const fs::path&) { return DocumentOpenerAnswer::handled_with_text("opened here"); });
    EXPECT_TRUE(f.w().open_path(file));
    EXPECT_EQ(f.w().status_message(), std::optional<std::string>("opened here"));

    set_document_opener([](const fs::path&) { return DocumentOpenerAnswer::not_handled(); });
    EXPECT_FALSE(f.w().open_path(file)); // on to the (missing) xdg-open

    // An opener that opens through the same routine gets an error, not a recursion.
    FileExplorerWidget* root = &f.w();
    std::optional<std::expected<void, std::string>> inner;
    set_document_opener([&](const fs::path& p) {
        inner = root->open_path(p);
        return DocumentOpenerAnswer::handled();
    });
    EXPECT_TRUE(f.w().open_path(file));
    ASSERT_TRUE(inner);
    EXPECT_FALSE(*inner);

    set_document_opener(
        [](const fs::path&) -> DocumentOpenerAnswer { throw std::runtime_error("boom"); });
    EXPECT_FALSE(f.w().open_path(file));
    // Folders never reach the opener.
    asked.clear();
    set_document_opener([&](const fs::path& p) {
        asked.push_back(p);
        return DocumentOpenerAnswer::handled();
    });
    fs::create_directories(f.start() / "dir");
    EXPECT_TRUE(f.w().open_path(f.start() / "dir"));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.w().current_folder(), f.start() / "dir");
}

TEST(Opener, ArchivesAreBrowsedAndTheirFilesNeedExtracting) {
    Fixture f;
    write_script(f.bin() / "xdg-open", kRecorder);
    const fs::path zip = f.start() / "Report.zip";
    {
        // Only a file entry: docs exists as an implied folder.
        std::ofstream out(zip, std::ios::binary);
        out << archive_test::raw_zip({{"docs/a.txt", "hello"}, {"top/", ""}});
    }
    const std::string extract_first = i18n::message("files-archive-open-after-extract");
    struct Case {
        fs::path path;
        std::optional<fs::path> folder; // where the window ends up, none: it stays
    } cases[] = {
        {zip, zip},
        {zip / "docs", zip / "docs"},
        {zip / "top", zip / "top"},
        {zip / "docs" / "a.txt", std::nullopt},
        {zip / "missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        f.w().navigate_to(f.start());
        const auto opened = f.w().open_path(c.path);
        if (c.folder) {
            ASSERT_TRUE(opened) << opened.error();
            EXPECT_EQ(f.w().current_folder(), *c.folder);
            EXPECT_FALSE(f.w().load_error());
        } else {
            // Nothing was opened: whoever asked is refused with what the window says.
            EXPECT_EQ(opened, (std::expected<void, std::string>(std::unexpected(extract_first))));
            EXPECT_EQ(f.w().current_folder(), f.start());
            EXPECT_EQ(f.w().status_message(), std::optional<std::string>(extract_first));
        }
    }
    // Nothing inside the archive was handed to the desktop.
    EXPECT_FALSE(fs::exists(f.bin() / "record"));

    // A damaged archive gives its read error.
    test_support::write_file(f.start() / "Broken.zip", "not a zip at all");
    EXPECT_FALSE(f.w().open_path(f.start() / "Broken.zip" / "x"));
}

TEST(Spawn, AWatchedProgramReportsHowItEnded) {
    Fixture f;
    const struct {
        const char* body;
        std::optional<int> status;
    } cases[] = {
        {"exit 0\n", 0},
        {"exit 3\n", 3},
        {"kill -9 $$\n", 128 + 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        write_script(f.bin() / "tool", c.body);
        auto report = spawn_watched({f.bin() / "tool", {"tool"}, std::nullopt});
        ASSERT_TRUE(report) << report.error();
        // Neither the program nor its waiter is a child of ours to reap.
        EXPECT_TRUE(no_child_left());
        EXPECT_EQ(report->wait(), c.status);
    }
    // A start error comes back at once, as for an unwatched start.
    EXPECT_FALSE(spawn_watched({f.bin() / "missing", {"missing"}, std::nullopt}));
    EXPECT_TRUE(no_child_left());
}

// What the opener said stays readable as long as any failure: at least five seconds.
TEST(Opener, AFileNoApplicationTakesIsSaidInTheStatusLine) {
    const struct {
        const char* opener; // the fake xdg-open
        std::optional<std::string> status;
    } cases[] = {
        // xdg-open's own words go to its standard error only.
        {"echo 'xdg-open: no method available for opening it' >&2\nexit 3\n",
         i18n::message_with_args("files-open-no-application", {{"name", "notes.odx"}})},
        {"exit 4\n",
         i18n::message_with_args(
             "files-open-failed",
             {{"name", "notes.odx"},
              {"error", i18n::message_with_args("files-reason-opener-status", {{"status", 4}})}})},
        {"exit 0\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        const auto clock = std::make_shared<SteppedClock>();
        Fixture f(clock);
        f.lay_out();
        write_script(f.bin() / "xdg-open",
                     "echo done > \"${0%/*}/ended\"\n" + std::string(c.opener));
        const fs::path file = f.start() / "notes.odx";
        test_support::write_file(file, "x");
        ASSERT_TRUE(f.w().open_path(file));
        EXPECT_FALSE(f.w().status_message()) << "nothing to say before the opener ends";
        // The opener's end reaches the window on the next event (or frame) after it.
        std::optional<std::string> shown;
        for (int i = 0; i < 2000 && !shown; ++i) {
            morv_ui::EventContext ctx;
            f.w().handle_event(morv_ui::Event::pointer_move(1, 1), ctx);
            shown = f.w().status_message();
            if (!c.status && fs::exists(f.bin() / "ended") && i > 100) {
                break; // a success says nothing: give the waiter a moment, then stop
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(shown, c.status);
        if (c.status) {
            EXPECT_TRUE(f.bubble_shows(*c.status));
            clock->advance(std::chrono::seconds(5));
            EXPECT_TRUE(f.bubble_shows(*c.status)) << "gone before it could be read";
        }
    }
}

// The opener may stay until the viewer it started is closed: only an end soon after the start
// says that the file could not be opened. A viewer closed or killed later is no failure.
TEST(Opener, OnlyAnOpenerThatEndsAtOnceReportsAFailure) {
    using std::chrono::seconds;
    const std::string failed =
        i18n::message_with_args("files-open-failed", {{"name", "invoice.pdf"},
                                                      {"error", "the opener ended with status 4"}});
    const struct {
        const char* end; // how the fake xdg-open (or the viewer it became) ends
        std::chrono::seconds ran_for;
        std::optional<std::string> status;
    } cases[] = {
        {"exit 4\n", seconds(0), failed},
        {"exit 4\n", seconds(2), failed},
        {"exit 4\n", seconds(3), std::nullopt},
        {"exit 4\n", seconds(600), std::nullopt},
        {"kill -9 $$\n", seconds(600), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.end) + " after " + std::to_string(c.ran_for.count()) + " s");
        const auto clock = std::make_shared<SteppedClock>();
        Fixture f(clock);
        // It runs until the test lets it end, once the window's clock has moved on.
        write_script(f.bin() / "xdg-open",
                     "while [ ! -e \"${0%/*}/go\" ]; do /bin/sleep 0.01; done\n"
                     "echo done > \"${0%/*}/ended\"\n" +
                         std::string(c.end));
        const fs::path file = f.start() / "invoice.pdf";
        test_support::write_file(file, "%PDF");
        ASSERT_TRUE(f.w().open_path(file));
        clock->advance(c.ran_for);
        test_support::write_file(f.bin() / "go", "");
        ASSERT_TRUE(wait_for_file(f.bin() / "ended"));
        std::optional<std::string> shown;
        for (int i = 0; i < 2000 && !shown; ++i) {
            morv_ui::EventContext ctx;
            f.w().handle_event(morv_ui::Event::pointer_move(1, 1), ctx);
            shown = f.w().status_message();
            if (!c.status && i > 100) {
                break; // nothing to say: give the waiter a moment, then stop
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(shown, c.status);
    }
}

// Another program that starts an open learns how it went: the window waits for the opener as
// it does to tell the user, and the operation ends with the same verdict, in English. A call
// that only invokes the open is answered at once, as before, once the file was handed over.
TEST(Opener, AStartedOpenFinishesAsItsOpenerEnded) {
    using std::chrono::seconds;
    const std::string no_application = "No application is set up to open “blob.qqzz”";
    const struct {
        const char* end; // how the fake xdg-open (or the viewer it became) ends
        seconds ran_for;
        morv_ui::InvokeResult result;
        std::optional<std::string> shown; // the window's status line
    } cases[] = {
        {"exit 3\n", seconds(0), morv_ui::InvokeResult::refuse(no_application),
         i18n::message_with_args("files-open-no-application", {{"name", "blob.qqzz"}})},
        {"exit 4\n", seconds(2),
         morv_ui::InvokeResult::refuse(
             "Could not open “blob.qqzz”: the opener ended with status 4"),
         i18n::message_with_args(
             "files-open-failed",
             {{"name", "blob.qqzz"},
              {"error", i18n::message_with_args("files-reason-opener-status", {{"status", 4}})}})},
        {"exit 0\n", seconds(0), morv_ui::InvokeResult::done(), std::nullopt},
        // Still there when its verdict would have come: an application shows the file.
        {"exit 4\n", seconds(600), morv_ui::InvokeResult::done(), std::nullopt},
    };
    const morv_ui::OperationId id{7, 7, 7};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.end) + " after " + std::to_string(c.ran_for.count()) + " s");
        const auto clock = std::make_shared<SteppedClock>();
        Fixture f(clock);
        // It waits for the test's word, or ends when the test ended without giving it.
        write_script(f.bin() / "xdg-open",
                     "while [ ! -e \"${0%/*}/go\" ] && [ -d \"${0%/*}\" ]; do /bin/sleep 0.01; "
                     "done\n"
                     "echo done > \"${0%/*}/ended\"\n" +
                         std::string(c.end));
        const fs::path file = f.start() / "blob.qqzz";
        test_support::write_file(file, "x");
        f.w().navigate_to(f.start());
        const std::string payload = nlohmann::json(actions::entry_address(file)).dump();

        const auto started = f.w().start_resource_operation(id, {2, "files.open", payload, {}});
        ASSERT_EQ(started.kind, morv_ui::StartOutcome::Kind::Started) << started.refusal;
        EXPECT_EQ(f.w().start_resource_operation({8}, {1, "files.refresh", "", {}}).refusal,
                  "another file operation is still running");
        clock->advance(c.ran_for);
        std::optional<morv_ui::FinishedOperation> finished = f.w().poll_resource_operation(id);
        EXPECT_EQ(finished.has_value(), c.ran_for > desktop::kOpenerVerdictWindow)
            << "ended before the opener did";
        test_support::write_file(f.bin() / "go", "");
        ASSERT_TRUE(wait_for_file(f.bin() / "ended"));
        for (int i = 0; i < 2000 && !finished; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finished = f.w().poll_resource_operation(id);
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->id, id);
        EXPECT_EQ(finished->result, c.result);
        EXPECT_FALSE(f.w().poll_resource_operation(id)); // handed out once
        // The window tells the same end on the next event after it, and nothing otherwise.
        std::optional<std::string> shown;
        for (int i = 0; i < 2000 && !shown && (c.shown || i < 20); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            morv_ui::EventContext ctx;
            f.w().handle_event(morv_ui::Event::pointer_move(1, 1), ctx);
            shown = f.w().status_message();
        }
        EXPECT_EQ(shown, c.shown);
    }

    // Invoked, the open is answered as handed over; the window alone tells how it went.
    const auto clock = std::make_shared<SteppedClock>();
    Fixture f(clock);
    write_script(f.bin() / "xdg-open", "exit 3\n");
    const fs::path file = f.start() / "blob.qqzz";
    test_support::write_file(file, "x");
    f.w().navigate_to(f.start());
    const auto invoked = f.w().invoke_resource_operation(
        false, {2, "files.open", nlohmann::json(actions::entry_address(file)).dump(), {}});
    EXPECT_EQ(invoked.result, std::optional(morv_ui::InvokeResult::done()));
    EXPECT_FALSE(f.w().jobs().operation_running());
    std::optional<std::string> shown;
    for (int i = 0; i < 2000 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        morv_ui::EventContext ctx;
        f.w().handle_event(morv_ui::Event::pointer_move(1, 1), ctx);
        shown = f.w().status_message();
    }
    EXPECT_EQ(shown, i18n::message_with_args("files-open-no-application", {{"name", "blob.qqzz"}}));
}

} // namespace
