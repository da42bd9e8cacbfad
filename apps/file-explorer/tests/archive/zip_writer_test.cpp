// Creating ZIP files: the fixed entry fields on disk, what is included or left out, the
// round trip through standard tools, and the working file that never outlives a failure.
#include "archive/archive.hpp"
#include "archive/zip_writer.hpp"
#include "archive_fixtures.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace fe = file_explorer::archive;
using namespace archive_test;

namespace {

// Fields read from one local header at fixed offsets: flags at 6, method at 8, time at 10, date at
// 12, compressed size at 18.
struct LocalHeader {
    std::string name;
    uint16_t flags, method, time, date;
    uint32_t compressed;
};

// Walks the local headers from the start of the file (sizes are always in the header: the
// writer patches them, no data descriptors).
std::vector<LocalHeader> local_headers(const std::string& zip) {
    std::vector<LocalHeader> out;
    size_t pos = 0;
    // The walk stops at the first signature that is not a local header (normally the central
    // directory) or when fewer than 30 bytes remain. It can step over each entry's data only
    // because the compressed size is already in the header.
    while (pos + 30 <= zip.size() && get32(zip, pos) == 0x04034b50) {
        LocalHeader h;
        h.flags = get16(zip, pos + 6);
        h.method = get16(zip, pos + 8);
        h.time = get16(zip, pos + 10);
        h.date = get16(zip, pos + 12);
        h.compressed = get32(zip, pos + 18);
        size_t name_len = get16(zip, pos + 26);
        size_t extra_len = get16(zip, pos + 28);
        h.name = zip.substr(pos + 30, name_len);
        // For example, "docs/" with a 5-byte name, no extra field and 0 bytes of data puts the
        // next header at pos + 35.
        pos += 30 + name_len + extra_len + h.compressed;
        out.push_back(h);
    }
    return out;
}

// name -> external attributes, from the central directory.
std::map<std::string, uint32_t> central_attributes(const std::string& zip) {
    std::map<std::string, uint32_t> out;
    // The walk starts at the first central directory signature. It ends when the end record's
    // different signature appears or when fewer than the 46 fixed bytes remain.
    size_t pos = zip.find("PK\x01\x02");
    while (pos != std::string::npos && pos + 46 <= zip.size() && get32(zip, pos) == 0x02014b50) {
        size_t name_len = get16(zip, pos + 28);
        // External attributes sit at offset 38. Their upper 16 bits hold the Unix mode that the
        // test checks.
        out[zip.substr(pos + 46, name_len)] = get32(zip, pos + 38);
        pos += 46 + name_len + get16(zip, pos + 30) + get16(zip, pos + 32);
    }
    return out;
}

// The result is the raw std::system status, so 0 means the shell command succeeded.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Single quotes keep each temporary path a single shell word.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// A small tree: files, a nested folder, a link to a file, a link to a folder and a pipe.
void make_tree(const fs::path& root) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "row " + std::to_string(i) + " of the report\n";
    }
    write_file(root / "docs/report.txt", text);
    write_file(root / "docs/empty.txt", "");
    write_file(root / "docs/nested/deep.bin", std::string("\x00\x01\x02\xff", 4));
    write_file(root / "docs/caf\xc3\xa9.txt", "accent");
    fs::create_directories(root / "docs/hollow");
    fs::create_symlink("report.txt", root / "docs/link.txt");
    fs::create_symlink("nested", root / "docs/link-dir");
    // ASSERT_EQ here returns only from make_tree. The calling test carries on with an incomplete
    // tree.
    ASSERT_EQ(::mkfifo((root / "docs/pipe").c_str(), 0644), 0);
    write_file(root / "single.txt", "one file");
    // This target is absolute, unlike the relative link targets above, so the link resolves from
    // anywhere.
    fs::create_directory_symlink(root / "docs", root / "docs-link");
}

} // namespace

