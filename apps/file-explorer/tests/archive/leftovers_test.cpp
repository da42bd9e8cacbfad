// Working items of archive operations whose process died: the ZIP writer's partial file and
// extraction's temporary folder are removed when their folder is next written, and only
// those: a working item is known by the record its creator wrote when it made it, never by
// its name. A user's items with such names, items of a live process, a recorded name now
// holding another item, items of the wrong kind, links, items of another user and items a
// writer holds locked all stay.
#include "archive/archive.hpp"
#include "archive/leftovers.hpp"
#include "archive/leftovers_journal.hpp"
#include "archive_fixtures.hpp"
#include "child_process.hpp"
#include "killed_archive_work.hpp"

#include <morv_base/process_start.hpp>
#include <morv_base/scoped_env.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fe = file_explorer::archive;
namespace journal = file_explorer::archive::journal;
using namespace archive_test;
using killed_archive_work::killed_mid_way;
using killed_archive_work::Operation;

namespace {

// The child exits at once and is reaped, so its pid names no running process, at least until the
// system hands it out again.
pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// For example, part_name("Mine.zip", 42) gives ".Mine.zip.42-0.part", the shape
// parse_leftover_name reads as a ZipPart of pid 42.
std::string part_name(std::string_view target, pid_t pid, int n = 0) {
    return "." + std::string(target) + "." + std::to_string(pid) + "-" + std::to_string(n) +
           ".part";
}

// For example, extraction_name("Photos", 42) gives ".Photos.extracting-42-0".
std::string extraction_name(std::string_view target, pid_t pid, int n = 0) {
    return "." + std::string(target) + ".extracting-" + std::to_string(pid) + "-" +
           std::to_string(n);
}

// Records the existing item `path` as a working item of `kind` made by a process that has
// ended since: the record is written by a child that exits without dropping it.
void recorded_by_dead_process(const fs::path& path, fe::LeftoverKind kind) {
    // The record is made inside a child process, so its creator is that child, which has ended by
    // the time run returns.
    const std::string failure = child_process::run([&]() -> std::string {
        struct stat st {};
        // lstat, not stat, so a link is recorded by its own device and inode, not by those of its
        // target.
        if (::lstat(path.c_str(), &st) != 0) {
            return "no item at " + path.string();
        }
        auto* record =
            new journal::RecordedItem(kind, st.st_dev, st.st_ino, path.filename().string());
        return record->recorded() ? "" : "not recorded";
    });
    ASSERT_EQ(failure, "") << path;
}

// The journal of a test of its own.
struct OwnJournal {
    // state is declared before env, so the folder exists before XDG_STATE_HOME points at it, and
    // the variable is restored before the folder is removed. The journal then lives under
    // state.path, as the private-journal test relies on.
    TempDir state;
    morv_base::ScopedEnv env{"XDG_STATE_HOME", state.path.c_str()};
};

// A process that holds `path` locked until it is killed.
class LockHolder {
public:
    // The pipe is a handshake: the child writes one byte only after flock returns, and the parent
    // blocks reading it. So the lock is held before the constructor returns and before any sweep
    // runs.
    explicit LockHolder(const fs::path& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            // Read-only, so the same open works on the directory as well as on the file.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            ::flock(fd, LOCK_EX);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    // SIGKILL ends the pause; the kernel drops the lock when the process dies, and waitpid reaps
    // the child.
    ~LockHolder() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    // A copy would kill and wait for the same child a second time.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t child_ = -1;
};

} // namespace

// A working name must be hidden and have a non-empty target. The pid must be non-zero decimal with
// no leading zero and at most seven digits, and the counter must lie in 0 to 999. The name must
// end exactly in ".part", or in "-n" after ".extracting-".
TEST(ArchiveLeftovers, WorkingNamesAreReadExactly) {
    struct Case {
        std::string name;
        std::optional<fe::LeftoverKind> kind;
        pid_t pid = 0;
    };
    const Case cases[] = {
        {".Report.zip.4242-0.part", fe::LeftoverKind::ZipPart, 4242},
        {".a.b.zip.17-999.part", fe::LeftoverKind::ZipPart, 17},
        {".Photos.extracting-4242-0", fe::LeftoverKind::Extraction, 4242},
        {".x.tar.extracting-1-12", fe::LeftoverKind::Extraction, 1},
        {"Report.zip.4242-0.part", std::nullopt},     // not hidden
        {"..4242-0.part", std::nullopt},              // no target name
        {".Report.zip.4242.part", std::nullopt},      // no number
        {".Report.zip.4242-1000.part", std::nullopt}, // number out of range
        {".Report.zip.0-0.part", std::nullopt},       // no process has pid 0
        {".Report.zip.04242-0.part", std::nullopt},   // not as we write numbers
        {".Report.zip.42x2-0.part", std::nullopt},
        {".Report.zip.4242-0.part.bak", std::nullopt},
        {".Photos.extracting-4242", std::nullopt},
        {".extracting-4242-0", std::nullopt}, // no name
        {".Photos.extracting--0", std::nullopt},
        {".Photos.extracting-12345678-0", std::nullopt}, // longer than any pid
        {".morv-transfer-1-2-0f8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = fe::parse_leftover_name(c.name);
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind) << c.name;
            EXPECT_EQ(parsed->pid, c.pid) << c.name;
        }
    }
}

