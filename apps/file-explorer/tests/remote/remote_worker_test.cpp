// The remote file operation's worker: argument checks, confirmations, and downloads that
// never overwrite or leave a partial file behind.
#include "remote/remote_worker.hpp"

#include "dav_test_support.hpp"
#include "hostile_peer.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace file_explorer;
using file_explorer::jobs::DavError;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::remote::download_name;
using file_explorer::remote::remote_dav_worker;
using file_explorer::remote::save_download;
using Code = DavError::Code;
using dav_test::Env;
using dav_test::one_account;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Gives each test an empty download folder, a local peer answering through the given responder,
// and an Env holding one account at the peer's /dav/ with password "pw" and the peer's CA file.
// peer is declared before env because env's initializer reads peer.origin() and peer.ca_file(),
// and members initialize in declaration order.
struct Fixture {
    TempDir folder;
    hostile::Peer peer;
    Env env;

    explicit Fixture(hostile::Responder responder)
        : peer(std::move(responder)),
          env(one_account(peer.origin() + "/dav/"), "pw", peer.ca_file()) {}

    // Always runs as account "acct", writing into the fixture's folder.
    RemoteDavOutcome run(std::vector<std::string> arguments) {
        return remote_dav_worker("acct", arguments, folder.path(), env.env);
    }
    std::string href(std::string_view path) const { return peer.origin() + std::string(path); }
    std::vector<std::string> folder_names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            out.push_back(e.path().filename().string());
        // Sorted because directory_iterator gives no fixed order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Builds an outcome that carries only an error code, for whole-outcome equality checks.
RemoteDavOutcome error(Code code) {
    return {DavError{code}};
}

} // namespace

TEST(RemoteWorker, OperationsAndTheirConfirmations) {
    // PROPFIND returns the collection /dav/ itself plus a.txt, and every other request gets 201.
    // The listing is expected to hold only a.txt, so the listed folder is left out of its own
    // entries.
    Fixture f([](const hostile::Request& req) {
        if (req.method == "PROPFIND") {
            return hostile::multistatus(hostile::dav_response("/dav/", true) +
                                        hostile::dav_response("/dav/a.txt"));
        }
        return hostile::response(201);
    });
    const RemoteDavOutcome listing = f.run({"browse", "acct"});
    const auto* entries = std::get_if<RemoteDavOutcome::Listing>(&listing.value);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->entries.size(), 1u);
    EXPECT_EQ(entries->entries[0].name, "a.txt");

    const std::string a = f.href("/dav/a.txt");
    const std::pair<std::vector<std::string>, const char*> confirmations[] = {
        {{"create-folder", "acct", "New Folder"}, "Created remote folder"},
        {{"rename", "acct", a, "b.txt"}, "Renamed remote file"},
        {{"delete", "acct", a}, "Deleted remote file"},
        // Items after the ones an operation reads are not looked at.
        {{"delete", "acct", a, "extra"}, "Deleted remote file"},
    };
    for (const auto& [arguments, text] : confirmations) {
        EXPECT_EQ(f.run(arguments), (RemoteDavOutcome{RemoteDavOutcome::Message{text}}))
            << arguments[0];
    }
    // One browse plus four changes: each operation is expected to send exactly one request.
    EXPECT_EQ(f.peer.request_count(), 5u);
}

TEST(RemoteWorker, MalformedArgumentsNeedAttentionWithoutARequest) {
    Fixture f([](const hostile::Request&) { return hostile::response(201); });
    // The cases cover an empty list, missing operands, an unknown operation, and an operation name
    // in the wrong case; none should reach the peer.
    const std::vector<std::string> bad[] = {
        {},
        {"browse"},
        {"rename", "acct", f.href("/dav/a.txt")},
        {"create-folder", "acct"},
        {"download", "acct"},
        {"delete", "acct"},
        {"mount", "acct", "x"},
        {"Browse", "acct"},
    };
    for (const auto& arguments : bad) {
        EXPECT_EQ(f.run(arguments), error(Code::NeedsAttention));
    }
    EXPECT_EQ(f.peer.request_count(), 0u);
    // The account is checked first.
    EXPECT_EQ(remote_dav_worker("nobody", {"browse", "nobody"}, f.folder.path(), f.env.env),
              error(Code::Unavailable));
}

