// Invoking published actions on the real root: a table of (operation type, action id,
// payload) to the answer, then the cases that need more state (paste failures, the archive
// guard, failed opens, trash, zoom, share links, nearby sends with a stand-in client).
#include "archive_fixtures.hpp"
#include "root_fixture.hpp"

#include "actions/addresses.hpp"
#include "fileops/fileops.hpp"
#include "panels/status_line.hpp"

#include <morv_ui/context_menu.hpp>

#include <nlohmann/json.hpp>

using namespace root_test;
using namespace file_explorer;
using file_explorer::jobs::ShareJobKind;
using file_explorer::jobs::ShareJobOutcome;

namespace {

using Answer = std::expected<bool, std::string>;
// Refusal text the tests expect when an action gets an operation type that does not match the kind
// its word needs. For example, "hidden" is accepted with type 2 but refused with this text under
// type 1 or 0, and "undo-trash" is refused with it under type 2.
constexpr std::string_view kInvalidKind = "file command has an invalid operation kind";
// Refusal text the tests expect when an entry address names nothing in the window's current
// listing.
constexpr std::string_view kNotVisible = "file entry is no longer visible";
// An entry address of the published form: the "files.entry:" prefix and 32 characters. No file in
// the fixture matches it, so the cases that use it expect the not-visible or no-longer-available
// refusals.
const std::string kGone = "files.entry:" + std::string(32, '0');
// A JSON array of sixteen numbers, the shape nearby ids take in payloads. No nearby lists are
// published in the table test, so every nearby action that receives it refuses.
const std::string kZeroId = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

// One expected answer for check(): a kind, plus the exact refusal text when the kind is Refused.
struct Expect {
    // Handled stands for the value true and Unhandled for false. Refused stands for one exact
    // error text, and AnyRefusal for any error with non-empty text.
    enum Kind { Handled, Unhandled, Refused, AnyRefusal } kind;
    // Read only for Refused; the preset expectations below leave it empty.
    std::string text = {};
};
// Preset expectations that carry no text, so table rows stay short.
const Expect kHandled{Expect::Handled};
const Expect kUnhandled{Expect::Unhandled};
const Expect kAnyRefusal{Expect::AnyRefusal};
// Copies the view into an owned string. The Expect then keeps its text after temporaries, such as
// the string msg() returns, have been destroyed.
Expect refused(std::string_view text) {
    return {Expect::Refused, std::string(text)};
}

// Makes a JSON string literal with quotes and escapes. For example, a.txt becomes "a.txt" in
// quotes. Words, addresses and ids then reach invoke_action as valid JSON strings.
std::string json_text(std::string_view text) {
    return nlohmann::json(std::string(text)).dump();
}

// Makes a JSON array of strings. For example, {"copy", "x"} becomes ["copy","x"], the shape of
// entry-command and rename payloads.
std::string list(std::initializer_list<std::string> items) {
    return nlohmann::json(std::vector<std::string>(items)).dump();
}

// Turns an Expect into gtest assertions against one answer. Failures are reported under the
// caller's SCOPED_TRACE, so a failing table row can be identified.
void check(const Answer& got, const Expect& want) {
    switch (want.kind) {
    case Expect::Handled:
        EXPECT_EQ(got, Answer(true));
        break;
    case Expect::Unhandled:
        EXPECT_EQ(got, Answer(false));
        break;
    case Expect::Refused:
        EXPECT_EQ(got, Answer(std::unexpected(want.text)));
        break;
    case Expect::AnyRefusal:
        // ASSERT_FALSE leaves check() when the answer holds a value, so error() below is only read
        // on a real refusal. The streamed value shows what came back instead.
        ASSERT_FALSE(got.has_value()) << "answered " << *got;
        // A refusal must carry a reason; an empty error text fails even under AnyRefusal.
        EXPECT_FALSE(got.error().empty());
        break;
    }
}

// Root fixture whose start folder holds a.txt, b.txt and a folder named dir, with one template,
// Note.txt, under tmp/Templates.
struct InvokeFixture : RootFixture {
    // A member, so the variable is already set when the constructor body writes the template and
    // reloads, and it lasts as long as the fixture.
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "Templates").c_str()};
    // The base lists only the two files it is given; dir and the template are added in the body.
    InvokeFixture() : RootFixture({"a.txt", "b.txt"}) {
        // dir is made after the base has listed the folder. Without the reload below, its address
        // would not be visible to open or to @DIR@ payloads.
        fs::create_directories(start() / "dir");
        test_support::write_file(tmp / "Templates" / "Note.txt", "note");
        widget->reload();
    }
    // The entry address of a name in the start folder, as the published actions expect it.
    std::string address(std::string_view name) const {
        return actions::entry_address(start() / name);
    }
    // Passes type, id and payload straight to the root. true means handled, false means not one of
    // the root's actions, and an error is a refusal with its reason.
    std::expected<bool, std::string> invoke(uint8_t type, std::string_view id,
                                            std::string_view payload) {
        return widget->invoke_action(type, id, payload);
    }
    // The payload with @A@ and @DIR@ replaced by the addresses of a.txt and dir.
    std::string expand(std::string payload) const {
        // Replaces @A@ first, then @DIR@. Every occurrence of each token is replaced, not just the
        // first. For example, json_text("@A@") ends up as a quoted address of a.txt.
        for (auto [token, name] : {std::pair{"@A@", "a.txt"}, std::pair{"@DIR@", "dir"}}) {
            // Searches from the start after each replacement, so repeated tokens in list payloads
            // are all replaced.
            for (size_t at; (at = payload.find(token)) != std::string::npos;) {
                payload.replace(at, std::string_view(token).size(), address(name));
            }
        }
        return payload;
    }
};

