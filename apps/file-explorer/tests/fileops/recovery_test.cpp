// Transfers killed with SIGKILL at each step, then recovered: by the next transfer into or
// out of either folder, by an explicit recovery of either side, and at start-up. Whatever the
// step, every item ends up visible and whole (a move in exactly one place), and no working
// item stays behind. Working items of running processes and of other users are left alone.
#include "app/files_app.hpp"
#include "child_process.hpp"
#include "fileops/transfer_journal.hpp"
#include "fileops/transfer_recovery.hpp"
#include "fileops_test_util.hpp"
#include "forged_transfer_items.hpp"
#include "test_support.hpp"

#include <morv_base/clock.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>

using namespace fileops_test;
namespace fo = file_explorer::fileops;
namespace journal = file_explorer::fileops::journal;
using journal::Phase;

namespace {

// Where a move goes through staging: as root from a private tmpfs to the disk (across file
// systems); otherwise a read-only folder within one file system, which its owner may not
// re-parent, so it is staged as well.
class StagedScene {
public:
    StagedScene() {
        if (::geteuid() == 0) {
            tmpfs_ = std::make_unique<TmpfsMount>();
            if (!tmpfs_->ok()) {
                skip_ = tmpfs_->reason();
                return;
            }
            source_folder_ = tmpfs_->path() / "src";
        } else {
            source_folder_ = disk_ / "src";
        }
        fs::create_directories(source_folder_);
        fs::create_directories(dest());
        fs::create_directories(other());
        const Path tree = item();
        fs::create_directories(tree / "sub");
        write_file(tree / "a.txt", "alpha");
        write_file(tree / "sub" / "b.txt", "beta");
        ::symlink("a.txt", (tree / "link").c_str());
        ::chmod((tree / "sub").c_str(), 0555);
        ::chmod(tree.c_str(), 0555);
        listing_ = tree_listing(tree);
    }
    const std::string& skip() const { return skip_; }
    const Path& source_folder() const { return source_folder_; }
    Path item() const { return source_folder_ / "tree"; }
    Path dest() const { return disk_ / "dest"; }
    Path other() const { return disk_ / "other"; }
    const std::string& listing() const { return listing_; }

    // Where the item is visible and whole: "source", "destination", "both" or what is wrong.
    std::string where() const {
        const bool at_source = exists_no_follow(item());
        const bool at_dest = exists_no_follow(dest() / "tree");
        if (at_source && tree_listing(item()) != listing_) {
            return "the source is not whole";
        }
        if (at_dest && tree_listing(dest() / "tree") != listing_) {
            return "the copy is not whole";
        }
        if (visible_names_in(dest()).size() > (at_dest ? 1u : 0u)) {
            return "a second item in the destination";
        }
        return at_source && at_dest ? "both"
               : at_source          ? "source"
               : at_dest            ? "destination"
                                    : "nowhere";
    }
    // Hidden working items left in any of the folders.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const Path& folder : {source_folder_, dest(), other()}) {
            for (const auto& name : names_in(folder)) {
                if (name.starts_with(".morv-transfer-")) {
                    out.push_back(name);
                }
            }
        }
        return out;
    }

private:
    TempDir disk_;
    std::unique_ptr<TmpfsMount> tmpfs_;
    Path source_folder_;
    std::string listing_;
    std::string skip_;
};

// Runs the transfer in a child that kills itself with SIGKILL on reaching `phase`, after
// `before` (which may damage what the transfer left). True when the kill happened.
bool killed_at(Phase phase, const Path& source, const Path& dest, bool move,
               const std::function<void()>& before = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        journal::set_phase_hook([&](Phase reached) {
            if (reached == phase) {
                if (before) {
                    before();
                }
                ::raise(SIGKILL);
            }
        });
        auto result = fo::transfer(source, dest, move);
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

enum class Trigger { Destination, Source, TransferOutOfSource, TransferIntoDestination };

void trigger(const StagedScene& scene, Trigger how) {
    switch (how) {
    case Trigger::Destination:
        fo::recover_interrupted_transfers(scene.dest());
        break;
    case Trigger::Source:
        fo::recover_interrupted_transfers(scene.source_folder());
        break;
    case Trigger::TransferOutOfSource: {
        write_file(scene.source_folder() / "note.txt", "n");
        auto copied = fo::copy_item(scene.source_folder() / "note.txt", scene.other());
        EXPECT_TRUE(copied) << copied.error().text;
        ::unlink((scene.source_folder() / "note.txt").c_str());
        break;
    }
    case Trigger::TransferIntoDestination: {
        write_file(scene.other() / "note2.txt", "n");
        auto moved = fo::move_item(scene.other() / "note2.txt", scene.dest());
        EXPECT_TRUE(moved) << moved.error().text;
        ::unlink((scene.dest() / "note2.txt").c_str());
        break;
    }
    }
}

// Removes one file of the set-aside source, as a removal in progress would.
void remove_part_of_discard(const Path& source_folder) {
    for (const auto& name : names_in(source_folder)) {
        if (name.starts_with(".morv-transfer-discard-")) {
            ::unlink((source_folder / name / "a.txt").c_str());
        }
    }
}

} // namespace