TEST(RemoteWorker, DownloadsAreWrittenUnderTheirDecodedName) {
    Fixture f([](const hostile::Request&) { return hostile::response(200, "remote bytes"); });
    // %20 in the href becomes a space in the saved name. The folder listing below shows that no
    // working file is left next to it.
    const RemoteDavOutcome outcome = f.run({"download", "acct", f.href("/dav/my%20notes.txt")});
    const std::filesystem::path expected = f.folder / "my notes.txt";
    EXPECT_EQ(outcome, (RemoteDavOutcome{RemoteDavOutcome::Downloaded{expected}}));
    EXPECT_EQ(read_file(expected), "remote bytes");
    EXPECT_EQ(f.folder_names(), std::vector<std::string>{"my notes.txt"});
}

// A regular file and a dangling symlink both count as taken. The link is not followed, so its
// missing target is never created.
TEST(RemoteWorker, ADownloadNeverReplacesALocalFile) {
    Fixture f([](const hostile::Request&) { return hostile::response(200, "new"); });
    write_file(f.folder / "report.pdf", "mine");
    std::filesystem::create_symlink(f.folder / "missing", f.folder / "link.pdf");
    EXPECT_EQ(f.run({"download", "acct", f.href("/dav/report.pdf")}), error(Code::Changed));
    EXPECT_EQ(f.run({"download", "acct", f.href("/dav/link.pdf")}), error(Code::Changed));
    EXPECT_EQ(read_file(f.folder / "report.pdf"), "mine");
    EXPECT_FALSE(std::filesystem::exists(f.folder / "missing"));
    EXPECT_EQ(f.folder_names(), (std::vector<std::string>{"link.pdf", "report.pdf"}));
}

// An href ending in '/' has no name to save under. The GET still goes out (one request), then the
// outcome is InvalidResponse and nothing is written.
TEST(RemoteWorker, DownloadsWithoutAUsableNameAreInvalidAfterTheGet) {
    Fixture f([](const hostile::Request&) { return hostile::response(200, "x"); });
    EXPECT_EQ(f.run({"download", "acct", f.href("/dav/folder/")}), error(Code::InvalidResponse));
    EXPECT_EQ(f.peer.request_count(), 1u);
    EXPECT_TRUE(f.folder_names().empty());
}

TEST(RemoteWorker, DownloadNames) {
    // Escapes are decoded when the result is valid UTF-8, while %FF and the cut-off %2 stay as
    // written. Below, empty, "." and ".." names (even percent-encoded), an encoded '/' and an
    // encoded NUL are refused.
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/dav/a.txt", "a.txt"},           {"https://h/dav/a%20b.txt", "a b.txt"},
        {"https://h/dav/caf%C3%A9", "caf\xC3\xA9"}, {"https://h/dav/raw%FF", "raw%FF"},
        {"https://h/dav/bad%2", "bad%2"},
    };
    for (const auto& [href, name] : cases) {
        EXPECT_EQ(download_name(href), name) << href;
    }
    for (const char* href : {"https://h/dav/", "https://h/dav/.", "https://h/dav/..",
                             "https://h/dav/%2E%2E", "https://h/dav/a%2Fb", "https://h/dav/a%00"}) {
        ASSERT_FALSE(download_name(href)) << href;
        EXPECT_EQ(download_name(href).error().code, Code::InvalidResponse);
    }
}

TEST(RemoteWorker, AFailedWriteLeavesNothingBehind) {
    TempDir tmp;
    // The target folder is a file: nothing can be created there.
    write_file(tmp / "not-a-folder", "x");
    auto saved = save_download(tmp / "not-a-folder", "a.txt", "bytes");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, Code::Failed);
    // A write that fails part-way (the file size limit stands in for a full disk): the
    // partial working file is removed.
    {
        // The old limit and SIGXFSZ handler are saved, and the signal is ignored so that writing
        // past the limit fails the write instead of ending the process. Both are restored before
        // any ASSERT, so a failing check cannot leave the limit lowered for later tests.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto cut = save_download(tmp.path(), "big.bin", std::string(100000, 'b'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().code, Code::Failed);
    }
    if (::geteuid() != 0) {
        // A read-only folder (root is never refused, so this only runs as a user).
        TempDir other;
        ::chmod(other.path().c_str(), 0555);
        auto refused = save_download(other.path(), "a.txt", "bytes");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, Code::Failed);
        EXPECT_TRUE(std::filesystem::is_empty(other.path()));
    }
    auto ok = save_download(tmp.path(), "fine.txt", std::string(100000, 'z'));
    ASSERT_TRUE(ok);
    EXPECT_EQ(read_file(*ok), std::string(100000, 'z'));
    // Only fine.txt and the original file remain, so neither big.bin nor any working file survived
    // the cut write.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fine.txt", "not-a-folder"}));
}
