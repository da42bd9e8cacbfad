// Extracting an archive into a new folder: a hidden temporary folder beside the destination
// receives every entry, and becomes the destination in one rename that never replaces.
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include <morv_base/rename.hpp>

#include "morv_base/path_components.hpp"
#include "morv_base/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unordered_set>

namespace file_explorer::archive {

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;

// Removes the temporary folder with everything in it unless it became the destination.
struct TempFolderGuard {
    std::filesystem::path path;
    bool kept = false;
    ~TempFolderGuard() {
        if (!kept && !path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

// Creates the folders of relative paths below the root, remembering what exists so that a
// thousand files in one folder cost one mkdir. Only this code writes below the root, and it
// never creates links, so every existing component is one of our own folders or files.
class FolderMaker {
public:
    explicit FolderMaker(std::filesystem::path root) : root_(std::move(root)) {}

    std::expected<void, std::string> make(const std::string& relative) {
        if (relative.empty() || known_.contains(relative)) {
            return {};
        }
        size_t slash = relative.rfind('/');
        if (slash != std::string::npos) {
            if (auto r = make(relative.substr(0, slash)); !r) {
                return r;
            }
        }
        std::filesystem::path full = root_ / relative;
        if (::mkdir(full.c_str(), 0777) != 0) {
            int err = errno;
            struct stat st {};
            if (err != EEXIST || ::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return std::unexpected(detail::errno_text(err));
            }
        }
        known_.insert(relative);
        return {};
    }

    std::expected<void, std::string> make_parent_of(const std::string& relative) {
        size_t slash = relative.rfind('/');
        return slash == std::string::npos ? std::expected<void, std::string>{}
                                          : make(relative.substr(0, slash));
    }

private:
    std::filesystem::path root_;
    std::unordered_set<std::string> known_;
};

// Copies at most `limit` bytes of the current entry into a new file; returns the count.
std::expected<uint64_t, std::string> write_entry_data(struct archive* a,
                                                      const std::filesystem::path& output,
                                                      uint64_t limit, std::vector<char>& buffer) {
    detail::Fd fd(
        ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        return std::unexpected(detail::errno_text(errno));
    }
    uint64_t copied = 0;
    while (copied < limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - copied));
        la_ssize_t n = archive_read_data(a, buffer.data(), want);
        if (n < 0) {
            std::string error = detail::reader_error(a, "could not read the archive");
            // The ZIP reader checks the declared size itself when an entry's data ends early.
            if (error.starts_with("ZIP uncompressed data is wrong size")) {
                return std::unexpected("truncated ZIP entry");
            }
            return std::unexpected(std::move(error));
        }
        if (n == 0) {
            break;
        }
        if (auto r = detail::write_all(fd.get(), buffer.data(), static_cast<size_t>(n)); !r) {
            return std::unexpected(r.error());
        }
        copied += static_cast<uint64_t>(n);
    }
    if (auto err = fd.close_checked()) {
        return std::unexpected(err.message());
    }
    return copied;
}

} // namespace

std::expected<std::vector<std::filesystem::path>, std::string>
extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination) {
    if (detail::exists_following(destination)) {
        return std::unexpected("the destination already exists");
    }
    std::filesystem::path parent = morv_base::parent_path(destination);
    if (parent.empty()) {
        if (destination.is_absolute() || destination.empty()) {
            return std::unexpected("destination has no parent");
        }
        parent = ".";
    }
    const std::string name = morv_base::last_component(destination.native());
    if (name.empty() || name == "..") {
        return std::unexpected("destination has no name");
    }
    if (morv_base::has_nul(destination.native())) {
        return std::unexpected("destination has a NUL byte");
    }
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }

    TempFolderGuard guard;
    const std::string prefix =
        "." + morv_base::lossy_utf8(name) + ".extracting-" + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path candidate = parent / (prefix + std::to_string(n));
        if (!detail::exists_following(candidate)) {
            if (::mkdir(candidate.c_str(), 0777) != 0) {
                return std::unexpected(detail::errno_text(errno));
            }
            guard.path = std::move(candidate);
            break;
        }
    }
    if (guard.path.empty()) {
        return std::unexpected("could not reserve a temporary extraction folder");
    }

    const detail::ArchiveKind kind = detail::archive_kind(archive);
    detail::ScopedUtf8Locale utf8_names;
    if (kind == detail::ArchiveKind::Zip) {
        if (auto r = detail::check_zip_names(archive); !r) {
            return std::unexpected(r.error());
        }
    }
    auto reader = detail::open_archive_reader(archive, kind);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    struct archive* a = reader->get();

    std::vector<std::filesystem::path> written;
    FolderMaker folders(guard.path);
    std::vector<char> buffer(kCopyBuffer);
    detail::RawEntry entry;
    uint64_t count = 0;
    uint64_t total = 0;
    for (;;) {
        auto more = detail::next_entry(a, kind, entry);
        if (!more) {
            return std::unexpected(more.error());
        }
        if (!*more) {
            break;
        }
        if (entry.is_link) {
            continue; // links are never created
        }
        auto new_total = check_archive_limits(count, total, entry.size);
        if (!new_total) {
            return std::unexpected(new_total.error());
        }
        total = *new_total;
        ++count;
        auto relative = sanitize_entry_path(entry.name);
        if (!relative && detail::is_root_folder_entry(entry)) {
            continue; // "./" of `tar -cf x.tar .`: the destination itself
        }
        if (!relative) {
            return std::unexpected(relative.error());
        }
        const std::string& rel = relative->native();
        if (entry.is_dir) {
            if (auto r = folders.make(rel); !r) {
                return std::unexpected(r.error());
            }
            continue;
        }
        if (!entry.is_regular) {
            continue; // devices, pipes and the like: counted and checked, never written
        }
        if (auto r = folders.make_parent_of(rel); !r) {
            return std::unexpected(r.error());
        }
        auto copied = write_entry_data(a, guard.path / rel, entry.size, buffer);
        if (!copied) {
            return std::unexpected(copied.error());
        }
        if (*copied < entry.size) {
            return std::unexpected(kind == detail::ArchiveKind::Zip ? "truncated ZIP entry"
                                                                    : "truncated TAR entry");
        }
        // Reading on to the entry's end lets the reader verify what it checks there (the CRC
        // of a ZIP entry); data past the declared size is not written.
        if (archive_read_data(a, buffer.data(), buffer.size()) < 0) {
            return std::unexpected(detail::reader_error(a, "could not read the archive"));
        }
        written.push_back(std::move(*relative));
    }

    const auto renamed = morv_base::rename_noreplace(guard.path, destination);
    const int err = renamed ? 0 : renamed.error().value();
    if (err == EEXIST || err == ENOTEMPTY) {
        return std::unexpected("the destination already exists");
    }
    if (err != 0) {
        return std::unexpected(detail::errno_text(err));
    }
    guard.kept = true;
    return written;
}

} // namespace file_explorer::archive