// Every row runs in a fresh fixture. Renames, new folders and toggles made by one row therefore
// cannot change the answer of a later row.
TEST(Invoke, AnswersByTypeIdAndPayload) {
    // The placeholder stands in for a.txt's address. The address depends on each fixture's
    // temporary folder, so it is only known after expand().
    const std::string a = "@A@";
    struct Case {
        uint8_t type;
        std::string id;
        std::string payload;
        Expect expect;
    };
    // The table's own comments call type 1 an effect and type 2 a view. Type 0 is never handled in
    // any row, and type 3 appears only with "grid".
    const std::vector<Case> cases = {
        // Refresh is an effect with an ignored payload; other types do not reach it.
        {1, "files.refresh", "not json", kHandled},
        {2, "files.refresh", "", kUnhandled},
        {0, "files.refresh", "", kUnhandled},
        {1, "files.unknown", "\"\"", kUnhandled},
        // Started only, never invoked.
        {1, "files.remote-dav", list({"browse", "x"}), kUnhandled},
        // Open is a view: as an effect it is not one of ours.
        {1, "files.open", json_text(a), kUnhandled},
        {2, "files.open", json_text(kGone), refused("file location is no longer available")},
        {2, "files.open", "[1]", refused("expected a string")},
        {2, "files.open", json_text(a) + " x", kAnyRefusal},
        {2, "files.open", json_text("@DIR@"), kHandled},
        {2, "files.paste", "\"\"", kUnhandled},
        // Folder commands take the type of their word.
        {2, "files.folder-command", json_text("hidden"), kHandled},
        {3, "files.folder-command", json_text("grid"), kHandled},
        {1, "files.folder-command", json_text("hidden"), refused(kInvalidKind)},
        {0, "files.folder-command", json_text("hidden"), refused(kInvalidKind)},
        {2, "files.folder-command", json_text("undo-trash"), refused(kInvalidKind)},
        {0, "files.folder-command", json_text("bogus"), kUnhandled},
        {2, "files.folder-command", json_text("bogus"), kUnhandled},
        {1, "files.folder-command", json_text("empty-trash"), kUnhandled}, // not in the trash
        {2, "files.folder-command", list({"up"}), refused("expected a string")},
        // Entry commands.
        {1, "files.entry-command", "[]", refused("missing file command")},
        {1, "files.entry-command", list({"trash"}), refused("missing file resource")},
        {1, "files.entry-command", list({"copy", kGone}), refused(kNotVisible)},
        {1, "files.entry-command", list({"bogus", a}), kUnhandled},
        {2, "files.entry-command", list({"copy", a}), refused(kInvalidKind)},
        {1, "files.entry-command", list({"properties", a}), refused(kInvalidKind)},
        {0, "files.entry-command", list({"copy", a}), refused(kInvalidKind)},
        {0, "files.entry-command", list({"bogus", a}), kUnhandled},
        {1, "files.entry-command", list({"restore", a}), kUnhandled}, // outside the trash
        {1, "files.entry-command", list({"purge", a}), kUnhandled},
        {1, "files.entry-command", list({"copy", a, "ignored"}), kHandled},
        {2, "files.entry-command", list({"properties", a}), kHandled},
        {1, "files.entry-command", "[\"copy\",5]", refused("item 1: expected a string")},
        // Rename.
        {1, "files.rename", "[]", refused("missing file resource")},
        {1, "files.rename", list({a}), refused("missing new file name")},
        {1, "files.rename", list({kGone, "x"}), refused(kNotVisible)},
        {1, "files.rename", list({a, "b.txt"}), kAnyRefusal}, // never replaces
        {1, "files.rename", list({a, "c.txt"}), kHandled},
        // New folder and templates.
        {1, "files.new-folder", json_text("Reports"), kHandled},
        {1, "files.new-folder", json_text("a/b"), kAnyRefusal},
        {1, "files.new-folder", "null", refused("expected a string")},
        {2, "files.new-folder", json_text("Reports"), kUnhandled},
        {1, "files.new-from-template", json_text("files.template:00"),
         refused("the template is no longer available")},
        // Hostile payloads: deep nesting, bytes that are not UTF-8, a NUL inside a name.
        {1, "files.entry-command", std::string(100000, '['), kAnyRefusal},
        {2, "files.open", "\"\xff\"", kAnyRefusal},
        {1, "files.new-folder", "\"a\\u0000b\"", kAnyRefusal},
        {1, "files.new-folder", json_text(".."), kAnyRefusal},
        {1, "files.rename", list({a, "../escape.txt"}), kAnyRefusal},
        // Paste with nothing copied.
        {1, "files.paste", "\"ignored\"", refused("The clipboard is empty")},
        // Records, accounts, nearby and sharing without those services in this window.
        {2, "files.reveal-record", json_text("not-a-uuid"),
         refused("invalid collaborative record id")},
        {2, "files.reveal-record", json_text("00000000-0000-0000-0000-000000000001"),
         refused("collaborative record is not indexed yet")},
        {2, "files.remote-account", "[]", refused("missing remote account operation")},
        {2, "files.remote-account", list({"details"}), refused("missing remote account id")},
        {2, "files.remote-account", list({"details", "nope"}),
         refused("remote account is no longer available")},
        {1, "files.nearby-send", "[" + json_text(a) + "," + kZeroId + "]",
         refused("nearby device is no longer available")},
        {1, "files.nearby-send", "[" + json_text(kGone) + "," + kZeroId + "]",
         refused(kNotVisible)},
        {1, "files.nearby-send", "[" + json_text(a) + ",[1,2]]", kAnyRefusal},
        {1, "files.nearby-decide", "[" + kZeroId + ",null,false]",
         refused("nearby transfer is no longer available")},
        {1, "files.nearby-decide", "[" + kZeroId + ",null]", kAnyRefusal},
        {1, "files.nearby-retry", kZeroId, refused("nearby transfer is not retryable")},
        {1, "files.nearby-cancel", kZeroId, refused("nearby transfer is not cancellable")},
        {1, "files.nearby-retry", "[256,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", kAnyRefusal},
        {1, "files.share-link", json_text(kGone), refused(kNotVisible)},
        {1, "files.share-link", json_text(a), refused(msg("files-sharing-unavailable"))},
        // Control presses that no control answers.
        {1, "morv.ui.control.invoke", json_text("files.nothing"), kUnhandled},
    };
    // Each row is checked in isolation, so its expectation depends only on the fixture's initial
    // state.
    for (const auto& c : cases) {
        // Names the failing row by type, id and payload, since the rows have no other label.
        SCOPED_TRACE(std::to_string(c.type) + " " + c.id + " " + c.payload);
        InvokeFixture f;
        // The payload is expanded against this fixture, so @A@ and @DIR@ resolve to paths inside
        // its own temporary folder.
        check(f.invoke(c.type, c.id, f.expand(c.payload)), c.expect);
    }
}

