// Shared pieces of the archive module: names, limits, descriptors and the libarchive reader.
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include <morv_base/ascii.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <ranges>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace file_explorer::archive {

namespace detail {

// Loops until every byte is written, because write may take fewer bytes than asked; an interrupted
// call is retried, and any other error returns its errno text. A zero size succeeds without
// calling write.
std::expected<void, std::string> write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno_text(errno));
        }
        // A short write moves the pointer forward by what was written, so the next call sends only
        // the rest.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

ScopedUtf8Locale::ScopedUtf8Locale() {
    // The locale is made once per process and reused by every scope; uselocale switches only the
    // calling thread. If C.UTF-8 cannot be made, the thread's locale is left alone.
    static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) {
        previous_ = ::uselocale(utf8);
    }
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (previous_ != nullptr) {
        ::uselocale(previous_);
    }
}

// stat follows links, so a link whose target is gone counts as not existing.
bool exists_following(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

namespace {
// The extension after the last dot of a name ("" when there is none or the name starts with
// its only dot), the way file names are usually split into stem and extension.
std::string_view extension_of(std::string_view name) {
    size_t dot = name.rfind('.');
    // The dot-at-0 case keeps ".bashrc" without an extension, and ".." needs its own test because
    // its last dot is at 1. Examples: "a.tar.gz" gives "gz", and "a." gives "".
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return {};
    }
    return name.substr(dot + 1);
}
std::string_view without_extension(std::string_view name) {
    // Mirrors extension_of: "a.tar.gz" gives "a.tar", and a name with no usable dot comes back
    // whole.
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return name;
    }
    return name.substr(0, dot);
}
} // namespace

// Reader choice follows the lower-cased extension, like is_supported_archive, so Photos.ZIP
// opens as the ZIP it was offered as.
ArchiveKind archive_kind(const std::filesystem::path& archive) {
    // Any extension other than zip, gz or tgz opens as a plain tar, so "x.gz" is read as a
    // gzip-compressed tar. Example: "Backup.TGZ" lower-cases to extension "tgz" and gives TarGz.
    std::string name = morv_base::lower_ascii(morv_base::last_component(archive.native()));
    std::string_view ext = extension_of(name);
    if (ext == "zip") {
        return ArchiveKind::Zip;
    }
    if (ext == "gz" || ext == "tgz") {
        return ArchiveKind::TarGz;
    }
    return ArchiveKind::Tar;
}

std::expected<Fd, std::string> open_archive_file(const std::filesystem::path& archive) {
    if (morv_base::has_nul(archive.native())) {
        return std::unexpected("the archive path has a NUL byte");
    }
    // A link to an archive opens the archive it names; what is opened is then the item
    // itself, checked before and after opening.
    std::error_code ec;
    // The link is resolved first, and the real path is then checked with lstat, opened with
    // O_NOFOLLOW and compared by device and inode with fstat. An item swapped in between the check
    // and the open is refused instead of read. O_NONBLOCK keeps open from waiting if a pipe took
    // the name.
    const std::filesystem::path real = std::filesystem::canonical(archive, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    struct stat seen {};
    if (::lstat(real.c_str(), &seen) != 0) {
        return std::unexpected(errno_text(errno));
    }
    if (!S_ISREG(seen.st_mode)) {
        return std::unexpected("the archive is not a regular file");
    }
    Fd fd(::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(errno_text(errno));
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        return std::unexpected(errno_text(errno));
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        return std::unexpected("the archive is not a regular file");
    }
    // Regular files never block; reads go on in the ordinary way.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // The flag is cleared so that later reads wait for data in the ordinary way.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(errno_text(errno));
    }
    return fd;
}

std::expected<ArchiveReader, std::string> open_archive_reader(const std::filesystem::path& archive,
                                                              ArchiveKind kind) {
    auto fd = open_archive_file(archive);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    if (kind == ArchiveKind::Zip) {
        // ZIP names are checked on the raw descriptor before libarchive is handed the file.
        if (auto checked = check_zip_names(fd->get()); !checked) {
            return std::unexpected(checked.error());
        }
    }
    // The descriptor moves into the returned reader together with the libarchive handle that reads
    // from it.
    ArchiveReader out{std::move(*fd), ReadArchive(archive_read_new())};
    struct archive* a = out.get();
    if (a == nullptr) {
        return std::unexpected("out of memory");
    }
    if (kind == ArchiveKind::Zip) {
        archive_read_support_format_zip_seekable(a);
    } else {
        archive_read_support_format_tar(a);
        if (kind == ArchiveKind::TarGz) {
            archive_read_support_filter_gzip(a);
        }
    }
    // Data is read in 256 KiB blocks.
    if (archive_read_open_fd(a, out.fd.get(), 256 * 1024) != ARCHIVE_OK) {
        std::string error = reader_error(a, "could not open the archive");
        if (error == failure_text(ReadFailure::NotAnArchive)) {
            error = unrecognised_file(out.fd.get(), kind); // its first bytes may say more
        }
        return std::unexpected(std::move(error));
    }
    return out;
}