TEST(ArchiveCreate, EntriesCarryTheFixedFields) {
    TempDir dir;
    make_tree(dir.path);
    const std::vector<fs::path> items = {dir.path / "docs", dir.path / "single.txt",
                                         dir.path / "docs/link.txt", dir.path / "docs/pipe"};
    ASSERT_TRUE(fe::create_zip(items, dir.path / "out.zip").has_value());
    const std::string zip = read_file(dir.path / "out.zip");
    auto headers = local_headers(zip);

    std::set<std::string> names;
    for (const auto& h : headers) {
        names.insert(h.name);
        // Every entry carries the same date and time fields, whatever the source file's
        // modification time.
        EXPECT_EQ(h.date, 0x0021) << h.name;
        EXPECT_EQ(h.time, 0) << h.name;
        EXPECT_EQ(h.flags & 0x0001, 0) << "encrypted: " << h.name;
        EXPECT_EQ(h.flags & 0x0008, 0) << "data descriptor: " << h.name;
        // Folder names end in '/' and are stored with method 0. Every file is deflated with method
        // 8, including the empty one.
        EXPECT_EQ(h.method, h.name.ends_with('/') ? 0 : 8) << h.name;
        // Bit 0x0800 is the UTF-8 name flag. It must be set exactly on entries whose name holds
        // the byte 0xC3, which here is only the accented file.
        EXPECT_EQ((h.flags & 0x0800) != 0, h.name.find('\xc3') != std::string::npos) << h.name;
    }
    // Links and pipes inside the folder are left out, and so are a top-level link to a file
    // and a top-level pipe.
    EXPECT_EQ(names, (std::set<std::string>{"docs/", "docs/report.txt", "docs/empty.txt",
                                            "docs/nested/", "docs/nested/deep.bin",
                                            "docs/caf\xc3\xa9.txt", "docs/hollow/", "single.txt"}));
    // The folder's own entry comes first and the second item comes last, so entries follow the
    // order of the items list.
    EXPECT_EQ(headers.front().name, "docs/");
    EXPECT_EQ(headers.back().name, "single.txt");

    auto attributes = central_attributes(zip);
    EXPECT_EQ(attributes.size(), names.size());
    for (const auto& [name, attr] : attributes) {
        // 040755 is a folder and 0100644 a regular file, stored in the upper half of the
        // attribute.
        EXPECT_EQ(attr >> 16, name.ends_with('/') ? 040755u : 0100644u) << name;
    }
}

