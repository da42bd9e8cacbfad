#pragma once
// Helpers shared by the archive sources: descriptors, system error texts, the rename that never
// replaces, and a libarchive reader handle.
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <expected>
#include <filesystem>
#include <locale.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include <morv_base/unique_fd.hpp>

namespace file_explorer::archive::detail {

inline std::string errno_text(int err) {
    return std::strerror(err);
}

using Fd = morv_base::UniqueFd;

// Writes every byte, retrying short writes and interrupted calls.
std::expected<void, std::string> write_all(int fd, const void* data, size_t size);

// Whether the path exists, following links (a dangling link does not exist).
bool exists_following(const std::filesystem::path& path);

// An open libarchive reader for one archive file, chosen by its extension: the seekable ZIP
// reader for "zip", else tar, through gzip for "gz" and "tgz".
struct ReadArchiveDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ReadArchive = std::unique_ptr<struct archive, ReadArchiveDeleter>;

// The reader together with the descriptor it reads (the reader goes first).
struct ArchiveReader {
    Fd fd;
    ReadArchive reader;
    struct archive* get() const {
        return reader.get();
    }
};

enum class ArchiveKind { Zip, Tar, TarGz };
ArchiveKind archive_kind(const std::filesystem::path& archive);

// Opens an archive file for reading without ever blocking or following a link: links are
// resolved first, then only what lstat says is a regular file is opened (O_NONBLOCK,
// O_NOFOLLOW), and the opened object must be that same regular file. A named pipe or a
// device with an archive's name is refused instead of waiting for a writer forever.
std::expected<Fd, std::string> open_archive_file(const std::filesystem::path& archive);

// Opens the archive (see open_archive_file) and, for a ZIP, checks its central directory
// names first (check_zip_names).
std::expected<ArchiveReader, std::string> open_archive_reader(const std::filesystem::path& archive,
                                                              ArchiveKind kind);

// What the reader's last error means: the text of one of our ReadFailures where the library's
// words say which, the system's text of a system error, else the library's own text, else
// `fallback`.
std::string reader_error(struct archive* a, std::string_view fallback);

// Why a file the reader did not recognise can't be opened, as its first bytes tell: another
// compression or archive format, the start of a ZIP without its end, else no archive at all.
std::string unrecognised_file(int fd, ArchiveKind kind);

// A ZIP's central directory, read in bounded pieces from the open file `fd`: names are
// checked for NUL bytes that libarchive's C strings would silently cut off, a directory that
// does not read as one is refused ("the ZIP central directory is damaged"), and so is one
// holding more entries than extraction and listing accept, before the reader loads it whole.
// Nothing is allocated from a size read off the file. A file without a ZIP end record is left
// to libarchive to report.
std::expected<void, std::string> check_zip_names(int fd);

// Entry paths whose name at the destination could not be made by the system (PATH_MAX
// counts the terminating NUL) are refused.
inline constexpr size_t kMaxPathBytes = 4095;

// Checks one sanitised entry path that will be kept: `prefix_bytes` plus a slash plus the
// path must fit in kMaxPathBytes ("archive entry path is nested deeper than the system
// allows"), and `names_total`, which it adds to, must stay within kMaxEntryNameBytes.
std::expected<void, std::string> check_entry_path(size_t prefix_bytes, std::string_view path,
                                                  uint64_t& names_total);

// libarchive converts stored names to the thread's locale; under the C locale a UTF-8 name
// (ZIP's UTF-8 flag, a pax path) has no form at all. While alive, this switches the calling
// thread (only) to C.UTF-8, where such names come through as their UTF-8 bytes and names
// without a declared charset keep their raw bytes.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t previous_ = nullptr;
};

// One entry as seen by both extraction and listing.
struct RawEntry {
    std::string name; // raw bytes as stored
    uint64_t size = 0;
    bool is_link = false;    // symbolic link (ZIP mode or tar type 2) or tar hard link
    bool is_dir = false;     // ZIP: name ends in '/'; tar: type 5
    bool is_regular = false; // ZIP: any non-folder entry; tar: type 0
};

// A folder entry naming the archive's top itself ("./", "."): archives made with
// `tar -cf x.tar .` start with one. It is counted but has nothing to create or list.
bool is_root_folder_entry(const RawEntry& entry);

// Reads the next header. Returns false at the end; an error text on failure.
std::expected<bool, std::string> next_entry(struct archive* a, ArchiveKind kind, RawEntry& out);

} // namespace file_explorer::archive::detail
