// A German window shows German where it used to show English: the refusals that other programs
// get in English (and that the status line repeats), the remote folder panel, its menu and the
// account details, and system error texts inside messages. Each case runs in a process started
// as a German window (german_process.hpp); the answers to other programs stay English there.
#include "app/placeholders.hpp"
#include "fileops/fileops.hpp"
#include "german_process.hpp"
#include "i18n/shown_text.hpp"
#include "i18n/system_error.hpp"
#include "remote/remote_account_section.hpp"
#include "root_fixture.hpp"

#include <morv_ui/context_menu.hpp>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

using namespace root_test;
using namespace file_explorer;
using file_explorer::jobs::DavError;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RemoteEntry;

namespace {

// Two accounts on the same server. "acct" is enabled and named Home, and the panel titles expect
// that name. "off" is disabled. The ids "nobody" and "gone" used below appear in neither, so they
// stand for accounts that are no longer available.
constexpr const char* kAccounts = R"({"accounts": [
    {"id": "acct", "kind": "webdav", "display_name": "Home",
     "settings": {"server_url": "https://h.example/dav/"}},
    {"id": "off", "kind": "webdav", "enabled": false,
     "settings": {"server_url": "https://h.example/dav/"}}]})";

// The href is built from the name before the name is moved into the entry, so the URL still
// contains it. For example, entry("Belege", true) gives an href ending in "dav/Belege/" and
// is_collection true, while a file gets no trailing slash.
RemoteEntry entry(std::string name, bool folder) {
    RemoteEntry e;
    e.href = "https://h.example/dav/" + name + (folder ? "/" : "");
    e.name = std::move(name);
    e.is_collection = folder;
    return e;
}

// A root with two configured accounts whose remote worker answers with the next queued outcome.
struct GermanRoot : RootFixture {
    // Points XDG_CONFIG_HOME at the fixture's own folder for as long as the fixture lives. The
    // accounts file written in the constructor is then the one that reload() reads.
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "xdg").c_str()};
    // Two threads share the queue: the test thread pushes outcomes in run_remote and the remote
    // worker pops them. The mutex guards both sides.
    struct Queue {
        std::mutex mutex;
        std::vector<RemoteDavOutcome> outcomes;
    };
    // The worker lambda captures its own copy of this pointer, so the queue lives as long as the
    // worker that reads it.
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();

    GermanRoot() {
        // The file has to exist before reload(), or the window would load no accounts.
        write_file(tmp / "xdg" / "morv" / "accounts.json", kAccounts);
        w().reload();
        // The worker ignores its account, arguments and path. It answers with the oldest queued
        // outcome, so each call needs one outcome pushed first, and run_remote does that.
        w().set_remote_worker([q = queue](const std::string&, const std::vector<std::string>&,
                                          const std::filesystem::path&) -> RemoteDavOutcome {
            std::lock_guard lock(q->mutex);
            // Taking the front and erasing it hands outcomes out in the order they were queued.
            RemoteDavOutcome next = q->outcomes.front();
            q->outcomes.erase(q->outcomes.begin());
            return next;
        });
    }
    // Runs one remote operation that answers `outcome`, to its end.
    void run_remote(std::vector<std::string> arguments, RemoteDavOutcome outcome) {
        {
            // The outcome is queued under the lock before the command starts, so the worker finds
            // it as soon as it runs.
            std::lock_guard lock(queue->mutex);
            queue->outcomes.push_back(std::move(outcome));
        }
        w().run_command(cmd::RunRemoteOperation{std::move(arguments)});
        // Polls until no remote operation is left, at most 5000 rounds. It sleeps 1 ms only while
        // the operation is still running, so a worker that never ends costs at least about five
        // seconds before the assertion below fails.
        for (int i = 0; i < 5000 && w().jobs().remote_operation(); ++i) {
            w().poll_remote_operation();
            if (w().jobs().remote_operation()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_FALSE(w().jobs().remote_operation());
    }
    // Separators carry no label and are skipped, so the expected lists hold only the items' texts.
    std::vector<std::string> menu_labels() {
        std::vector<std::string> out;
        for (const auto& item : w().context_menu().items()) {
            if (!item.separator) {
                out.push_back(item.label);
            }
        }
        return out;
    }
};

// German system texts count as installed only when ENOENT's text for de-DE differs from the
// English one. Without the locale or catalog, both calls give the same text.
bool german_system_texts_installed() {
    return i18n::system_error_text(ENOENT, *i18n::LanguageId::parse("de-DE")) !=
           i18n::english_system_error_text(ENOENT);
}

} // namespace

