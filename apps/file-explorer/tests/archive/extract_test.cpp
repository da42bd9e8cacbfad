// Extraction under hostile and broken input: every refusal names its reason and leaves the
// destination's parent exactly as it was (no destination, no temporary folder).
#include "archive/archive.hpp"
#include "archive_fixtures.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <sys/stat.h>

namespace fe = file_explorer::archive;
using namespace archive_test;

// Each row's out is the expected normalized path; an empty out means the row expects a refusal
// with error.
TEST(ArchiveSanitize, EscapeTable) {
    struct Case {
        std::string in;
        std::string out; // empty: an error is expected
        std::string error;
    };
    // Normalizing drops "." components, empty components and a trailing slash. Any ".." is refused
    // even when it stays inside, as "a/../b" shows, while "..." and "..\\evil" are plain names. A
    // name that normalizes to nothing is an empty entry. The NUL row uses the length constructor
    // so the byte after 'a' survives.
    const Case cases[] = {
        {"a/b.txt", "a/b.txt", ""},
        {"./a/./b.txt", "a/b.txt", ""},
        {"a//b/", "a/b", ""},
        {"dir/", "dir", ""},
        {"..\\evil", "..\\evil", ""}, // a backslash is an ordinary byte on Linux
        {"...", "...", ""},
        {"../evil.txt", "", "archive entry escapes its destination"},
        {"/etc/passwd", "", "archive entry escapes its destination"},
        {"a/../../x", "", "archive entry escapes its destination"},
        {"a/../b", "", "archive entry escapes its destination"},
        {"..", "", "archive entry escapes its destination"},
        {"", "", "empty archive entry"},
        {"./", "", "empty archive entry"},
        {std::string("a\0b", 3), "", "archive entry name contains a NUL byte"},
    };
    for (const auto& c : cases) {
        auto r = fe::sanitize_entry_path(c.in);
        if (c.out.empty()) {
            ASSERT_FALSE(r.has_value()) << c.in;
            EXPECT_EQ(r.error(), c.error) << c.in;
        } else {
            ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error();
            // native() compares the exact bytes of the resulting relative path.
            EXPECT_EQ(r->native(), c.out);
        }
    }
}

// check_archive_limits takes the entries counted so far, the running total and the next entry's
// size, and returns the new total or a reason.
TEST(ArchiveLimits, Boundaries) {
    constexpr uint64_t max64 = ~0ULL;
    struct Case {
        uint64_t entries, total, size;
        std::optional<uint64_t> result;
        std::string error;
    };
    // With 99,999 entries already counted one more is accepted; at 100,000 it is refused. A total
    // one short of the limit plus 1 gives exactly kMaxArchiveTotalBytes and is accepted. 10 +
    // (max64 - 9) wraps past 2^64 - 1 and reads as overflow, while 10 + (max64 - 10) equals max64
    // without wrapping and is only over the limit.
    const Case cases[] = {
        {0, 0, 0, 0, ""},
        {99'999, 0, 5, 5, ""}, // the 100,000th entry is accepted
        {100'000, 0, 0, std::nullopt, "archive has too many entries"},
        {0, fe::kMaxArchiveTotalBytes - 1, 1, fe::kMaxArchiveTotalBytes, ""},
        {0, fe::kMaxArchiveTotalBytes, 1, std::nullopt, "archive expands beyond the safety limit"},
        {0, 0, fe::kMaxArchiveTotalBytes + 1, std::nullopt,
         "archive expands beyond the safety limit"},
        {3, 10, max64 - 9, std::nullopt, "archive size overflow"},
        {3, 10, max64 - 10, std::nullopt, "archive expands beyond the safety limit"},
    };
    for (const auto& c : cases) {
        auto r = fe::check_archive_limits(c.entries, c.total, c.size);
        if (c.result) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(*r, *c.result);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), c.error) << c.entries << " " << c.total << " " << c.size;
        }
    }
}