TEST(ArchiveCreate, RoundTripThroughStandardTools) {
    TempDir dir;
    make_tree(dir.path);
    // A link to a folder given as an item is followed: its contents are included.
    const std::vector<fs::path> items = {dir.path / "docs-link", dir.path / "single.txt"};
    ASSERT_TRUE(fe::create_zip(items, dir.path / "out.zip").has_value());

    ::umask(022);
    fs::create_directories(dir.path / "bsdtar");
    ASSERT_EQ(
        run("bsdtar -xf " + quoted(dir.path / "out.zip") + " -C " + quoted(dir.path / "bsdtar")),
        0);
    fs::create_directories(dir.path / "unzip");
    ASSERT_EQ(
        run("unzip -qq " + quoted(dir.path / "out.zip") + " -d " + quoted(dir.path / "unzip")), 0);
    // The -t flag makes unzip verify every entry's CRC without writing anything.
    ASSERT_EQ(run("unzip -tqq " + quoted(dir.path / "out.zip")), 0);

    for (const char* tool : {"bsdtar", "unzip"}) {
        SCOPED_TRACE(tool);
        const fs::path out = dir.path / tool;
        // The top-level name comes from the link itself, not from the folder it points to.
        EXPECT_EQ(names_in(out), (std::set<std::string>{"docs-link", "single.txt"}));
        EXPECT_EQ(read_file(out / "docs-link/report.txt"), read_file(dir.path / "docs/report.txt"));
        EXPECT_EQ(read_file(out / "docs-link/nested/deep.bin"), std::string("\x00\x01\x02\xff", 4));
        EXPECT_EQ(read_file(out / "docs-link/caf\xc3\xa9.txt"), "accent");
        EXPECT_TRUE(fs::is_empty(out / "docs-link/hollow"));
        // symlink_status reports a missing path, so the link is absent in every form, including as
        // a dangling link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / "docs-link/link.txt")));
        struct stat st {};
        ASSERT_EQ(::stat((out / "single.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        ASSERT_EQ(::stat((out / "docs-link/nested").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }

    // And our own reader takes it back.
    auto extracted = fe::extract_archive(dir.path / "out.zip", dir.path / "ours");
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(read_file(dir.path / "ours/docs-link/report.txt"),
              read_file(dir.path / "docs/report.txt"));
}

TEST(ArchiveCreate, FailuresLeaveNoWorkingFile) {
    TempDir dir;
    write_file(dir.path / "a.txt", "a");
    write_file(dir.path / "taken.zip", "keep me");
    // The snapshot holds a.txt and taken.zip. Every failing case must leave exactly these.
    const auto before = names_in(dir.path);
    using Kind = fe::CreateZipError::Kind;
    struct Case {
        std::vector<fs::path> items;
        fs::path target;
        std::string error;
        Kind kind = Kind::Failed;
    };
    // The cases fail in different ways: an item that does not exist, a root path with no file
    // name, a target that is already taken, and a target whose parent folder is missing.
    const Case cases[] = {
        {{dir.path / "a.txt", dir.path / "missing.txt"},
         dir.path / "x.zip",
         "No such file or directory"},
        {{dir.path / "a.txt", "/"}, dir.path / "x.zip", "path has no file name"},
        {{dir.path / "a.txt"},
         dir.path / "taken.zip",
         "the destination already exists",
         Kind::DestinationExists},
        {{dir.path / "a.txt"}, dir.path / "no/such/folder/x.zip", "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = fe::create_zip(c.items, c.target);
        ASSERT_FALSE(r.has_value()) << c.target;
        EXPECT_EQ(r.error().text, c.error);
        // Only a taken target lets a caller try the next name.
        EXPECT_EQ(r.error().kind, c.kind) << c.error;
        // An unchanged listing shows that no working file from the failed attempt remains.
        EXPECT_EQ(names_in(dir.path), before) << c.error;
    }
    EXPECT_EQ(read_file(dir.path / "taken.zip"), "keep me");
}

TEST(ArchiveCreate, WorkingFileIsNeverFollowed) {
    TempDir dir;
    write_file(dir.path / "a.txt", "a");
    write_file(dir.path / "victim", "untouched");
    // Someone planted links under every working name this process would try first.
    const std::string pid = std::to_string(::getpid());
    // The planted names run from ".x.zip.<pid>-0.part" to "-2.part", all pointing at the victim
    // file.
    for (int n = 0; n < 3; ++n) {
        fs::create_symlink(dir.path / "victim",
                           dir.path / (".x.zip." + pid + "-" + std::to_string(n) + ".part"));
    }
    const std::vector<fs::path> items = {dir.path / "a.txt"};
    ASSERT_TRUE(fe::create_zip(items, dir.path / "x.zip").has_value());
    EXPECT_EQ(read_file(dir.path / "victim"), "untouched");
    // The folder holds a.txt, victim, the three planted links and x.zip. No working file of the
    // writer's own is left behind.
    EXPECT_EQ(names_in(dir.path).size(), 3u + 3u);
}

TEST(ArchiveCreate, MoreThan65535EntriesGetTheLargeEndRecord) {
    TempDir dir;
    const fs::path many = dir.path / "many";
    fs::create_directories(many);
    // 66,000 entries exceed the 65,535 that the classic end record's 16-bit count can hold.
    constexpr int kFiles = 66'000;
    for (int i = 0; i < kFiles; ++i) {
        std::ofstream((many / std::to_string(i)).string());
    }
    const std::vector<fs::path> items = {many};
    ASSERT_TRUE(fe::create_zip(items, dir.path / "many.zip").has_value());
    const std::string zip = read_file(dir.path / "many.zip");
    // The classic end record says "see the 64-bit one", which holds the real count.
    const size_t end = zip.size() - 22;
    ASSERT_EQ(get32(zip, end), 0x06054b50u);
    // 0xFFFF in the entry count field defers to the 64-bit record.
    EXPECT_EQ(get16(zip, end + 10), 0xFFFF);
    // The 20-byte 64-bit locator lies directly before the classic end record.
    ASSERT_EQ(get32(zip, end - 20), 0x07064b50u);
    ASSERT_EQ(run("unzip -tqq " + quoted(dir.path / "many.zip") + " >/dev/null"), 0);
    auto entries = fe::read_archive_entries(dir.path / "many.zip");
    ASSERT_TRUE(entries.has_value()) << entries.error();
    // The extra entry is the "many" folder itself.
    EXPECT_EQ(entries->size(), kFiles + 1u);
}

TEST(ArchiveCreate, TheZipBeingWrittenIsNotPutIntoItself) {
    TempDir dir;
    write_file(dir.path / "work/a.txt", "a");
    // Compressing a folder into a ZIP inside that same folder.
    const std::vector<fs::path> items = {dir.path / "work"};
    ASSERT_TRUE(fe::create_zip(items, dir.path / "work/self.zip").has_value());
    auto entries = fe::read_archive_entries(dir.path / "work/self.zip");
    ASSERT_TRUE(entries.has_value()) << entries.error();
    // The listing holds only the folder and a.txt. self.zip, being written inside that folder, is
    // left out.
    EXPECT_EQ(*entries,
              (std::vector<fe::ArchiveEntry>{{"work", 0, true}, {"work/a.txt", 1, false}}));
}
