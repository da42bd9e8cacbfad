// Working items of archive operations whose process died: the ZIP writer's partial file and
// extraction's temporary folder are removed when their folder is next written, and only
// those: items of a live process, of another shape, links, items of the wrong kind, items of
// another user and items a writer holds locked all stay.
#include "archive/archive.hpp"
#include "archive/leftovers.hpp"
#include "archive_fixtures.hpp"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fe = file_explorer::archive;
using namespace archive_test;

namespace {

pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string part_name(std::string_view target, pid_t pid, int n = 0) {
    return "." + std::string(target) + "." + std::to_string(pid) + "-" + std::to_string(n) +
           ".part";
}

std::string extraction_name(std::string_view target, pid_t pid, int n = 0) {
    return "." + std::string(target) + ".extracting-" + std::to_string(pid) + "-" +
           std::to_string(n);
}

// A process that holds `path` locked until it is killed.
class LockHolder {
public:
    explicit LockHolder(const fs::path& path) {
        int ready[2];
        if (::pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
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
    ~LockHolder() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t child_ = -1;
};

} // namespace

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

TEST(ArchiveLeftovers, OnlyThoseOfProcessesThatNoLongerRunAreRemoved) {
    enum class Trigger { Direct, CreateZip, Extract };
    for (const Trigger trigger : {Trigger::Direct, Trigger::CreateZip, Trigger::Extract}) {
        SCOPED_TRACE(static_cast<int>(trigger));
        TempDir dir;
        const fs::path folder = dir.path / "work";
        const fs::path victim = dir.path / "victim";
        write_file(victim / "precious.txt", "precious");
        const pid_t dead = dead_pid();
        const pid_t me = ::getpid();
        // What a crash leaves: a partial ZIP and a half-filled extraction folder.
        write_file(folder / part_name("Report.zip", dead), std::string(4096, 'z'));
        write_file(folder / extraction_name("Photos", dead) / "trip" / "one.jpg", "1");
        ::chmod((folder / extraction_name("Photos", dead) / "trip").c_str(), 0555);
        // What stays.
        write_file(folder / part_name("Mine.zip", me), "live");
        write_file(folder / extraction_name("Mine", me) / "x", "live");
        write_file(folder / ("." + std::to_string(dead) + ".part"), "other shape");
        write_file(folder / ("Report.zip." + std::to_string(dead) + "-0.part"), "not hidden");
        fs::create_directories(folder / part_name("Folder.zip", dead)); // a folder as a part
        write_file(folder / extraction_name("File", dead), "a file as a folder");
        ::symlink((victim / "precious.txt").c_str(),
                  (folder / part_name("Link.zip", dead)).c_str());
        ::symlink(victim.c_str(), (folder / extraction_name("Link", dead)).c_str());
        std::vector<std::string> kept = {
            part_name("Mine.zip", me),
            extraction_name("Mine", me),
            "." + std::to_string(dead) + ".part",
            "Report.zip." + std::to_string(dead) + "-0.part",
            part_name("Folder.zip", dead),
            extraction_name("File", dead),
            part_name("Link.zip", dead),
            extraction_name("Link", dead),
        };
        if (::geteuid() == 0) {
            write_file(folder / extraction_name("Theirs", dead) / "t", "theirs");
            ::chown((folder / extraction_name("Theirs", dead)).c_str(), 65534, 65534);
            kept.push_back(extraction_name("Theirs", dead));
        }
        std::ostringstream captured;
        spdlog::drop("file_explorer::archive");
        spdlog::register_logger(std::make_shared<spdlog::logger>(
            "file_explorer::archive", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
        std::set<std::string> made;
        switch (trigger) {
        case Trigger::Direct:
            EXPECT_EQ(fe::remove_dead_archive_leftovers(folder), 2u);
            break;
        case Trigger::CreateZip: {
            const fs::path item = victim / "precious.txt";
            ASSERT_TRUE(fe::create_zip(std::span(&item, 1), folder / "new.zip"));
            made.insert("new.zip");
            break;
        }
        case Trigger::Extract:
            write_file(dir.path / "in.zip", raw_zip({{"a.txt", "a"}}));
            ASSERT_TRUE(fe::extract_archive(dir.path / "in.zip", folder / "out"));
            made.insert("out");
            break;
        }
        spdlog::drop("file_explorer::archive");
        std::set<std::string> expected(kept.begin(), kept.end());
        expected.insert(made.begin(), made.end());
        EXPECT_EQ(names_in(folder), expected);
        EXPECT_EQ(read_file(victim / "precious.txt"), "precious");
        const std::string log = captured.str();
        EXPECT_NE(log.find("partial ZIP file of a process that no longer runs removed"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find((folder / extraction_name("Photos", dead)).string()), std::string::npos)
            << log;
    }
}

TEST(ArchiveLeftovers, AnItemHeldLockedStays) {
    // A writer in another pid namespace looks gone from here, but holds its item locked.
    TempDir dir;
    const pid_t dead = dead_pid();
    const fs::path part = dir.path / part_name("Held.zip", dead);
    const fs::path extraction = dir.path / extraction_name("Held", dead);
    write_file(part, "held");
    fs::create_directories(extraction);
    LockHolder part_lock(part);
    LockHolder extraction_lock(extraction);
    EXPECT_EQ(fe::remove_dead_archive_leftovers(dir.path), 0u);
    EXPECT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::exists(extraction));
}