// One fixture carries through the whole sequence, and the order matters. b.txt is copied before
// dir is opened, so the paste lands in dir. "up" then returns to the start folder for the template
// step.
TEST(Invoke, HandledActionsChangeWhatTheyName) {
    InvokeFixture f;
    // Checks the disk as well as the listing; an answer of true alone would not prove the folder
    // exists.
    EXPECT_TRUE(f.invoke(1, "files.new-folder", json_text("Reports")).value());
    EXPECT_TRUE(fs::is_directory(f.start() / "Reports"));
    const auto listed = f.names();
    EXPECT_NE(std::ranges::find(listed, "Reports"), listed.end()); // listed again

    // Renaming onto a free name succeeds. The old name must be gone, so the file was moved rather
    // than copied.
    EXPECT_TRUE(f.invoke(1, "files.rename", list({f.address("a.txt"), "c.txt"})).value());
    EXPECT_TRUE(fs::exists(f.start() / "c.txt"));
    EXPECT_FALSE(fs::exists(f.start() / "a.txt"));

    // A copy sets the clipboard to the addressed path with cut false. The paste below then leaves
    // b.txt in place.
    EXPECT_TRUE(f.invoke(1, "files.entry-command", list({"copy", f.address("b.txt")})).value());
    EXPECT_EQ(f.w().clipboard().paths, (std::vector<fs::path>{f.start() / "b.txt"}));
    EXPECT_FALSE(f.w().clipboard().cut);

    // Compared against the starting value, so the test holds whichever way hidden files start.
    const bool hidden = f.w().show_hidden();
    EXPECT_TRUE(f.invoke(2, "files.folder-command", json_text("hidden")).value());
    EXPECT_NE(f.w().show_hidden(), hidden);

    // Open as a view navigates into a folder entry. The paste below targets the current folder, so
    // it must come after this step.
    EXPECT_TRUE(f.invoke(2, "files.open", json_text(f.address("dir"))).value());
    EXPECT_EQ(f.w().current_folder(), f.start() / "dir");
    // An empty payload is accepted for paste, which takes what it pastes from the clipboard.
    EXPECT_TRUE(f.invoke(1, "files.paste", "").value());
    EXPECT_TRUE(fs::exists(f.start() / "dir" / "b.txt"));
    EXPECT_TRUE(f.invoke(2, "files.folder-command", json_text("up")).value());
    EXPECT_EQ(f.w().current_folder(), f.start());

    // The template address resolves to the file under tmp/Templates because the fixture points
    // XDG_TEMPLATES_DIR there. The new file keeps the template's name and contents.
    EXPECT_TRUE(f.invoke(1, "files.new-from-template",
                         json_text(actions::template_address(f.tmp / "Templates" / "Note.txt")))
                    .value());
    EXPECT_EQ(test_support::read_file(f.start() / "Note.txt"), "note");
}

// Twelve presses each way go past both ends. Every press is still answered as handled, and the
// step stops at 6 going up and at -2 going down.
TEST(Invoke, ZoomStaysAtItsLargestStep) {
    InvokeFixture f;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(f.invoke(2, "files.folder-command", json_text("zoom-in")).value());
    }
    // After twelve zoom-in presses the step rests at its top value rather than 12.
    EXPECT_EQ(f.w().zoom_step(), 6);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(f.invoke(2, "files.folder-command", json_text("zoom-out")).value());
    }
    // After twelve zoom-out presses from 6, the step rests at -2, not at -6.
    EXPECT_EQ(f.w().zoom_step(), -2);
}

// Three items are cut and the one sorted between the others is removed before pasting. The other
// two must move, and the clipboard must keep only the item that failed, so a second paste can
// retry just that one.
TEST(Invoke, PasteKeepsOnlyTheCutItemsThatFailed) {
    InvokeFixture f;
    // write_file is used on a folder that does not exist yet, and the later navigation into
    // tmp/src relies on it being there afterwards.
    test_support::write_file(f.tmp / "src" / "one", "1");
    test_support::write_file(f.tmp / "src" / "two", "2");
    test_support::write_file(f.tmp / "src" / "three", "3");
    f.w().run_command(cmd::Navigate{f.tmp / "src"});
    // Selected out of order; sorted by name they are one, three, two.
    f.select({"one", "three", "two"});
    // The cut is made with the window's own command, so only the paste goes through invoke_action.
    ASSERT_TRUE(f.w().run_command(cmd::Cut{}));
    // Returns to the start folder so the paste writes there and not back into src.
    f.w().run_command(cmd::Navigate{f.start()});
    ASSERT_EQ(f.w().clipboard().paths.size(), 3u);
    fs::remove(f.tmp / "src" / "three"); // the second of the sorted three now fails

    auto answer = f.invoke(1, "files.paste", "");
    ASSERT_FALSE(answer.has_value());
    // The reason after the prefix comes from the file system, so only the prefix is fixed.
    // rfind(prefix, 0) == 0 tests that the error starts with it.
    const std::string prefix = "paste failed: " + (f.tmp / "src" / "three").string() + ": ";
    EXPECT_EQ(answer.error().rfind(prefix, 0), 0u) << answer.error();
    EXPECT_EQ(answer.error().find(';'), std::string::npos); // only that item's failure
    // Only the failed item remains in the clipboard; the moved ones are dropped from it.
    EXPECT_EQ(f.w().clipboard().paths, (std::vector<fs::path>{f.tmp / "src" / "three"}));
    EXPECT_EQ(test_support::read_file(f.start() / "one"), "1");
    EXPECT_EQ(test_support::read_file(f.start() / "two"), "2");
    // one was moved, not copied: it exists in the start folder and no longer in src.
    EXPECT_FALSE(fs::exists(f.tmp / "src" / "one"));
}

// Every write action aimed at a browsed archive is refused with the archive-read-only message. The
// window also shows that message, and neither the archive nor the folder around it changes.
TEST(Invoke, WritesInsideABrowsedArchiveAreRefusedLikeCommands) {
    InvokeFixture f;
    // An archive with one file and one folder entry. The same bytes are rebuilt at the end to
    // prove the archive was not rewritten.
    test_support::write_file(f.start() / "box.zip",
                             archive_test::raw_zip({{"inner.txt", "x"}, {"sub/", ""}}));
    f.w().reload();
    f.select({"a.txt"});
    // a.txt is copied first, so the clipboard is not empty. Paste then reaches the archive check
    // instead of stopping at "The clipboard is empty".
    ASSERT_TRUE(f.w().run_command(cmd::Copy{}));
    f.w().run_command(cmd::Navigate{f.start() / "box.zip"});
    // Confirms the navigation entered the archive, since the cases below rely on it.
    ASSERT_TRUE(f.w().containing_archive());
    // The address of a file inside the archive, used by the entry-based write cases.
    const std::string inner = actions::entry_address(f.start() / "box.zip" / "inner.txt");
    const std::string read_only = msg("files-archive-read-only");
    struct Case {
        uint8_t type;
        std::string id, payload;
    };
    // Covers paste, both kinds of creation, rename, the terminal command and the trash, cut and
    // compress entry commands.
    const Case cases[] = {
        {1, "files.paste", ""},
        {1, "files.new-folder", json_text("New")},
        {1, "files.new-from-template",
         json_text(actions::template_address(f.tmp / "Templates" / "Note.txt"))},
        {1, "files.rename", list({inner, "renamed.txt"})},
        {1, "files.folder-command", json_text("terminal")},
        {1, "files.entry-command", list({"trash", inner})},
        {1, "files.entry-command", list({"cut", inner})},
        {1, "files.entry-command", list({"compress", inner})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.payload);
        // Resets the status line before each case, so the status check proves this very call wrote
        // the read-only message.
        f.w().status_line().set("marker");
        EXPECT_EQ(f.invoke(c.type, c.id, c.payload), Answer(std::unexpected(read_only)));
        EXPECT_EQ(f.status(), read_only);
    }
    // The archive's bytes are unchanged after all the refusals.
    EXPECT_EQ(test_support::read_file(f.start() / "box.zip"),
              archive_test::raw_zip({{"inner.txt", "x"}, {"sub/", ""}}));
    // Nothing was added to or removed from the folder holding the archive.
    EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt", "b.txt", "box.zip", "dir"}));
    // Nothing from inside the archive reached the trash.
    EXPECT_FALSE(fs::exists(f.trash() / "inner.txt"));
}