TEST(GermanWindow, RefusalsShowInGermanWhileProgramsAreAnsweredInEnglish) {
    // Outside a German window process the test returns at once and passes without checking
    // anything.
    if (!german_process::in_german_window()) {
        return;
    }
    GermanRoot f;
    struct Case {
        std::vector<std::string> arguments;
        const char* program_answer;
        const char* shown;
    };
    // Each case pairs the English refusal that start_remote_operation returns to the calling
    // program with the German status line the window shows for the same arguments.
    const Case cases[] = {
        {{"browse", "nobody"},
         "remote account is no longer available",
         "Das Konto für entfernte Dateien ist nicht mehr verfügbar"},
        {{"browse", "off"},
         "remote account is disabled",
         "Das Konto für entfernte Dateien ist deaktiviert"},
        {{"download", "acct", "https://h.example/dav/x"},
         "remote file is no longer available",
         "Die entfernte Datei ist nicht mehr verfügbar"},
        {{"browse"}, "missing remote account id", "Die Kennung des entfernten Kontos fehlt"},
        {{"browse", "acct", "extra"},
         "invalid remote file operation",
         "Ungültige entfernte Dateioperation"},
    };
    for (const Case& c : cases) {
        // The same arguments go two ways. The direct call returns the program's English error, and
        // the command path shows the German text.
        EXPECT_EQ(f.w().start_remote_operation(c.arguments).error(), c.program_answer);
        f.w().run_command(cmd::RunRemoteOperation{c.arguments});
        EXPECT_EQ(f.status(), c.shown) << c.program_answer;
    }
    // Details for an id that is not configured give the same text as browsing an unknown account.
    f.w().run_command(cmd::ShowRemoteAccountDetails{"gone"});
    EXPECT_EQ(f.status(), "Das Konto für entfernte Dateien ist nicht mehr verfügbar");
}