namespace {

// Extracts `archive` to dir/out and checks that a failure left only the archive behind.
void expect_refused(const TempDir& dir, const fs::path& archive, const std::string& error) {
    // A snapshot before the attempt; the refusal must leave the same set of names, so neither
    // "out" nor any temporary folder may remain.
    auto before = names_in(dir.path);
    auto r = fe::extract_archive(archive, dir.path / "out");
    ASSERT_FALSE(r.has_value()) << archive;
    EXPECT_EQ(r.error(), error) << archive;
    EXPECT_EQ(names_in(dir.path), before) << "left something behind for " << archive;
}

} // namespace

TEST(ArchiveExtract, HostileZipEntriesAreRefused) {
    struct Case {
        std::string label;
        std::vector<RawZipEntry> entries;
        std::string error;
    };
    const std::string escapes = "archive entry escapes its destination";
    // A duplicate name, and a file and a folder sharing a name in either order, all refuse with
    // "File exists" instead of overwriting. "truncated entry" declares 1000 bytes but carries only
    // 9, which is Incomplete. "bomb" declares one byte over the limit, with tiny data. "a/.."
    // escapes, and "." normalizes to an empty entry.
    const Case cases[] = {
        {"parent", {{"ok.txt", "fine"}, {"../evil.txt", "x"}}, escapes},
        {"absolute", {{"/etc/passwd", "x"}}, escapes},
        {"inner parent", {{"a/", ""}, {"a/../../x", "x"}}, escapes},
        {"duplicate", {{"a.txt", "one"}, {"a.txt", "two"}}, "File exists"},
        {"file then folder", {{"a", "one"}, {"a/b.txt", "two"}}, "File exists"},
        {"folder then file", {{"a/", ""}, {"a", "two"}}, "File exists"},
        {"nul in name",
         {{std::string("evil\0.txt", 9), "x"}},
         "archive entry name contains a NUL byte"},
        {"truncated entry",
         {{"big.bin", "only this", uint64_t{1000}}},
         fe::failure_text(fe::ReadFailure::Incomplete)},
        {"bomb",
         {{"bomb.bin", "tiny", fe::kMaxArchiveTotalBytes + 1}},
         "archive expands beyond the safety limit"},
        {"trailing parent", {{"a/..", "x"}}, "archive entry escapes its destination"},
        {"file named dot", {{".", "x"}}, "empty archive entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder per case keeps each snapshot to this one archive.
        TempDir dir;
        write_file(dir.path / "x.zip", raw_zip(c.entries));
        expect_refused(dir, dir.path / "x.zip", c.error);
    }
}

TEST(ArchiveExtract, HostileTarEntriesAreRefused) {
    const std::string escapes = "archive entry escapes its destination";
    struct Case {
        std::string label;
        std::vector<TarEntry> entries;
        std::string error;
    };
    const Case cases[] = {
        {"parent", {{"ok.txt", "fine"}, {"../evil.txt", "x"}}, escapes},
        {"absolute", {{"/etc/passwd", "x"}}, escapes},
        {"inner parent", {{"a/../../x", "x"}}, escapes},
        // A pipe is never created, but its name is still checked.
        {"escaping pipe", {{"../fifo", "", AE_IFIFO}}, escapes},
        {"duplicate", {{"a.txt", "one"}, {"a.txt", "two"}}, "File exists"},
    };
    for (const auto& c : cases) {
        // Every tar case runs plain and gzip-compressed, so the name checks hold whatever the
        // stream filter.
        for (bool gzip : {false, true}) {
            SCOPED_TRACE(c.label + (gzip ? " (gz)" : ""));
            TempDir dir;
            fs::path archive = dir.path / (gzip ? "x.tar.gz" : "x.tar");
            write_tar(archive, c.entries, gzip);
            expect_refused(dir, archive, c.error);
        }
    }
}

TEST(ArchiveExtract, BrokenStreamsAreRefused) {
    TempDir dir;
    std::vector<TarEntry> entries;
    std::string data;
    // Each line is 7 to 11 bytes, so a.txt holds 140,000 to 220,000 bytes and b.txt twice that.
    // a.txt is about a third of the tar, so cutting at half plus 1000 lands inside b.txt's data.
    for (int i = 0; i < 20000; ++i) {
        data += "line " + std::to_string(i * 7919 % 10007) + "\n";
    }
    entries.push_back({"a.txt", data});
    entries.push_back({"b.txt", data + data});
    write_tar(dir.path / "good.tar.gz", entries, true);
    write_tar(dir.path / "good.tar", entries, false);
    std::string gz = read_file(dir.path / "good.tar.gz");
    std::string tar = read_file(dir.path / "good.tar");
    fs::remove(dir.path / "good.tar.gz");
    fs::remove(dir.path / "good.tar");

    // Cut in the middle of the second file's data.
    write_file(dir.path / "cut.tar", tar.substr(0, tar.size() / 2 + 1000));
    // A corrupt Deflate stream in the middle of the gzip member.
    std::string corrupt = gz;
    // XOR with 0x5A changes 64 bytes starting a third of the way into the gzip data.
    for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    write_file(dir.path / "corrupt.tar.gz", corrupt);
    write_file(dir.path / "cut.tar.gz", gz.substr(0, gz.size() / 2));
    // A ZIP without its central directory.
    std::string zip = raw_zip({{"a.txt", data}});
    write_file(dir.path / "cut.zip", zip.substr(0, zip.size() - 30));
    // 4096 bytes of 'z' with no archive structure at all.
    write_file(dir.path / "noise.zip", std::string(4096, 'z'));

    for (const char* name : {"cut.tar", "corrupt.tar.gz", "cut.tar.gz", "cut.zip", "noise.zip"}) {
        SCOPED_TRACE(name);
        auto before = names_in(dir.path);
        auto r = fe::extract_archive(dir.path / name, dir.path / "out");
        // These inputs need only some non-empty reason and an untouched folder.
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().empty());
        EXPECT_EQ(names_in(dir.path), before);
    }
}