// A write that fails in the file system is refused with the file operation's own text, which
// the command brings back through the executor; the status line stays as it was.
TEST(Invoke, AFailedWriteIsRefusedWithTheFileSystemsText) {
    // The payload and the expected error are built by functions because both need the paths of a
    // fixture that is created per case.
    struct Case {
        const char* name;
        bool folder_gone; // the current folder was removed after it was listed
        std::string id;
        std::function<std::string(InvokeFixture&)> payload;
        // The same request made of the file operations directly.
        std::function<fileops::Error(InvokeFixture&)> expected;
    };
    // Two cases fail on the input itself and two fail because the current folder was removed after
    // it was listed.
    const std::vector<Case> cases = {
        {"a folder name with a slash", false, "files.new-folder",
         [](InvokeFixture&) { return json_text("a/b"); },
         [](InvokeFixture& f) {
             // The expected text comes from making the same request of fileops directly; a slash
             // in a folder name fails there too.
             return fileops::create_folder(f.start(), "a/b").error();
         }},
        {"a new folder where the folder is gone", true, "files.new-folder",
         [](InvokeFixture&) { return json_text("Reports"); },
         [](InvokeFixture& f) {
             // dir is the current folder in this case and has been removed, so creating inside it
             // fails.
             return fileops::create_folder(f.start() / "dir", "Reports").error();
         }},
        {"a rename onto a taken name", false, "files.rename",
         [](InvokeFixture& f) {
             return list({f.address("a.txt"), "b.txt"});
         },
         [](InvokeFixture& f) {
             // rename_item does not replace an existing name, so this call fails and b.txt is left
             // as it was.
             return fileops::rename_item(f.start() / "a.txt", "b.txt").error();
         }},
        {"a template where the folder is gone", true, "files.new-from-template",
         [](InvokeFixture& f) {
             return json_text(actions::template_address(f.tmp / "Templates" / "Note.txt"));
         },
         [](InvokeFixture& f) {
             // Copying the template into the removed dir fails, which gives the text the
             // invocation must return.
             return fileops::copy_item(f.tmp / "Templates" / "Note.txt", f.start() / "dir").error();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InvokeFixture f;
        // The names the start folder must hold afterwards. dir is dropped from the set in the
        // cases that remove it.
        std::set<std::string> on_disk = {"a.txt", "b.txt", "dir"};
        if (c.folder_gone) {
            // The window navigates into dir before dir is removed, so its current folder is gone
            // while the listing it last made remains.
            f.w().run_command(cmd::Navigate{f.start() / "dir"});
            fs::remove(f.start() / "dir");
            on_disk.erase("dir");
        }
        const std::string payload = c.payload(f);
        // Computed before the invocation, from the same input. The direct call must itself fail
        // without touching the disk, or the disk check below would not match.
        const fileops::Error expected = c.expected(f);
        // A successful direct call would give empty text, which would let any refusal with empty
        // text pass. This assertion catches that.
        ASSERT_FALSE(expected.text.empty());
        f.w().status_line().set("marker");
        // Type 1 in every case, since new-folder, rename and new-from-template are effects.
        EXPECT_EQ(f.invoke(1, c.id, payload), Answer(std::unexpected(expected.text)));
        EXPECT_EQ(f.status(), "marker");
        // Neither the failed invocation nor the direct fileops call added anything to the start
        // folder.
        EXPECT_EQ(disk_names(f.start()), on_disk);
    }
}

// PATH points at an empty folder, so no terminal program can be found.
TEST(Invoke, ATerminalThatCannotStartIsRefusedWithWhy) {
    InvokeFixture f;
    fs::create_directories(f.tmp / "no-programs");
    ScopedEnv path{"PATH", (f.tmp / "no-programs").c_str()}; // no terminal can start
    // The English reason inside the refusal. The status line shows the same reason through the
    // window's messages.
    const std::string why = "program not found: x-terminal-emulator";
    // The refusal adds a "could not open terminal: " prefix to the reason.
    EXPECT_EQ(f.invoke(1, "files.folder-command", json_text("terminal")),
              Answer(std::unexpected("could not open terminal: " + why)));
    // The window says why in its own language.
    EXPECT_EQ(f.status(),
              msg("files-terminal-failed",
                  {{"error", msg("files-reason-program-not-found") + ": x-terminal-emulator"}}));
}

// With the same empty PATH, opening a file fails. The refusal is the bare reason, while the status
// message wraps the file name and the localized reason.
TEST(Invoke, AFailedOpenIsAFailure) {
    InvokeFixture f;
    fs::create_directories(f.tmp / "no-programs");
    ScopedEnv path{"PATH", (f.tmp / "no-programs").c_str()}; // no application can start
    EXPECT_EQ(f.invoke(2, "files.open", json_text(f.address("a.txt"))),
              Answer(std::unexpected("program not found: xdg-open")));
    EXPECT_EQ(f.status(), msg("files-open-failed",
                              {{"name", "a.txt"},
                               {"error", msg("files-reason-program-not-found") + ": xdg-open"}}));
}

// A place in another user's home trash, where a record may send an item.
fs::path bobs_trash(const InvokeFixture& f) {
    // A path under another user's home trash inside tmp. A trash record below points its Path
    // there, and restoring from it must be refused.
    return f.tmp / "bob" / ".local" / "share" / "Trash" / "files" / "a.txt";
}

// A command that did not do what was asked is refused with its reason, never answered as
// handled, while the window shows the same reason in its own words. `reason` and `shown` are
// read after the call; where the reason is a message of the window's (the test window is
// English), the two are the same text.
TEST(Invoke, ACommandThatDidNotRunIsRefusedWithItsReason) {
    using Text = std::function<std::string(InvokeFixture&)>;
    // Reads the status line back. Cases that use it for both the reason and the shown text only
    // require that the refusal equals what the window showed, since the test does not fix that
    // text.
    const Text shown_text = [](InvokeFixture& f) {
        return f.status();
    };
    // Defers the message lookup until the fixture exists, giving it the same Text shape as the
    // other case fields.
    const auto message_with = [](std::string id, i18n::MessageArgs args) -> Text {
        return [id, args](InvokeFixture&) {
            return msg(id, args);
        };
    };
    // A message with no arguments.
    const auto message = [&](std::string id) {
        return message_with(std::move(id), {});
    };
    // Builds [word, address] for an entry in the start folder.
    const auto entry = [](std::string word, std::string name) -> Text {
        return [word, name](InvokeFixture& f) {
            return list({word, f.address(name)});
        };
    };
    // Builds [word, address] for an item inside the trash folder.
    const auto in_trash = [](std::string word, std::string name) -> Text {
        return [word, name](InvokeFixture& f) {
            return list({word, actions::entry_address(f.trash() / name)});
        };
    };
    // Trashes a.txt, makes another a.txt where it was, and shows the trash.
    const auto trashed_a_taken = [](InvokeFixture& f) {
        // Uses trash_items on the window rather than fileops; one case later checks that the undo
        // record survives.
        ASSERT_TRUE(f.w().trash_items({f.start() / "a.txt"}));
        test_support::write_file(f.start() / "a.txt", "new");
        f.w().run_command(cmd::Navigate{f.trash()});
    };
    // The name-exists message carries the full original path, not just the file name.
    const Text a_taken = [](InvokeFixture& f) {
        return msg("files-name-exists", {{"name", (f.start() / "a.txt").string()}});
    };
    // One refused command: an optional setup, the invocation, its exact reason, the status it must
    // leave, and a check that nothing was done.
    struct Case {
        const char* name;
        std::function<void(InvokeFixture&)> setup;
        uint8_t type;
        std::string id;
        Text payload;
        // Both are read after the call, as the test's leading comment says.
        Text reason;
        Text shown;
        // What must still hold afterwards: nothing was done.
        std::function<void(InvokeFixture&)> unchanged = [](InvokeFixture&) {
        };
    };
    // Each case covers a different way a command declines, in the trash, favourites, archives,
    // pins, transfers and undo.
    const std::vector<Case> cases = {
        {"trash the trash's own record folder",
         [](InvokeFixture& f) {
             // Makes sure the trash exists, so its info folder can be listed from the trash's
             // parent.
             ASSERT_TRUE(fileops::ensure_trash_dir());
             f.w().run_command(cmd::Navigate{f.trash().parent_path()});
         },
         1, "files.entry-command",
         [](InvokeFixture& f) {
             // Addresses the trash's own info folder, which is listed because the window is in the
             // trash's parent.
             return list({"trash", actions::entry_address(f.trash().parent_path() / "info")});
         },
         [](InvokeFixture& f) {
             // The expected reason comes from asking fileops to trash the same folder directly.
             return fileops::move_to_trash({f.trash().parent_path() / "info"}).error().text;
         },
         [](InvokeFixture& f) {
             // The status wraps the same reason in the delete-failed message.
             const auto why =
                 fileops::move_to_trash({f.trash().parent_path() / "info"}).error().text;
             return msg("files-delete-failed", {{"error", why}});
         },
         [](InvokeFixture& f) {
             // The info folder is still a folder in its place.
             EXPECT_TRUE(fs::is_directory(f.trash().parent_path() / "info"));
         }},
        {"a favourite of a folder whose name ends in a space",
         [](InvokeFixture& f) {
             // A folder whose name ends in a space. Adding it as a favourite is refused with the
             // path-unsupported message.
             fs::create_directories(f.start() / "dir ");
             f.w().run_command(cmd::Navigate{f.start() / "dir "});
         },
         1, "files.folder-command", [](InvokeFixture&) { return json_text("add-favorite"); },
         message("files-favourite-path-unsupported"), message("files-favourite-path-unsupported"),
         [](InvokeFixture& f) {
             EXPECT_FALSE(f.w().is_favourite_place(f.start() / "dir "));
         }},
        {"a favourite that can't be saved lasts only until the window closes",
         [](InvokeFixture& f) {
             // Replaces tmp/config with a plain file, so nothing can be created below it. Both
             // texts are read from the status line.
             fs::remove_all(f.tmp / "config");
             test_support::write_file(f.tmp / "config", "a file where the folder was");
             f.w().run_command(cmd::Navigate{f.start() / "dir"});
         },
         1, "files.folder-command", [](InvokeFixture&) { return json_text("add-favorite"); },
         shown_text, shown_text},
        {"extract a text file",
         {},
         1,
         "files.entry-command",
         entry("extract", "a.txt"),
         message("files-archive-select"),
         message("files-archive-select"),
         [](InvokeFixture& f) {
             EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt", "b.txt", "dir"}));
         }},
        {"extract a broken archive",
         [](InvokeFixture& f) {
             // A file named like a gzip tarball whose contents are not gzip. Extraction must fail
             // without making the folder it would extract into.
             test_support::write_file(f.start() / "broken.tar.gz", "not gzip at all");
             f.w().reload();
         },
         1, "files.entry-command", entry("extract", "broken.tar.gz"), shown_text, shown_text,
         [](InvokeFixture& f) {
             EXPECT_FALSE(fs::exists(f.start() / "broken"));
         }},
        {"press Extract in a broken archive",
         [](InvokeFixture& f) {
             // Bytes that start like a zip but are not one. The navigation enters it, and lay_out
             // builds the Extract control that the control press below needs.
             test_support::write_file(f.start() / "broken.zip", "PK not really");
             f.w().run_command(cmd::Navigate{f.start() / "broken.zip"});
             f.lay_out();
         },
         1, "morv.ui.control.invoke",
         [](InvokeFixture&) { return json_text("files.archive.extract"); }, shown_text, shown_text,
         [](InvokeFixture& f) {
             EXPECT_FALSE(fs::exists(f.start() / "broken"));
         }},
        {"restore where another item took the name", trashed_a_taken, 1, "files.entry-command",
         in_trash("restore", "a.txt"), a_taken,
         [&](InvokeFixture& f) {
             return msg("files-restore-failed", {{"error", a_taken(f)}});
         },
         [](InvokeFixture& f) {
             // No trash work is left running after the refusal, the trashed item stays in the
             // trash, and the new a.txt keeps its contents.
             EXPECT_FALSE(f.w().trash_work_running());
             EXPECT_TRUE(fs::exists(f.trash() / "a.txt"));
             EXPECT_EQ(test_support::read_file(f.start() / "a.txt"), "new");
             EXPECT_TRUE(f.w().undo_record()); // the trashing can still be undone
         }},
        {"restore an item whose record is gone",
         [](InvokeFixture& f) {
             ASSERT_TRUE(f.w().trash_items({f.start() / "a.txt"}));
             // Removes the trash record of a.txt, so the restore has no record to read.
             fs::remove(f.trash().parent_path() / "info" / "a.txt.trashinfo");
             f.w().run_command(cmd::Navigate{f.trash()});
         },
         1, "files.entry-command", in_trash("restore", "a.txt"),
         message_with("files-trash-record-unreadable", {{"name", "a.txt"}}),
         message_with("files-restore-failed",
                      {{"error", msg("files-trash-record-unreadable", {{"name", "a.txt"}})}}),
         [](InvokeFixture& f) {
             EXPECT_FALSE(f.w().trash_work_running());
             // The item stays in the trash when its record cannot be read.
             EXPECT_TRUE(fs::exists(f.trash() / "a.txt"));
         }},
        {"restore an item whose record points into another user's trash",
         [](InvokeFixture& f) {
             ASSERT_TRUE(f.w().trash_items({f.start() / "a.txt"}));
             // Rewrites the record so its Path points into another user's trash. The restore must
             // be refused with that path in the message.
             test_support::write_file(f.trash().parent_path() / "info" / "a.txt.trashinfo",
                                      "[Trash Info]\nPath=" + bobs_trash(f).string() +
                                          "\nDeletionDate=2024-01-02T03:04:05\n");
             f.w().run_command(cmd::Navigate{f.trash()});
         },
         1, "files.entry-command", in_trash("restore", "a.txt"),
         [](InvokeFixture& f) {
             return msg("files-trash-record-into-trash", {{"path", bobs_trash(f).string()}});
         },
         [](InvokeFixture& f) {
             return msg("files-restore-failed",
                        {{"error", msg("files-trash-record-into-trash",
                                       {{"path", bobs_trash(f).string()}})}});
         },
         [](InvokeFixture& f) {
             // The item and its record stay where they were, and no folder of that other user is
             // created under tmp.
             EXPECT_FALSE(f.w().trash_work_running());
             EXPECT_TRUE(fs::exists(f.trash() / "a.txt"));
             EXPECT_TRUE(fs::exists(f.trash().parent_path() / "info" / "a.txt.trashinfo"));
             EXPECT_FALSE(fs::exists(f.tmp / "bob"));
         }},
        {"undo with nothing to undo",
         {},
         1,
         "files.folder-command",
         [](InvokeFixture&) { return json_text("undo-trash"); },
         message("files-undo-trash-unavailable"),
         message("files-undo-trash-unavailable")},
        {"keep offline what is no synchronised item",
         {},
         1,
         "files.entry-command",
         entry("keep-offline", "a.txt"),
         message("files-no-pin-needed"),
         message("files-no-pin-needed")},
        {"free the local space of a plain file",
         {},
         1,
         "files.entry-command",
         entry("free-local-space", "a.txt"),
         message("files-no-local-space-releasable"),
         message("files-no-local-space-releasable")},
        {"retry the transfer of a plain file",
         {},
         1,
         "files.entry-command",
         entry("retry-transfer", "a.txt"),
         message("files-no-retryable-transfer"),
         message("files-no-retryable-transfer")},
        {"open a file inside a browsed archive",
         [](InvokeFixture& f) {
             test_support::write_file(f.start() / "box.zip",
                                      archive_test::raw_zip({{"inner.txt", "x"}}));
             f.w().run_command(cmd::Navigate{f.start() / "box.zip"});
         },
         2, "files.open",
         [](InvokeFixture& f) {
             return json_text(actions::entry_address(f.start() / "box.zip" / "inner.txt"));
         },
         message("files-archive-open-after-extract"), message("files-archive-open-after-extract")},
    };
    // Every case starts from a fresh fixture, then runs its setup if it has one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InvokeFixture f;
        if (c.setup) {
            c.setup(f);
        }
        // The marker proves the window wrote its own text during the call. This matters most where
        // reason and shown are read from the status line itself.
        f.w().status_line().set("marker");
        const Answer answer = f.invoke(c.type, c.id, c.payload(f));
        EXPECT_NE(f.status(), "marker");
        // The streamed text tells a wrongly handled or unhandled answer apart from a refusal with
        // a different reason.
        EXPECT_EQ(answer, Answer(std::unexpected(c.reason(f))))
            << "answered " << (answer ? (*answer ? "handled" : "unhandled") : answer.error());
        EXPECT_EQ(f.status(), c.shown(f));
        // Runs the case's check that nothing was done; it defaults to doing nothing.
        c.unchanged(f);
    }
}

// The first trash is undone and restores a.txt. The second trash is followed into the trash, where
// trashing again is refused and only purge removes the item.
TEST(Invoke, TrashAndPurgeInsideAndOutsideTheTrash) {
    InvokeFixture f;
    // Trashing from the start folder moves the file into the fixture's trash folder.
    EXPECT_TRUE(f.invoke(1, "files.entry-command", list({"trash", f.address("a.txt")})).value());
    EXPECT_FALSE(fs::exists(f.start() / "a.txt"));
    ASSERT_TRUE(fs::exists(f.trash() / "a.txt"));
    // undo-trash is a folder command of type 1; under type 2 the table test expects an
    // invalid-kind refusal.
    EXPECT_TRUE(f.invoke(1, "files.folder-command", json_text("undo-trash")).value());
    EXPECT_TRUE(fs::exists(f.start() / "a.txt"));

    ASSERT_TRUE(f.invoke(1, "files.entry-command", list({"trash", f.address("b.txt")})).value());
    // Navigates into the trash, so the next addresses name items inside it.
    f.w().run_command(cmd::Navigate{f.trash()});
    ASSERT_TRUE(f.w().in_trash_folder());
    const std::string in_trash = actions::entry_address(f.trash() / "b.txt");
    // Trashing an item that is already in the trash is refused and points to the purge action
    // instead.
    EXPECT_EQ(f.invoke(1, "files.entry-command", list({"trash", in_trash})),
              Answer(std::unexpected("Use the separately confirmed permanent-delete action for "
                                     "items already in Trash")));
    // Purge is the separate action that deletes a trashed item for good.
    EXPECT_TRUE(f.invoke(1, "files.entry-command", list({"purge", in_trash})).value());
    EXPECT_FALSE(fs::exists(f.trash() / "b.txt"));
}

// Extract and compress act on the entry named in the payload, whatever is selected at the time.
TEST(Invoke, ExtractAndCompressActOnTheAddressedEntry) {
    InvokeFixture f;
    test_support::write_file(f.start() / "box.zip", archive_test::raw_zip({{"inner.txt", "x"}}));
    f.w().reload();
    // b.txt is selected, yet the archive named in the payload is the one extracted.
    f.select({"b.txt"}); // something else selected before
    EXPECT_TRUE(
        f.invoke(1, "files.entry-command", list({"extract", f.address("box.zip")})).value());
    // The archive's contents land in a folder named after the archive without its extension.
    EXPECT_EQ(test_support::read_file(f.start() / "box" / "inner.txt"), "x");
    f.select({"a.txt", "b.txt"});
    // Two items are selected, but only a.txt is compressed, into a.zip.
    EXPECT_TRUE(f.invoke(1, "files.entry-command", list({"compress", f.address("a.txt")})).value());
    EXPECT_TRUE(fs::exists(f.start() / "a.zip")); // the addressed entry alone, not "Archive"
    EXPECT_FALSE(fs::exists(f.start() / "Archive.zip"));
}

// A share link is refused with the reason its command gave, the same on every call: a file
// without a share service, and a link the user asked for earlier that is still pending.
TEST(Invoke, AShareLinkRefusalIsTheCommandsReasonOnEveryCall) {
    InvokeFixture f;
    const std::string a = json_text(f.address("a.txt"));
    // Two calls, so the refusal is shown not to change once it has been given.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(f.invoke(1, "files.share-link", a),
                  Answer(std::unexpected(msg("files-sharing-unavailable"))))
            << "call " << call;
    }
    // Starts a one-use link job for b.txt through the window's job list.
    ASSERT_TRUE(f.w().jobs().start_share(ShareJobKind::OneUseLink, f.start() / "b.txt", [] {
        return ShareJobOutcome{ShareJobOutcome::Link{"https://example.invalid/x"}};
    }));
    // With that job pending, the request for a.txt is refused as pending, not as unavailable, on
    // both calls.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(f.invoke(1, "files.share-link", a),
                  Answer(std::unexpected(msg("files-share-link-pending"))))
            << "call " << call;
    }
}