TEST(GermanWindow, RemoteFolderPanelMenuAndOutcomesAreGerman) {
    if (!german_process::in_german_window()) {
        return;
    }
    GermanRoot f;
    // One file and one folder come back. The panel lines below keep the listing's order and put
    // the kind before the name.
    f.run_remote({"browse", "acct"},
                 {RemoteDavOutcome::Listing{{entry("a.txt", false), entry("Belege", true)}}});
    EXPECT_EQ(f.status(), "Entfernte Einträge geladen: 2");
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->title, "Dateien von Home");
    EXPECT_EQ(f.w().modal_panel()->summary, "Entfernter Ordner");
    EXPECT_EQ(f.w().modal_panel()->lines,
              (std::vector<std::string>{"Datei · a.txt", "Ordner · Belege"}));

    // The remote entry menu opens at an arbitrary point; only its labels are checked.
    f.w().open_remote_entry_menu({200, 200});
    EXPECT_EQ(f.menu_labels(), (std::vector<std::string>{
                                   "Entfernten Ordner erstellen", "Entfernte Dateien durchsuchen",
                                   "Verbindungsdetails anzeigen", "So melden Sie sich erneut an"}));

    struct Outcome {
        RemoteDavOutcome outcome;
        const char* shown;
    };
    // Offline and failed errors, then an empty listing. Because the empty listing comes last, the
    // panel checked after the loop shows the empty-folder line.
    const Outcome outcomes[] = {
        {{DavError{DavError::Code::Offline}},
         "Ohne Netzwerkverbindung sind entfernte Dateien nicht verfügbar"},
        {{DavError{DavError::Code::Failed}}, "Die entfernte Dateioperation ist fehlgeschlagen"},
        {{RemoteDavOutcome::Listing{}}, "Entfernte Einträge geladen: 0"},
    };
    for (const Outcome& o : outcomes) {
        f.run_remote({"browse", "acct"}, o.outcome);
        EXPECT_EQ(f.status(), o.shown);
    }
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->lines,
              (std::vector<std::string>{"Dieser entfernte Ordner ist leer."}));

    // With the second argument set, the expected title is the sign-in-again form, and the lines
    // show an account that has not been checked yet.
    f.w().run_command(cmd::ShowRemoteAccountDetails{"acct", true});
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->title, "Erneut anmelden: Home");
    EXPECT_EQ(f.w().modal_panel()->summary, "Details des entfernten Kontos");
    EXPECT_EQ(f.w().modal_panel()->lines.at(1), "Status: Noch nicht geprüft");
    EXPECT_EQ(f.w().modal_panel()->lines.at(2), "Das Konto wurde noch nicht geprüft");
    // The accounts as the search popup lists them.
    EXPECT_EQ(f.w().remote_accounts_section().entries().at(1).detail,
              "WebDAV · h.example · Deaktiviert");
}

TEST(GermanWindow, SystemErrorTextsInsideMessagesAreTheCLibrarysGermanOnes) {
    if (!german_process::in_german_window()) {
        return;
    }
    // The test goes on without the German catalog. The expectations are built from no_such_file,
    // so they then hold with the English text.
    if (!german_system_texts_installed()) {
        std::cout << "the de_DE.UTF-8 locale or glibc's German catalog (libc-l10n) is missing: "
                     "the system texts are checked as the English ones\n";
    }
    // Taken once here, so every expected message below uses whatever text this process gives for
    // ENOENT.
    const std::string no_such_file = i18n::system_error_text(ENOENT);
    GermanRoot f;
    // A folder that vanished: listing it and making a folder in it fail with ENOENT.
    const fs::path gone = f.start() / "Belege";
    // The folder is opened and then deleted, so the window's current folder no longer exists and
    // both making a folder and listing fail with ENOENT.
    fs::create_directories(gone);
    f.w().navigate_to(gone);
    fs::remove(gone);
    f.w().run_command(cmd::NewFolder{});
    EXPECT_EQ(f.status(), "Ordner konnte nicht erstellt werden: " + no_such_file);

    f.w().navigate_to(gone);
    const auto placeholder = placeholder_texts(f.w());
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->detail.starts_with("„")) << placeholder->detail;
    // Only the first 20 bytes of the system text are looked for after the German lead-in.
    EXPECT_NE(
        placeholder->detail.find(" konnte nicht geöffnet werden: " + no_such_file.substr(0, 20)),
        std::string::npos)
        << placeholder->detail;
    // The exact German wording is checked only when the catalog is installed.
    if (german_system_texts_installed()) {
        EXPECT_EQ(no_such_file, "Datei oder Verzeichnis nicht gefunden");
    }

    // A failure written "what: why" by the program itself reads German on both sides; a path
    // before the colon stays as it is.
    EXPECT_EQ(i18n::shown_text("could not run the program: No such file or directory"),
              "Das Programm konnte nicht ausgeführt werden: " + no_such_file);
    // A path before the colon is left as it is; only the English system text after it is replaced.
    EXPECT_EQ(i18n::shown_text("/tmp/Belege: No such file or directory"),
              "/tmp/Belege: " + no_such_file);
}