TEST(FileopsRecovery, KilledAtEachStepThenRecoveredFromEitherSide) {
    struct Case {
        const char* label;
        bool move;
        Phase phase;
        bool damage_discard;
        // After both folders were recovered, when the destination's turn came first and when
        // the source folder's did: a source set aside whole is put back by its own side, a
        // complete copy is placed by its own.
        const char* destination_first;
        const char* source_first;
    };
    const Case cases[] = {
        {"move, copy complete", true, Phase::Copied, false, "source", "source"},
        {"move, record beside the source", true, Phase::Recorded, false, "source", "source"},
        {"move, source set aside", true, Phase::SetAside, false, "destination", "source"},
        {"move, removal of the source begun", true, Phase::Discarding, true, "destination",
         "destination"},
        {"move, source removed", true, Phase::SourceRemoved, false, "destination", "destination"},
        {"move, copy placed", true, Phase::Placed, false, "destination", "destination"},
        {"copy, copy complete", false, Phase::Copied, false, "both", "both"},
        {"copy, copy placed", false, Phase::Placed, false, "both", "both"},
    };
    struct How {
        Trigger trigger;
        const char* label;
        bool source_first;
    };
    const How triggers[] = {
        {Trigger::Destination, "recovery of the destination", false},
        {Trigger::Source, "recovery of the source folder", true},
        {Trigger::TransferOutOfSource, "the next transfer out of the source folder", true},
        {Trigger::TransferIntoDestination, "the next transfer into the destination", false},
    };
    for (const auto& c : cases) {
        for (const auto& how : triggers) {
            SCOPED_TRACE(std::string(c.label) + ", then " + how.label);
            StagedScene scene;
            if (!scene.skip().empty()) {
                GTEST_SKIP() << scene.skip();
            }
            ASSERT_TRUE(killed_at(c.phase, scene.item(), scene.dest(), c.move, [&] {
                if (c.damage_discard) {
                    remove_part_of_discard(scene.source_folder());
                }
            }));
            trigger(scene, how.trigger);
            const std::string first = scene.where();
            if (c.move) {
                EXPECT_TRUE(first == "source" || first == "destination") << first;
            } else {
                EXPECT_TRUE(first == "source" || first == "both") << first;
            }
            fo::recover_interrupted_transfers(scene.dest());
            fo::recover_interrupted_transfers(scene.source_folder());
            EXPECT_EQ(scene.where(), how.source_first ? c.source_first : c.destination_first);
            EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
        }
    }
}