// The retry button answers only while the error card shows it: pressed then, it lists the
// folder again; hidden, it is refused as a disabled control and nothing is listed.
TEST(Invoke, TheRetryButtonIsPressedOnlyWhileTheErrorCardShowsIt) {
    InvokeFixture f;
    const std::string retry = json_text("files.retry");
    // Counts listings before the press, so the press is shown to trigger no listing while the
    // button is hidden.
    const uint64_t listings = f.w().listing_count();
    // With no error card showing, the hidden retry button refuses as a disabled control.
    EXPECT_EQ(f.invoke(1, "morv.ui.control.invoke", retry),
              Answer(std::unexpected(std::string("the control is disabled"))));
    EXPECT_EQ(f.w().listing_count(), listings);

    // later does not exist yet, so navigating there brings up the error card.
    f.w().run_command(cmd::Navigate{f.start() / "later"});
    ASSERT_TRUE(f.w().error_card_shown());
    // Once the folder exists with one file, the retry press lists it and the card goes away.
    test_support::write_file(f.start() / "later" / "late.txt");
    EXPECT_EQ(f.invoke(1, "morv.ui.control.invoke", retry), Answer(true));
    EXPECT_FALSE(f.w().error_card_shown());
    EXPECT_EQ(f.names(), std::vector<std::string>{"late.txt"});
}