namespace {

// A tar of `entries` compressed with xz: data this reader does not unpack.
void write_xz_tar(const fs::path& path, const std::vector<TarEntry>& entries) {
    // Writes through libarchive in the pax-restricted tar format with the xz filter. An ASSERT
    // here returns from this helper only, and the test is then marked failed.
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_add_filter_xz(a), ARCHIVE_OK) << archive_error_string(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    struct archive_entry* e = archive_entry_new();
    for (const auto& t : entries) {
        // One entry object is cleared and reused for each member and freed after the loop.
        archive_entry_clear(e);
        archive_entry_set_pathname(e, t.name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(t.data.size()));
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
        archive_write_data(a, t.data.data(), t.data.size());
    }
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
}

// The ZIP with its first entry's field at `local` (in its local header) and `central` (in the
// central directory) set to `value`.
std::string with_zip_field(std::string zip, size_t local, size_t central, uint16_t value) {
    // Finds the first central directory header by its signature. central is an offset from that
    // header, while local is an absolute index, so it reaches the first entry's field only when
    // that entry's local header starts the data.
    const size_t directory = zip.find("PK\x01\x02");
    for (size_t at : {local, directory + central}) {
        // Low byte first (little-endian), at both places, so the local header and the directory
        // agree.
        zip[at] = static_cast<char>(value & 0xFF);
        zip[at + 1] = static_cast<char>(value >> 8);
    }
    return zip;
}

} // namespace