// A move across file systems killed once its source was set aside: listing either folder in
// the window brings the item back there, also in a window started afresh on that folder.
TEST(FileopsRecovery, AListingOfEitherFolderBringsBackAnItemSetAside) {
    for (const bool list_source : {true, false}) {
        SCOPED_TRACE(list_source ? "the source folder is listed" : "the destination is listed");
        StagedScene scene;
        if (!scene.skip().empty()) {
            GTEST_SKIP() << scene.skip();
        }
        ASSERT_TRUE(killed_at(Phase::SetAside, scene.item(), scene.dest(), true));
        ASSERT_EQ(scene.where(), "nowhere");
        const Path folder = list_source ? scene.source_folder() : scene.dest();
        auto listed = file_explorer::list_folder_or_archive(folder);
        ASSERT_TRUE(listed) << listed.error();
        std::vector<std::string> shown;
        for (const auto& entry : *listed) {
            if (!entry.name.starts_with(".")) {
                shown.push_back(entry.name);
            }
        }
        EXPECT_EQ(shown, std::vector<std::string>{"tree"});
        EXPECT_EQ(scene.where(), list_source ? "source" : "destination");
        // The other side, listed later, tidies its half away.
        (void)file_explorer::list_folder_or_archive(list_source ? scene.dest()
                                                                : scene.source_folder());
        EXPECT_EQ(scene.where(), list_source ? "source" : "destination");
        EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    }
    // A window started on the source folder (a restart after the kill) shows it at once.
    StagedScene scene;
    if (!scene.skip().empty()) {
        GTEST_SKIP() << scene.skip();
    }
    ASSERT_TRUE(killed_at(Phase::SetAside, scene.item(), scene.dest(), true));
    test_support::ScopedEnv roots("MORV_WORKSPACE_ROOTS", scene.source_folder().c_str());
    TempDir home;
    file_explorer::FileExplorerWidget widget(home / "config", home.path(), morv_ui::UserDirs(),
                                             std::make_shared<morv_base::ManualClock>());
    ASSERT_EQ(widget.current_folder(), scene.source_folder());
    std::vector<std::string> shown;
    for (const auto& entry : widget.entries()) {
        shown.push_back(entry.name);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"tree"});
}

// Records and working names made by someone else (here: written straight into a folder)
// never make recovery remove what they name: the victim folder and a folder of the victim's
// that happens to carry a working name both survive a copy into the folder and its listing.
TEST(FileopsRecovery, AForgedRecordNeverRemovesWhatItNames) {
    TempDir dir;
    const pid_t pid = forged_test::dead_pid();
    const auto named_tag = forged_test::tag_of(pid, 8);
    const forged_test::Victim victim{dir / "home"};
    forged_test::make_victim(victim, named_tag);
    const std::string before = forged_test::victim_state(victim, named_tag);
    const Path drop = dir / "drop";
    fs::create_directories(drop);
    write_file(drop / "mine.txt", "mine");
    forged_test::forge_into(drop, forged_test::forged_entries(drop, victim, pid, named_tag), victim,
                            pid);
    write_file(dir / "note.txt", "note");
    auto copied = fo::copy_item(dir / "note.txt", drop);
    ASSERT_TRUE(copied) << copied.error().text;
    EXPECT_EQ(forged_test::victim_state(victim, named_tag), before);
    (void)file_explorer::list_folder_or_archive(drop);
    fo::recover_interrupted_transfers(drop);
    EXPECT_EQ(forged_test::victim_state(victim, named_tag), before);
    EXPECT_EQ(read_file(drop / "mine.txt"), "mine");
    EXPECT_EQ(read_file(drop / "note.txt"), "note");
    // The links were never followed: they are still links, or were renamed as themselves.
    for (const auto& name : names_in(drop)) {
        struct stat st {};
        ASSERT_EQ(::lstat((drop / name).c_str(), &st), 0);
        if (name.starts_with(".morv-transfer-") && S_ISLNK(st.st_mode)) {
            EXPECT_EQ(fs::read_symlink(drop / name), victim.documents()) << name;
        }
    }
}