// The list/grid switch chosen by another program through the root, as its toolbar holds it:
// a segment index out of range or missing, a choice sent as an effect and a control no one has
// are refused or unhandled, and change nothing.
TEST(Invoke, TheViewSwitchIsChosenThroughTheRootsChildren) {
    InvokeFixture f;
    // Lays out first, so the toolbar's segmented control exists before any choice is sent.
    f.lay_out();
    const std::string_view select = "morv.ui.segmented.select";
    // Lays out after each choice, so the next one sees the toolbar as it stands after the last.
    auto choose = [&](uint8_t type, std::string payload) {
        Answer answer = f.invoke(type, select, payload);
        f.lay_out();
        return answer;
    };
    ASSERT_FALSE(f.w().grid());
    // Index 1 selects grid and index 0 selects list, both as views of type 2.
    EXPECT_EQ(choose(2, R"({"control":"files.view-mode","index":1})"), Answer(true));
    EXPECT_TRUE(f.w().grid());
    EXPECT_EQ(choose(2, R"({"control":"files.view-mode","index":0})"), Answer(true));
    EXPECT_FALSE(f.w().grid());

    struct Case {
        uint8_t type;
        std::string payload;
        Answer answer;
    };
    // An index past the last segment, a non-numeric index and a missing index all get the same
    // out-of-range refusal. An unknown control is answered as not handled.
    const Case refused[] = {
        {2, R"({"control":"files.view-mode","index":2})",
         std::unexpected(std::string("the segment index is out of range"))},
        {2, R"({"control":"files.view-mode","index":"grid"})",
         std::unexpected(std::string("the segment index is out of range"))},
        {2, R"({"control":"files.view-mode"})",
         std::unexpected(std::string("the segment index is out of range"))},
        {2, R"({"control":"files.no-such-switch","index":1})", false},
    };
    // After each case the view is still a list; no case above changed it.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(choose(c.type, c.payload), c.answer);
        EXPECT_FALSE(f.w().grid());
    }
    // The same choice sent as an effect is refused and the view stays a list.
    EXPECT_EQ(
        choose(1, R"({"control":"files.view-mode","index":1})"),
        Answer(std::unexpected(std::string("a segment choice changes the view and is no effect"))));
    EXPECT_FALSE(f.w().grid());
}