// Each of the three ways in must remove exactly the two recorded leftovers of the dead writers.
// Every other item, and everything they point to, must stay.
TEST(ArchiveLeftovers, OnlyRecordedItemsOfProcessesThatNoLongerRunAreRemoved) {
    enum class Trigger { Direct, CreateZip, Extract };
    for (const Trigger trigger : {Trigger::Direct, Trigger::CreateZip, Trigger::Extract}) {
        SCOPED_TRACE(static_cast<int>(trigger));
        OwnJournal own;
        TempDir dir;
        const fs::path folder = dir.path / "work";
        const fs::path victim = dir.path / "victim";
        write_file(victim / "precious.txt", "precious");
        write_file(dir.path / "in.zip", raw_zip({{"a.txt", "a"}}));
        fs::create_directories(folder);
        const pid_t dead = dead_pid();
        const pid_t me = ::getpid();
        // Each killed where no other leftover is (an operation sweeps its folder first), then
        // moved here as itself.
        auto leftover = [&](Operation operation, const fs::path& input, const std::string& target) {
            const fs::path scratch = dir.path / ("scratch-" + target);
            const std::string name = killed_mid_way(operation, input, scratch / target);
            if (!name.empty()) {
                fs::rename(scratch / name, folder / name);
            }
            return name;
        };
        // What a crash leaves: a partial ZIP and a half-filled extraction folder.
        const std::string part =
            leftover(Operation::CreateZip, victim / "precious.txt", "Report.zip");
        const std::string extraction = leftover(Operation::Extract, dir.path / "in.zip", "Photos");
        ASSERT_FALSE(part.empty());
        ASSERT_FALSE(extraction.empty());
        // The read-only folder inside the leftover means removal must still get one.jpg out of a
        // folder it cannot write into at first.
        write_file(folder / extraction / "trip" / "one.jpg", "1");
        ::chmod((folder / extraction / "trip").c_str(), 0555);
        // What stays. A user's own items that merely look like working items:
        write_file(folder / ".thesis.2023-1.part", "thesis");
        write_file(folder / ".photos.extracting-2023-0" / "beach.jpg", "beach");
        write_file(folder / part_name("Notes.zip", dead), "a download saved under this name");
        // A working item of this process, which still runs:
        write_file(folder / part_name("Mine.zip", me), "live");
        // The recorded creator here is this running process, so the item stays even though it is
        // recorded.
        struct stat live_st {};
        ASSERT_EQ(::lstat((folder / part_name("Mine.zip", me)).c_str(), &live_st), 0);
        const journal::RecordedItem live(fe::LeftoverKind::ZipPart, live_st.st_dev, live_st.st_ino,
                                         part_name("Mine.zip", me));
        ASSERT_TRUE(live.recorded());
        // A recorded name that now holds another item (the leftover itself went elsewhere):
        const std::string swapped =
            leftover(Operation::CreateZip, victim / "precious.txt", "Swap.zip");
        ASSERT_FALSE(swapped.empty());
        fs::rename(folder / swapped, dir.path / "moved-away");
        write_file(folder / swapped, "another item under the recorded name");
        // Recorded items that are not what their name says, or not ours:
        fs::create_directories(folder / part_name("Folder.zip", dead));
        recorded_by_dead_process(folder / part_name("Folder.zip", dead), fe::LeftoverKind::ZipPart);
        write_file(folder / extraction_name("File", dead), "a file as a folder");
        recorded_by_dead_process(folder / extraction_name("File", dead),
                                 fe::LeftoverKind::Extraction);
        ::symlink((victim / "precious.txt").c_str(),
                  (folder / part_name("Link.zip", dead)).c_str());
        recorded_by_dead_process(folder / part_name("Link.zip", dead), fe::LeftoverKind::ZipPart);
        ::symlink(victim.c_str(), (folder / extraction_name("Link", dead)).c_str());
        recorded_by_dead_process(folder / extraction_name("Link", dead),
                                 fe::LeftoverKind::Extraction);
        std::vector<std::string> kept = {
            ".thesis.2023-1.part",
            ".photos.extracting-2023-0",
            part_name("Notes.zip", dead),
            part_name("Mine.zip", me),
            swapped,
            part_name("Folder.zip", dead),
            extraction_name("File", dead),
            part_name("Link.zip", dead),
            extraction_name("Link", dead),
        };
        // Only root can hand an item to another user, so this case runs only as root.
        if (::geteuid() == 0) {
            write_file(folder / extraction_name("Theirs", dead) / "t", "theirs");
            recorded_by_dead_process(folder / extraction_name("Theirs", dead),
                                     fe::LeftoverKind::Extraction);
            ::chown((folder / extraction_name("Theirs", dead)).c_str(), 65534, 65534);
            kept.push_back(extraction_name("Theirs", dead));
        }
        std::ostringstream captured;
        // A logger of this name may already be registered, and spdlog refuses to register a
        // duplicate name. The new one sends the sweep's log lines into captured.
        spdlog::drop("file_explorer::archive");
        spdlog::register_logger(std::make_shared<spdlog::logger>(
            "file_explorer::archive", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
        std::set<std::string> made;
        switch (trigger) {
        case Trigger::Direct:
            // 2 counts the partial ZIP and the extraction folder.
            EXPECT_EQ(fe::remove_dead_archive_leftovers(folder), 2u);
            break;
        case Trigger::CreateZip: {
            // Writing a ZIP or extracting into the folder sweeps it first, so these two ways in
            // must give the same result as the direct call.
            const fs::path item = victim / "precious.txt";
            ASSERT_TRUE(fe::create_zip(std::span(&item, 1), folder / "new.zip"));
            made.insert("new.zip");
            break;
        }
        case Trigger::Extract:
            ASSERT_TRUE(fe::extract_archive(dir.path / "in.zip", folder / "out"));
            made.insert("out");
            break;
        }
        // captured ends with this loop pass, so the logger writing into it is dropped first.
        spdlog::drop("file_explorer::archive");
        std::set<std::string> expected(kept.begin(), kept.end());
        expected.insert(made.begin(), made.end());
        EXPECT_EQ(names_in(folder), expected);
        EXPECT_EQ(read_file(victim / "precious.txt"), "precious");
        EXPECT_EQ(read_file(folder / ".photos.extracting-2023-0" / "beach.jpg"), "beach");
        EXPECT_TRUE(fs::exists(dir.path / "moved-away"));
        const std::string log = captured.str();
        EXPECT_NE(log.find("partial ZIP file of a process that no longer runs removed"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find((folder / extraction).string()), std::string::npos) << log;
    }
}

// The creator's pid is dead and both items are recorded, so only the locks can keep them.
TEST(ArchiveLeftovers, AnItemHeldLockedStays) {
    // A writer in another pid namespace looks gone from here, but holds its item locked.
    OwnJournal own;
    TempDir dir;
    const pid_t dead = dead_pid();
    const fs::path part = dir.path / part_name("Held.zip", dead);
    const fs::path extraction = dir.path / extraction_name("Held", dead);
    write_file(part, "held");
    fs::create_directories(extraction);
    recorded_by_dead_process(part, fe::LeftoverKind::ZipPart);
    recorded_by_dead_process(extraction, fe::LeftoverKind::Extraction);
    LockHolder part_lock(part);
    LockHolder extraction_lock(extraction);
    EXPECT_EQ(fe::remove_dead_archive_leftovers(dir.path), 0u);
    EXPECT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::exists(extraction));
}

// Only the pid and start time of the record take part. A pid counts as gone when no process has
// it, or when the process that has it started at another time.
TEST(ArchiveLeftovers, ACreatorIsGoneWhenItsPidRunsNoMoreOrRunsAnotherProcess) {
    const auto own_start = morv_base::process_start_time(::getpid());
    ASSERT_TRUE(own_start);
    struct Case {
        const char* what;
        pid_t pid;
        uint64_t start;
        bool gone;
    };
    const Case cases[] = {
        {"this process", ::getpid(), *own_start, false},
        {"its pid, started at another time", ::getpid(), *own_start + 1, true},
        {"a pid no process has", dead_pid(), *own_start, true},
    };
    for (const auto& c : cases) {
        journal::WorkingRecord record;
        record.pid = c.pid;
        record.start = c.start;
        EXPECT_EQ(journal::creator_gone(record), c.gone) << c.what;
    }
}

TEST(ArchiveLeftovers, RecordsAreReadWholeOrNotAtAll) {
    // The fields are given as kind, device, inode, pid, start time and name; decode must give back
    // exactly what encode wrote.
    const journal::WorkingRecord record{fe::LeftoverKind::Extraction, 2049, 131, 4242, 987654,
                                        ".Photos.extracting-4242-0"};
    const std::string bytes = journal::encode(record);
    EXPECT_EQ(journal::decode(bytes), record);
    // Each broken form, from empty input to a cut-short record to bad fields, must be rejected as
    // a whole, never half read.
    for (const std::string& broken : {
             std::string(), bytes.substr(0, bytes.size() - 1),            // cut short
             "x" + bytes,                                                 // another magic
             bytes.substr(0, bytes.find(' ')) + " 1 2 3 4 2f61\n",        // a name with a slash
             bytes.substr(0, bytes.find('\n') + 1) + "part 1 2 0 4 61\n", // pid 0
             bytes.substr(0, bytes.find('\n') + 1) + "part 1 2 3 4 6\n",  // odd hex
         }) {
        EXPECT_FALSE(journal::decode(broken)) << broken;
    }
}

// The journal folder is either a link, here to a private 0700 folder, or a real folder open to
// everyone. In both cases recording must fail rather than trust the folder.
TEST(ArchiveLeftovers, AJournalThatIsNotPrivateIsNotUsed) {
    enum class Shape { Link, OpenToOthers };
    for (const Shape shape : {Shape::Link, Shape::OpenToOthers}) {
        SCOPED_TRACE(static_cast<int>(shape));
        OwnJournal own;
        TempDir dir;
        const fs::path journal_folder = own.state.path / "morv-files" / "working-items";
        fs::create_directories(journal_folder.parent_path());
        if (shape == Shape::Link) {
            fs::create_directories(dir.path / "elsewhere");
            ::chmod((dir.path / "elsewhere").c_str(), 0700);
            fs::create_directory_symlink(dir.path / "elsewhere", journal_folder);
        } else {
            fs::create_directories(journal_folder);
            ::chmod(journal_folder.c_str(), 0777);
        }
        write_file(dir.path / "item", "x");
        struct stat st {};
        ASSERT_EQ(::lstat((dir.path / "item").c_str(), &st), 0);
        const journal::RecordedItem item(fe::LeftoverKind::ZipPart, st.st_dev, st.st_ino, "item");
        EXPECT_FALSE(item.recorded());
    }
}

TEST(ArchiveLeftovers, LongTargetNamesGetWorkingNamesThatFit) {
    // long_name and other differ only in the last byte, 241 bytes in, past any cut.
    const std::string long_name(240, 'x');
    const std::string other = long_name + "y";
    // "ä" is two bytes: a cut must not split it.
    std::string accented;
    // 125 two-byte characters make exactly 250 bytes.
    while (accented.size() < 250) {
        accented += "\xc3\xa4";
    }
    for (const auto kind : {fe::LeftoverKind::ZipPart, fe::LeftoverKind::Extraction}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // ".Report.zip.4242-7.part" is 23 bytes, far below the 255 given, so the target is kept
        // whole.
        EXPECT_EQ(fe::working_name(kind, "Report.zip", 4242, 7, 255),
                  kind == fe::LeftoverKind::ZipPart ? ".Report.zip.4242-7.part"
                                                    : ".Report.zip.extracting-4242-7");
        for (const std::string& target : {long_name, other, accented}) {
            // 4194303 is a seven-digit pid, the widest parse_leftover_name accepts, and 999 is the
            // largest counter. A cut target is marked with '~', and the byte before the mark must
            // not be the lead byte of a split "ä".
            const std::string name = fe::working_name(kind, target, 4194303, 999, 255);
            EXPECT_LE(name.size(), 255u);
            const auto parsed = fe::parse_leftover_name(name);
            ASSERT_TRUE(parsed) << name;
            EXPECT_EQ(parsed->kind, kind);
            EXPECT_EQ(parsed->pid, 4194303);
            const size_t tilde = name.rfind('~');
            ASSERT_NE(tilde, std::string::npos);
            EXPECT_NE(static_cast<unsigned char>(name[tilde - 1]), 0xc3) << "a cut character";
        }
        // The cut must keep targets that differ only past it apart.
        EXPECT_NE(fe::working_name(kind, long_name, 1, 0, 255),
                  fe::working_name(kind, other, 1, 0, 255));
    }
}

TEST(ArchiveLeftovers, ATargetNameOfAnyAcceptedLengthIsCreatedAndExtracted) {
    OwnJournal own;
    TempDir dir;
    // The working names for this 250-byte target would pass 255 bytes, so both operations must use
    // a shortened name.
    const std::string long_name = std::string(246, 'n') + ".zip"; // 250 bytes
    write_file(dir.path / "in.txt", "payload");
    const fs::path item = dir.path / "in.txt";
    const auto created = fe::create_zip(std::span(&item, 1), dir.path / long_name);
    ASSERT_TRUE(created) << created.error().text;
    const fs::path into = dir.path / std::string(250, 'e');
    const auto extracted = fe::extract_archive(dir.path / long_name, into);
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(read_file(into / "in.txt"), "payload");
    // After success, no working item is left beside the results.
    EXPECT_EQ(names_in(dir.path),
              (std::set<std::string>{"in.txt", long_name, into.filename().string()}));
    // A writer killed at such a name leaves a working item the sweep still knows.
    for (const Operation operation : {Operation::CreateZip, Operation::Extract}) {
        const fs::path folder = dir.path / (operation == Operation::CreateZip ? "zip" : "dir");
        const fs::path input = operation == Operation::CreateZip ? item : dir.path / long_name;
        // Each operation gets its own folder, so exactly one leftover is there for the sweep to
        // find and remove.
        const std::string name = killed_mid_way(operation, input, folder / long_name);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(fe::remove_dead_archive_leftovers(folder), 1u);
        EXPECT_FALSE(fs::exists(folder / name));
    }
}