std::expected<void, std::string> check_entry_path(size_t prefix_bytes, std::string_view path,
                                                  uint64_t& names_total) {
    // The length counts the prefix, one separator and the entry path. Example: a prefix of 10
    // bytes and a path of 5 bytes give 16. A prefix of 0 counts the path alone.
    const size_t full = prefix_bytes == 0 ? path.size() : prefix_bytes + 1 + path.size();
    if (full > kMaxPathBytes) {
        return std::unexpected("archive entry path is nested deeper than the system allows");
    }
    // The running total is kept by the caller across entries and counts only the entry paths, not
    // the prefix.
    names_total += path.size();
    if (names_total > kMaxEntryNameBytes) {
        return std::unexpected("archive entry names exceed the safety limit");
    }
    return {};
}

// True for a folder entry whose name is made only of "." parts and slashes and does not start with
// '/', such as "." or "./". Such entries sanitise to nothing, and browsing skips them instead of
// failing. "/" and "./a/" give false.
bool is_root_folder_entry(const RawEntry& entry) {
    if (!entry.is_dir || entry.name.empty()) {
        return false;
    }
    for (std::string_view part :
         std::views::split(std::string_view(entry.name), '/') |
             std::views::transform([](auto r) { return std::string_view(r.begin(), r.end()); })) {
        if (!part.empty() && part != ".") {
            return false;
        }
    }
    return entry.name.front() != '/';
}

std::expected<bool, std::string> next_entry(struct archive* a, ArchiveKind kind, RawEntry& out) {
    struct archive_entry* e = nullptr;
    // Returns false at the end of the archive, or true with `out` filled in.
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) {
        return false;
    }
    // A warning (such as a name that cannot be converted to the C locale) still gives an entry
    // with its raw name.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
        return std::unexpected(reader_error(a, "could not read the archive"));
    }
    const char* name = archive_entry_pathname(e);
    // The locale-converted name is preferred, and the UTF-8 form is used only when it is missing.
    if (name == nullptr) {
        name = archive_entry_pathname_utf8(e);
    }
    if (name == nullptr) {
        return std::unexpected("archive entry has no name");
    }
    out.name = name;
    // An unset or negative declared size counts as 0.
    la_int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    out.size = size > 0 ? static_cast<uint64_t>(size) : 0;
    mode_t type = archive_entry_filetype(e);
    if (kind == ArchiveKind::Zip) {
        out.is_link = type == AE_IFLNK;
        // In a ZIP, a name ending in '/' is a folder whatever type libarchive reports. In a tar,
        // devices and pipes are neither folders nor regular files.
        out.is_dir = out.name.ends_with('/') || type == AE_IFDIR;
        out.is_regular = !out.is_dir;
    } else {
        // libarchive hands hard links over as regular entries with a link target.
        out.is_link = type == AE_IFLNK || archive_entry_hardlink(e) != nullptr;
        out.is_dir = type == AE_IFDIR;
        out.is_regular = type == AE_IFREG;
    }
    return true;
}

} // namespace detail

bool is_supported_archive(const std::filesystem::path& path) {
    std::string raw = morv_base::last_component(path.native());
    // Example: "Photos.TAR.GZ" lower-cases to "photos.tar.gz". Its extension is "gz", and without
    // it the name is "photos.tar", whose extension "tar" makes it supported. "notes.gz" and ".zip"
    // are not supported.
    if (raw.empty() || !morv_base::is_valid_utf8(raw)) {
        return false;
    }
    std::string name = morv_base::lower_ascii(raw);
    std::string_view ext = detail::extension_of(name);
    if (ext == "zip" || ext == "tar" || ext == "tgz") {
        return true;
    }
    return ext == "gz" && detail::extension_of(detail::without_extension(name)) == "tar";
}

std::expected<std::filesystem::path, std::string> sanitize_entry_path(std::string_view entry) {
    if (morv_base::has_nul(entry)) {
        return std::unexpected("archive entry name contains a NUL byte");
    }
    // A leading slash is refused before splitting, because the split would drop it as an empty
    // part.
    if (entry.starts_with('/')) {
        return std::unexpected("archive entry escapes its destination");
    }
    std::string out;
    size_t i = 0;
    // The <= also handles the part after the last slash; once j reaches the end, i passes the size
    // and the loop ends. Example: "a//./b/" gives "a/b", and "./" gives the empty-entry error.
    while (i <= entry.size()) {
        size_t j = entry.find('/', i);
        if (j == std::string_view::npos) {
            j = entry.size();
        }
        std::string_view part = entry.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            return std::unexpected("archive entry escapes its destination");
        }
        if (!out.empty()) {
            out.push_back('/');
        }
        out.append(part);
    }
    if (out.empty()) {
        return std::unexpected("empty archive entry");
    }
    return std::filesystem::path(std::move(out));
}

std::expected<uint64_t, std::string>
check_archive_limits(uint64_t entries_so_far, uint64_t total_so_far, uint64_t entry_size) {
    if (entries_so_far > kMaxArchiveEntries) {
        return std::unexpected("archive has too many entries");
    }
    uint64_t total = 0;
    // Overflow is tested before the limit, so a huge declared size cannot wrap around into a small
    // total that passes.
    if (__builtin_add_overflow(total_so_far, entry_size, &total)) {
        return std::unexpected("archive size overflow");
    }
    if (total > kMaxArchiveTotalBytes) {
        return std::unexpected("archive expands beyond the safety limit");
    }
    return total;
}

} // namespace file_explorer::archive