// The toolbar's buttons pressed by another program. The invocation reaches the root as the
// bus hands it over and goes down the children to the button, whose press runs its command;
// the window lays itself out again after each handled invocation, as its loop does.
TEST(Invoke, ToolbarButtonsArePressedThroughTheRootsChildren) {
    InvokeFixture f;
    test_support::write_file(f.start() / "box.zip", archive_test::raw_zip({{"inner.txt", "x"}}));
    f.w().reload();
    // Navigating from the start folder into dir sets up the history that up, back and forward walk
    // through below.
    f.w().run_command(cmd::Navigate{f.start() / "dir"});
    f.lay_out();
    // Invokes the root as the bus would and lays out afterwards. It returns false when the
    // invocation is not handled or has no result, the refusal when refused, and true otherwise.
    auto press = [&](std::string_view control) -> Answer {
        const morv_ui::ResourceInvocation inv{1, "morv.ui.control.invoke", json_text(control), {}};
        const morv_ui::InvokeOutcome outcome = f.w().invoke_resource_operation_v2(true, inv);
        f.lay_out();
        if (outcome.kind != morv_ui::InvokeOutcome::Kind::Handled || !outcome.result) {
            return false;
        }
        if (outcome.result->refused) {
            return std::unexpected(outcome.result->refusal);
        }
        return true;
    };
    // The label of the first menu item, or "<closed>" when no menu is open or it is empty.
    auto first_menu_label = [&]() -> std::string {
        const auto& menu = f.w().context_menu();
        return menu.is_open() && !menu.items().empty() ? menu.items()[0].label : "<closed>";
    };

    // up goes to the start folder, back returns to dir and forward returns to the start folder.
    EXPECT_EQ(press("files.up"), Answer(true));
    EXPECT_EQ(f.w().current_folder(), f.start());
    EXPECT_EQ(press("files.back"), Answer(true));
    EXPECT_EQ(f.w().current_folder(), f.start() / "dir");
    EXPECT_EQ(press("files.forward"), Answer(true));
    EXPECT_EQ(f.w().current_folder(), f.start());
    // Nothing lies ahead now: the disabled button's refusal comes back as it is.
    EXPECT_EQ(press("files.forward"),
              Answer(std::unexpected(std::string("the control is disabled"))));
    EXPECT_EQ(f.w().current_folder(), f.start());
    // An unknown control is not handled; it is not refused.
    EXPECT_EQ(press("files.nothing"), Answer(false));

    // The view menu opens with the new-folder item first.
    EXPECT_EQ(press("files.view_menu"), Answer(true));
    EXPECT_EQ(first_menu_label(), msg("files-menu-new-folder"));
    // Changes the view mode and lays out again before the sort menu is pressed.
    f.w().run_command(cmd::SetViewMode{true});
    f.lay_out();
    // The sort menu opens with sorting by name first.
    EXPECT_EQ(press("files.sort_menu"), Answer(true));
    EXPECT_EQ(first_menu_label(), msg("files-sort-name"));

    f.w().run_command(cmd::Navigate{f.start() / "box.zip"});
    f.lay_out();
    // The Extract button in a browsed archive extracts it next to the archive.
    EXPECT_EQ(press("files.archive.extract"), Answer(true));
    EXPECT_EQ(test_support::read_file(f.start() / "box" / "inner.txt"), "x");
}