// libarchive's words for the common failures never reach the user: each is one of our reasons,
// the same for extracting and listing, and the English catalog holds it, so a German window
// reads it in German.
TEST(ArchiveExtract, CommonFailuresAreToldInOurOwnWords) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    }
    write_tar(dir.path / "good.tar.gz", {{"a.txt", text}, {"b.txt", text + text}}, true);
    write_tar(dir.path / "good.tar", {{"a.txt", text}}, false);
    const std::string gz = read_file(dir.path / "good.tar.gz");
    const std::string tar = read_file(dir.path / "good.tar");
    const std::string zip = raw_zip({{"a.txt", text}});
    fs::remove(dir.path / "good.tar.gz");
    fs::remove(dir.path / "good.tar");
    std::string bad_crc = zip;
    // Flipping one bit in stored data keeps the structure readable but breaks the checksum, so
    // this row still lists.
    bad_crc[100] = static_cast<char>(bad_crc[100] ^ 0x20); // inside a.txt's stored data

    using fe::ReadFailure;
    struct Case {
        const char* name;
        std::string data; // empty: written by the case's own writer below
        ReadFailure failure;
        const char* message_id;
        bool lists; // only the data is broken: the entry list still reads
    };
    // The contents, not the file name, decide: text named .tar.gz or .zip is not an archive. A cut
    // at a quarter and at nine tenths are both Incomplete. A foreign six-byte signature before
    // text is an unsupported format. The method and encrypted rows still list because only their
    // data cannot be read.
    const Case cases[] = {
        {"notes.tar.gz", text, ReadFailure::NotAnArchive, "files-reason-archive-not-archive",
         false},
        {"notes.zip", text, ReadFailure::NotAnArchive, "files-reason-archive-not-archive", false},
        {"cut early.tar.gz", gz.substr(0, gz.size() / 4), ReadFailure::Incomplete,
         "files-reason-archive-incomplete", false},
        {"cut late.tar.gz", gz.substr(0, gz.size() * 9 / 10), ReadFailure::Incomplete,
         "files-reason-archive-incomplete", false},
        {"cut.tar", tar.substr(0, tar.size() / 2), ReadFailure::Incomplete,
         "files-reason-archive-incomplete", false},
        {"cut.zip", zip.substr(0, zip.size() / 2), ReadFailure::Incomplete,
         "files-reason-archive-incomplete", false},
        {"bad crc.zip", bad_crc, ReadFailure::Damaged, "files-reason-archive-damaged", true},
        {"xz.tar.gz", "", ReadFailure::UnsupportedCompression, "files-reason-archive-compression",
         false},
        // Method 19 (IBM LZ77), which no one unpacks here.
        {"method.zip", with_zip_field(zip, 8, 10, 19), ReadFailure::UnsupportedCompression,
         "files-reason-archive-compression", true},
        // The "encrypted" flag of the entry.
        {"locked.zip", with_zip_field(zip, 6, 8, 1), ReadFailure::Encrypted,
         "files-reason-archive-encrypted", true},
        {"seven.zip", std::string("7z\xBC\xAF\x27\x1C", 6) + text, ReadFailure::UnsupportedFormat,
         "files-reason-archive-format", false},
    };
    const auto english = file_explorer::i18n::default_language();
    const auto german = *file_explorer::i18n::LanguageId::parse("de-DE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir.path / c.name;
        // An empty data field marks the xz row, whose xz content behind a .tar.gz name must read
        // as unsupported compression.
        if (c.data.empty()) {
            write_xz_tar(archive, {{"a.txt", text}});
        } else {
            write_file(archive, c.data);
        }
        // failure_text gives the English reason; extraction must refuse with exactly it, and so
        // must listing when the entry list itself cannot be read.
        const std::string reason = fe::failure_text(c.failure);
        expect_refused(dir, archive, reason);
        auto listed = fe::read_archive_entries(archive);
        if (c.lists) {
            EXPECT_TRUE(listed.has_value()) << listed.error();
        } else {
            ASSERT_FALSE(listed.has_value());
            EXPECT_EQ(listed.error(), reason);
        }
        // The English catalog text for the id must equal the reason. shown_text must map that
        // English text to the German text of the same id, and it must differ, so an untranslated
        // fallback fails.
        EXPECT_EQ(file_explorer::i18n::format_message(english, c.message_id, nullptr), reason);
        const std::string in_german = file_explorer::i18n::shown_text(reason, german);
        EXPECT_EQ(in_german, file_explorer::i18n::format_message(german, c.message_id, nullptr));
        EXPECT_NE(in_german, reason);
        fs::remove(archive);
    }
}