TEST(FileopsRecovery, AnIncompleteCopyIsDroppedAndTheSourceStays) {
    StagedScene scene;
    if (!scene.skip().empty()) {
        GTEST_SKIP() << scene.skip();
    }
    // What a kill in the middle of the copy leaves: staging of a dead process without the
    // record that marks the copy complete.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const journal::Tag tag{child, 0, "00000000-0000-4000-8000-000000000000"};
    const Path staging = scene.dest() / journal::working_name(journal::WorkingKind::Staging, tag);
    fs::create_directories(staging / "payload" / "half");
    write_file(staging / "payload" / "half" / "x", "partial");
    auto report = fo::recover_interrupted_transfers(scene.dest());
    EXPECT_EQ(report, (fo::RecoveryReport{0, 0, 1, 0}));
    EXPECT_EQ(scene.where(), "source");
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

TEST(FileopsRecovery, ASourceSetAsideComesBackWhenItsCopyIsOutOfReach) {
    StagedScene scene;
    if (!scene.skip().empty()) {
        GTEST_SKIP() << scene.skip();
    }
    ASSERT_TRUE(killed_at(Phase::SetAside, scene.item(), scene.dest(), true));
    // The destination is gone (an unplugged disk): the source side puts the source back.
    const Path away = scene.dest().parent_path() / "away";
    fs::rename(scene.dest(), away);
    auto report = fo::recover_interrupted_transfers(scene.source_folder());
    EXPECT_EQ(report.restored, 1u);
    fs::rename(away, scene.dest());
    EXPECT_EQ(scene.where(), "source");
    // Back again, the destination side sees the source in place and drops its copy.
    report = fo::recover_interrupted_transfers(scene.dest());
    EXPECT_EQ(report.removed, 1u);
    EXPECT_EQ(scene.where(), "source");
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

TEST(FileopsRecovery, EachRecoveryWritesALogLine) {
    StagedScene scene;
    if (!scene.skip().empty()) {
        GTEST_SKIP() << scene.skip();
    }
    ASSERT_TRUE(killed_at(Phase::SetAside, scene.item(), scene.dest(), true));
    std::ostringstream captured;
    spdlog::drop("file_explorer::fileops");
    auto logger = std::make_shared<spdlog::logger>(
        "file_explorer::fileops", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
    spdlog::register_logger(logger);
    auto report = fo::recover_interrupted_transfers(scene.dest());
    spdlog::drop("file_explorer::fileops");
    EXPECT_EQ(report, (fo::RecoveryReport{1, 0, 0, 0}));
    const std::string log = captured.str();
    EXPECT_NE(log.find("interrupted Files transfer finished: its copy was placed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find((scene.dest() / "tree").string()), std::string::npos) << log;
    EXPECT_NE(log.find("no longer runs"), std::string::npos) << log;
}

TEST(FileopsRecovery, StartUpRecoversTheStartFolder) {
    StagedScene scene;
    if (!scene.skip().empty()) {
        GTEST_SKIP() << scene.skip();
    }
    ASSERT_TRUE(killed_at(Phase::Copied, scene.item(), scene.dest(), false));
    test_support::ScopedEnv roots("MORV_WORKSPACE_ROOTS", scene.dest().c_str());
    TempDir home;
    file_explorer::FileExplorerWidget widget(home / "config", home.path(), morv_ui::UserDirs(),
                                             std::make_shared<morv_base::ManualClock>());
    EXPECT_EQ(widget.current_folder(), scene.dest());
    std::vector<std::string> shown;
    for (const auto& entry : widget.entries()) {
        shown.push_back(entry.name);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"tree"});
    EXPECT_EQ(scene.where(), "both");
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

TEST(FileopsRecovery, ItemsOfRunningProcessesAndOtherUsersAreLeftAlone) {
    TempDir dir;
    write_file(dir / "src.txt", "s");
    auto staged = [&](const journal::Tag& tag) {
        const Path staging = dir / journal::working_name(journal::WorkingKind::Staging, tag);
        fs::create_directories(staging);
        write_file(staging / "payload", "complete");
        journal::Record record;
        record.source = dir / "src.txt";
        record.staging = staging;
        record.mode = 0644;
        int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_FALSE(journal::write_record(fd, journal::kReadyName, record));
        ::close(fd);
        return staging;
    };
    // This process runs: its staging is its own business.
    const Path mine = staged(journal::fresh_tag());
    // A dead process of another user.
    std::optional<Path> foreign;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        foreign = staged(journal::Tag{child, 0, "00000000-0000-4000-8000-000000000001"});
        ::chown(foreign->c_str(), kNobody, kNogroup);
    }
    // A process that looks gone from here (another pid namespace) but holds its lock.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const Path locked = staged(journal::Tag{ended, 0, "00000000-0000-4000-8000-000000000002"});
    int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::flock(lock, LOCK_EX);
        ::pause();
        ::_exit(0);
    }
    ::close(lock);
    // Wait until the holder has the lock.
    for (int tries = 0; tries < 500; ++tries) {
        int probe = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
        const bool taken = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        if (taken) {
            break;
        }
        ::usleep(10'000);
    }
    auto report = fo::recover_interrupted_transfers(dir.path());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(report, fo::RecoveryReport{});
    EXPECT_TRUE(exists_no_follow(mine / "payload"));
    EXPECT_TRUE(exists_no_follow(locked / "payload"));
    if (foreign) {
        EXPECT_TRUE(exists_no_follow(*foreign / "payload"));
    }
    EXPECT_EQ(visible_names_in(dir.path()), std::vector<std::string>{"src.txt"});
}

TEST(FileopsRecovery, WorkingNamesAndRecordsRoundTrip) {
    const journal::Tag tag{4242, 123456, "0f8fad5b-d9cb-469f-a165-70867728950e"};
    struct Case {
        journal::WorkingKind kind;
        std::string name;
    };
    const Case cases[] = {
        {journal::WorkingKind::Staging,
         ".morv-transfer-4242-123456-0f8fad5b-d9cb-469f-a165-70867728950e"},
        {journal::WorkingKind::SetAside,
         ".morv-transfer-source-4242-123456-0f8fad5b-d9cb-469f-a165-70867728950e"},
        {journal::WorkingKind::Discard,
         ".morv-transfer-discard-4242-123456-0f8fad5b-d9cb-469f-a165-70867728950e"},
        {journal::WorkingKind::Record,
         ".morv-transfer-record-4242-123456-0f8fad5b-d9cb-469f-a165-70867728950e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(journal::working_name(c.kind, tag), c.name);
        auto parsed = journal::parse_working_name(c.name);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->kind, c.kind);
        EXPECT_EQ(parsed->tag.text(), tag.text());
    }
    // Older working names carry no process and are never acted on; neither are look-alikes.
    for (const char* other : {".morv-transfer-0f8fad5b-d9cb-469f-a165-70867728950e",
                              ".morv-transfer-12-34-0F8FAD5B-D9CB-469F-A165-70867728950E",
                              ".morv-transfer-12--0f8fad5b-d9cb-469f-a165-70867728950e",
                              ".morv-transfer-source-x-1-0f8fad5b-d9cb-469f-a165-70867728950e",
                              "morv-transfer-1-2-0f8fad5b-d9cb-469f-a165-70867728950e"}) {
        EXPECT_FALSE(journal::parse_working_name(other)) << other;
    }

    journal::Record record;
    record.move = true;
    record.source = std::string("/a/odd\nname\xff");
    record.staging = "/b/.morv-transfer-x";
    record.dev = 2049;
    record.ino = 99;
    record.mode = 0555;
    record.folder = true;
    const std::string bytes = journal::encode_record(record);
    auto back = journal::decode_record(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source, record.source);
    EXPECT_EQ(back->staging, record.staging);
    EXPECT_EQ(back->ino, 99u);
    EXPECT_EQ(back->mode, 0555u);
    EXPECT_TRUE(back->move && back->folder);
    // A record cut short by a crash is no record.
    for (size_t cut : {size_t{0}, size_t{10}, bytes.size() - 1}) {
        EXPECT_FALSE(journal::decode_record(bytes.substr(0, cut))) << cut;
    }
    // And one naming a relative source is refused.
    record.source = "relative/name";
    EXPECT_FALSE(journal::decode_record(journal::encode_record(record)));
}

TEST(FileopsRecovery, ProcessLiveness) {
    EXPECT_TRUE(journal::process_alive(journal::fresh_tag()));
    journal::Tag reused = journal::fresh_tag();
    reused.start += 1; // this pid, but a process that started at another time
    EXPECT_FALSE(journal::process_alive(reused));
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(journal::process_alive(journal::Tag{child, 0, ""}));
}

TEST(FileopsRecovery, APlantedRecordSetsPermissionBitsOnly) {
    // A complete-looking copy (as an extracted ZIP can hold) whose record asks for a folder
    // that is setuid, setgid and sticky as well as open to all.
    TempDir dir;
    const Path drop = dir / "drop";
    const journal::Tag tag = forged_test::tag_of(forged_test::dead_pid(), 1);
    const Path staging = drop / journal::working_name(journal::WorkingKind::Staging, tag);
    journal::Record record;
    record.source = dir / "elsewhere" / "Pics";
    record.staging = staging;
    record.dev = 1;
    record.ino = 1;
    record.mode = 07777;
    record.folder = true;
    fs::create_directories(staging / "payload");
    write_file(staging / "payload" / "a.jpg", "a");
    write_file(staging / "ready", journal::encode_record(record));
    const auto report = fo::recover_interrupted_transfers(drop);
    EXPECT_EQ(report.placed, 1u);
    struct stat st {};
    ASSERT_EQ(::lstat((drop / "Pics").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}