// A stand-in nearby client: what it lists and what was queued.
struct FakeNearby {
    // The nearby lists the window reads. Tests fill this field directly.
    actions::NearbyLists lists;
    // Every request the window queued, in the order it queued them.
    std::vector<actions::NearbyRequest> queued;
    // The lambdas capture this, so the FakeNearby must outlive the window's use of the returned
    // services.
    actions::PublishedServices services() {
        actions::PublishedServices s;
        // Returns the current lists on each call, so changes made after set_published_services are
        // seen.
        s.nearby = [this] {
            return lists;
        };
        // Records each request and reports success, so the window goes ahead as if the request was
        // queued.
        s.queue_nearby =
            [this](const actions::NearbyRequest& r) -> std::expected<void, std::string> {
            queued.push_back(r);
            return {};
        };
        return s;
    }
};

// A sixteen-byte id as a JSON array of numbers, the same shape as kZeroId.
std::string id_json(const actions::Id16& id) {
    return nlohmann::json(std::vector<int>(id.begin(), id.end())).dump();
}

TEST(Invoke, NearbyRequestsGoToTheClientWhenTheirTargetIsListed) {
    InvokeFixture f;
    FakeNearby nearby;
    // Five distinct ids, one each for the device, the offer, the queued and failed transfers, and
    // the destination.
    const actions::Id16 phone{1}, offer{2}, queued{3}, failed{4}, downloads{5};
    // The second device's flag is false, and sending to it is refused as no longer available.
    nearby.lists.devices = {{"Phone", phone, true}, {"Off", actions::Id16{9}, false}};
    nearby.lists.destinations = {{"Downloads", downloads}};
    // The offer awaits a receiver decision. The queued transfer can be cancelled but not retried,
    // and the failed one can be retried but not cancelled.
    nearby.lists.transfers = {
        {"offer", offer, true, 0}, {"queued", queued, false, 2}, {"failed", failed, false, 5}};
    // The services must be set before invoking, or the nearby actions refuse as in the table test.
    f.w().set_published_services(nearby.services());

    struct Case {
        std::string id, payload;
        Expect expect;
    };
    const std::string a = json_text(f.address("a.txt"));
    // Four rows are handled, and each handled row queues one request in row order.
    const std::vector<Case> cases = {
        {"files.nearby-send", "[" + a + "," + id_json(phone) + "]", kHandled},
        {"files.nearby-send", "[" + a + "," + id_json(actions::Id16{9}) + "]",
         refused("nearby device is no longer available")},
        {"files.nearby-decide", "[" + id_json(offer) + "," + id_json(downloads) + ",false]",
         kHandled},
        {"files.nearby-decide", "[" + id_json(offer) + "," + id_json(phone) + ",false]",
         refused("nearby destination is no longer available")},
        {"files.nearby-decide", "[" + id_json(queued) + ",null,false]",
         refused("nearby transfer no longer awaits a receiver decision")},
        {"files.nearby-retry", id_json(failed), kHandled},
        {"files.nearby-retry", id_json(queued), refused("nearby transfer is not retryable")},
        {"files.nearby-cancel", id_json(queued), kHandled},
        {"files.nearby-cancel", id_json(failed), refused("nearby transfer is not cancellable")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.payload);
        check(f.invoke(1, c.id, c.payload), c.expect);
    }
    // Only the four handled rows queued a request; the refused rows queued nothing.
    ASSERT_EQ(nearby.queued.size(), 4u);
    const auto& send = std::get<actions::NearbySendRequest>(nearby.queued[0]);
    // The send request carries the file's path, not its address.
    EXPECT_EQ(send.file, f.start() / "a.txt");
    EXPECT_EQ(send.device_id, phone);
    // The window records the file it is sending.
    EXPECT_EQ(f.w().nearby_sending(), f.start() / "a.txt");
    // The decision request carries the chosen destination.
    EXPECT_EQ(std::get<actions::NearbyDecideRequest>(nearby.queued[1]).destination_id, downloads);
    EXPECT_TRUE(std::holds_alternative<actions::NearbyRetryRequest>(nearby.queued[2]));
    EXPECT_TRUE(std::holds_alternative<actions::NearbyCancelRequest>(nearby.queued[3]));
    // The last handled action was the cancel, so the status line shows that the transfer was
    // cancelled.
    EXPECT_EQ(f.status(), msg("files-nearby-cancelled"));
}

} // namespace