TEST(ArchiveExtract, TarDeclaringMoreThanTheLimitIsRefusedBeforeData) {
    TempDir dir;
    // Only a header is written, declaring one byte over the limit. The refusal must cite the limit
    // rather than Incomplete, which shows the declared size is checked before any data is read.
    write_file(dir.path / "big.tar", raw_tar_header("big.bin", fe::kMaxArchiveTotalBytes + 1));
    expect_refused(dir, dir.path / "big.tar", "archive expands beyond the safety limit");
}

TEST(ArchiveExtract, LinksAreNeverCreated) {
    TempDir dir;
    write_file(dir.path / "secret.txt", "outside");
    // ZIP: a link named "link" pointing out, then a file that would land through it.
    write_file(dir.path / "links.zip", raw_zip({{"link", "../secret.txt", std::nullopt, 0120777},
                                                {"dirlink", "..", std::nullopt, 0120777},
                                                {"dirlink/planted.txt", "through the link?"},
                                                {"plain.txt", "plain"}}));
    // The result lists only the regular files created, relative to the destination. Link entries
    // are skipped, so "dirlink/planted.txt" makes a real folder dirlink inside z, and the file
    // lands there rather than beside secret.txt.
    auto z = fe::extract_archive(dir.path / "links.zip", dir.path / "z");
    ASSERT_TRUE(z.has_value()) << z.error();
    EXPECT_EQ(*z, (std::vector<fs::path>{"dirlink/planted.txt", "plain.txt"}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "z" / "link")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.path / "z" / "dirlink")));
    EXPECT_FALSE(fs::exists(dir.path / "planted.txt"));

    // A link to an absolute path, an entry "hard" that refers to real.txt, and a link "up" to
    // "..": none is created. t holds only real.txt and up, and up is a real folder made for
    // up/planted.txt.
    write_tar(dir.path / "links.tar",
              {{"sym", "", AE_IFLNK, "/etc/passwd"},
               {"real.txt", "data"},
               {"hard", "", AE_IFREG, "", "real.txt"},
               {"up", "", AE_IFLNK, ".."},
               {"up/planted.txt", "x"}},
              false);
    auto t = fe::extract_archive(dir.path / "links.tar", dir.path / "t");
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, (std::vector<fs::path>{"real.txt", "up/planted.txt"}));
    EXPECT_EQ(names_in(dir.path / "t"), (std::set<std::string>{"real.txt", "up"}));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.path / "t" / "up")));
    // secret.txt keeps its content, so nothing was written through a link.
    EXPECT_EQ(read_file(dir.path / "secret.txt"), "outside");
}