// The reasons a copy or move gives in English (a folder pasted into itself) read in German.
TEST(GermanWindow, AFolderPastedIntoItselfIsToldInGerman) {
    if (!german_process::in_german_window()) {
        return;
    }
    RootFixture f({"a.txt"});
    std::filesystem::create_directory(f.start() / "Alpha");
    // The refresh lists the folder created behind the window's back, so it can be selected.
    f.w().run_command(cmd::Refresh{});
    // Two sources are pasted into Alpha. a.txt succeeds and Alpha into itself fails, which gives
    // the "1 pasted, 1 failed" form of the status.
    f.select({"Alpha", "a.txt"});
    f.w().run_command(cmd::Copy{});
    f.w().run_command(cmd::Navigate{f.start() / "Alpha"});
    f.w().run_command(cmd::Paste{});
    EXPECT_EQ(f.status(), "1 eingefügt, 1 fehlgeschlagen: „Alpha“: Ein Ordner kann nicht in "
                          "sich selbst kopiert oder verschoben werden");
}

// The trash work's failures (here a restore whose folder became a file) read in German too.
TEST(GermanWindow, AFailedRestoreIsToldInGerman) {
    if (!german_process::in_german_window()) {
        return;
    }
    RootFixture f;
    const fs::path folder = f.start() / "Belege";
    write_file(folder / "a.txt", "a");
    // The file goes to the Trash, and then its old folder is replaced by a plain file at the same
    // path. Restoring then has to create a file under a non-directory, which fails with ENOTDIR.
    ASSERT_TRUE(fileops::move_to_trash({folder / "a.txt"}));
    fs::remove(folder);
    write_file(folder, "now a file");
    // trash_files_dir returns an optional; the test needs it to navigate into the Trash and select
    // the trashed entry.
    const auto trash = fileops::trash_files_dir();
    ASSERT_TRUE(trash);
    f.w().navigate_to(*trash);
    f.select({"a.txt"});
    f.w().run_command(cmd::RestoreFromTrash{});
    EXPECT_EQ(f.status(), "Wiederherstellen fehlgeschlagen: " + i18n::system_error_text(ENOTDIR));
}

// A broken archive reads in German: the extraction that failed, the reason in our words, and
// the card of the archive browsed.
TEST(GermanWindow, ABrokenArchiveIsToldInGerman) {
    if (!german_process::in_german_window()) {
        return;
    }
    RootFixture f;
    // Plain text under an archive name is expected to be reported as not an archive.
    write_file(f.start() / "broken.tar.gz", "just some text\n");
    // Four leading bytes and then text; the expected reason for this file is an incomplete
    // archive.
    write_file(f.start() / "cut.zip", std::string("PK\x03\x04", 4) + "the rest is missing");
    f.w().run_command(cmd::Refresh{});
    f.select({"broken.tar.gz"});
    // One failed extraction gives the single-archive message. Two failures give a count with each
    // name and its reason in parentheses, in selection order.
    f.w().run_command(cmd::ExtractSelected{});
    EXPECT_EQ(f.status(),
              "„broken.tar.gz“ konnte nicht entpackt werden: Die Datei ist kein Archiv");
    f.select({"broken.tar.gz", "cut.zip"});
    f.w().run_command(cmd::ExtractSelected{});
    EXPECT_EQ(f.status(), "2 Archive konnten nicht entpackt werden: „broken.tar.gz“ (Die Datei "
                          "ist kein Archiv); „cut.zip“ (Das Archiv ist unvollständig)");

    // Navigating into an archive browses it. A broken one shows an error card whose detail ends
    // with the same reason.
    f.w().run_command(cmd::Navigate{f.start() / "broken.tar.gz"});
    const auto card = placeholder_texts(f.w());
    ASSERT_TRUE(card && card->error);
    EXPECT_TRUE(card->detail.ends_with("konnte nicht geöffnet werden: Die Datei ist kein Archiv"))
        << card->detail;
}