TEST(ArchiveExtract, ExtractsZipAndTarInArchiveOrder) {
    TempDir dir;
    write_file(
        dir.path / "a.zip",
        raw_zip(
            {{"./top/./one.txt", "1"}, {"top/", ""}, {"top/sub/two.txt", "22"}, {"empty/", ""}}));
    // The destination's missing parents deep/new are created. Results follow archive order, with
    // "./top/./one.txt" normalized. The later "top/" folder entry is not a duplicate, and folder
    // entries never appear in the result.
    auto z = fe::extract_archive(dir.path / "a.zip", dir.path / "deep/new/z");
    ASSERT_TRUE(z.has_value()) << z.error();
    EXPECT_EQ(*z, (std::vector<fs::path>{"top/one.txt", "top/sub/two.txt"}));
    EXPECT_EQ(read_file(dir.path / "deep/new/z/top/sub/two.txt"), "22");
    EXPECT_TRUE(fs::is_directory(dir.path / "deep/new/z/empty"));
    // Only z remains in deep/new, so a successful extraction leaves no temporary folder either.
    EXPECT_EQ(names_in(dir.path / "deep/new"), std::set<std::string>{"z"});

    // Archives of "." begin with the folder entry "./": nothing to create, nothing refused.
    write_tar(dir.path / "dot.tar", {{"./", "", AE_IFDIR}, {"./x.txt", "x"}}, false);
    // A folder entry "./" is skipped here and absent from the listing, although
    // sanitize_entry_path alone refuses "./" as empty.
    auto dot = fe::extract_archive(dir.path / "dot.tar", dir.path / "dot");
    ASSERT_TRUE(dot.has_value()) << dot.error();
    EXPECT_EQ(*dot, std::vector<fs::path>{"x.txt"});
    auto dot_entries = fe::read_archive_entries(dir.path / "dot.tar");
    ASSERT_TRUE(dot_entries.has_value()) << dot_entries.error();
    EXPECT_EQ(*dot_entries, (std::vector<fe::ArchiveEntry>{{"x.txt", 1, false}}));

    write_tar(dir.path / "b.tgz", {{"d", "", AE_IFDIR}, {"d/x.txt", "xx"}, {"p", "", AE_IFIFO}},
              true);
    auto t = fe::extract_archive(dir.path / "b.tgz", dir.path / "t");
    ASSERT_TRUE(t.has_value()) << t.error();
    // The pipe "p" is skipped without error: it is neither in the result nor on disk.
    EXPECT_EQ(*t, std::vector<fs::path>{"d/x.txt"});
    EXPECT_EQ(names_in(dir.path / "t"), std::set<std::string>{"d"});

    // The destination is never replaced.
    auto again = fe::extract_archive(dir.path / "b.tgz", dir.path / "t");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "the destination already exists");
}

TEST(ArchiveExtract, EntryCountLimitBoundary) {
    TempDir dir;
    // Folder entries count like files; 99,999 of them plus one file is exactly the limit.
    const std::vector<TarEntry> entries = {{"d", "", AE_IFDIR}, {"d/f.txt", "x"}};
    write_tar(dir.path / "limit.tar.gz", entries, true, {99'999, 1});
    auto ok = fe::extract_archive(dir.path / "limit.tar.gz", dir.path / "ok");
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(*ok, std::vector<fs::path>{"d/f.txt"});

    // 100,000 folder entries plus the file make 100,001 entries. Extraction refuses before
    // creating anything, and listing refuses with the same reason.
    write_tar(dir.path / "over.tar.gz", entries, true, {100'000, 1});
    auto before = names_in(dir.path);
    auto over = fe::extract_archive(dir.path / "over.tar.gz", dir.path / "over");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "archive has too many entries");
    EXPECT_EQ(names_in(dir.path), before);
    auto listed = fe::read_archive_entries(dir.path / "over.tar.gz");
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error(), "archive has too many entries");
}

TEST(ArchiveExtract, SupportedNames) {
    // The extension check ignores case and needs a name before the extension, so ".zip" and
    // "/a/zip" fail. Of these endings only .zip, .tar, .tgz and .tar.gz pass, not .gz, .zipx or
    // .tar.bz2. A name holding the byte 0xFF is refused even with a .zip ending.
    const std::pair<const char*, bool> cases[] = {
        {"/a/x.zip", true},     {"/a/x.ZIP", true}, {"x.tar", true},      {"x.tgz", true},
        {"x.tar.gz", true},     {"x.TAR.GZ", true}, {"x.gz", false},      {"x.zipx", false},
        {"/a/zip", false},      {".zip", false},    {"x.tar.bz2", false}, {"/", false},
        {"bad\xff.zip", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(fe::is_supported_archive(name), expected) << name;
    }
}
