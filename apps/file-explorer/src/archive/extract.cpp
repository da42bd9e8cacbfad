// Extracting an archive into a new folder: a hidden temporary folder beside the destination
// receives every entry, and becomes the destination in one rename that never replaces.
#include "archive/archive.hpp"
#include "archive/internal.hpp"
#include "archive/leftovers.hpp"
#include "archive/leftovers_journal.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/remove_tree.hpp>
#include <morv_base/rename.hpp>
#include <morv_base/utf8.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unordered_set>

namespace file_explorer::archive {

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;

// Removes the temporary folder with everything in it unless it became the destination, then
// drops its record. The removal walks without recursion and keeps one folder open at a time,
// so even a tree as deep as the system allows goes away.
struct TempFolderGuard {
    std::filesystem::path path;
    journal::RecordedItem record;
    bool kept = false;
    ~TempFolderGuard() {
        if (!kept && !path.empty()) {
            (void)morv_base::remove_tree(path, true);
        }
        record.drop();
    }
};

// Creates the folders of relative paths below the root folder without recursion. Each folder
// made is remembered by a hash of its relative path, and a path's folders are looked up from
// the deepest up, so a name of any depth costs one lookup once its folder exists. Missing
// levels are made one below the other through folder handles, so each costs the same however
// deep it lies. Only this code writes below the root and it never creates links, so every
// existing component is one of our own folders or files. (Two paths with the same hash would
// make a later create fail with "not found": an error, never a write elsewhere.)
class FolderMaker {
public:
    explicit FolderMaker(int root) : root_(root) {}

    std::expected<void, std::string> make(std::string_view relative) {
        if (relative.empty()) {
            return {};
        }
        // The hash of every prefix that ends a component, in one pass (FNV-1a, 64 bits).
        boundaries_.clear();
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (size_t i = 0; i < relative.size(); ++i) {
            if (relative[i] == '/') {
                boundaries_.emplace_back(i, hash);
            }
            hash = (hash ^ static_cast<unsigned char>(relative[i])) * 0x100000001b3ULL;
        }
        boundaries_.emplace_back(relative.size(), hash);
        size_t known = boundaries_.size();
        while (known > 0 && !made_.contains(boundaries_[known - 1].second)) {
            --known;
        }
        if (known == boundaries_.size()) {
            return {};
        }
        // The deepest existing folder, then one level at a time below it.
        detail::Fd parent;
        size_t start = 0;
        if (known > 0) {
            const size_t end = boundaries_[known - 1].first;
            parent.reset(::openat(root_, std::string(relative.substr(0, end)).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!parent) {
                return std::unexpected(detail::errno_text(errno));
            }
            start = end + 1;
        }
        for (size_t k = known; k < boundaries_.size(); ++k) {
            const size_t end = boundaries_[k].first;
            const std::string name(relative.substr(start, end - start));
            const int at = parent ? parent.get() : root_;
            if (::mkdirat(at, name.c_str(), 0777) == 0) {
                if (++made_count_ > kMaxExtractedFolders) {
                    return std::unexpected("archive creates too many folders");
                }
            } else if (errno != EEXIST) {
                return std::unexpected(detail::errno_text(errno));
            }
            detail::Fd next(
                ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                // An existing file where a folder should be.
                return std::unexpected(detail::errno_text(errno == ENOTDIR ? EEXIST : errno));
            }
            parent = std::move(next);
            made_.insert(boundaries_[k].second);
            start = end + 1;
        }
        return {};
    }

    std::expected<void, std::string> make_parent_of(std::string_view relative) {
        size_t slash = relative.rfind('/');
        return slash == std::string_view::npos ? std::expected<void, std::string>{}
                                               : make(relative.substr(0, slash));
    }

private:
    int root_;
    std::unordered_set<uint64_t> made_;
    uint64_t made_count_ = 0;
    std::vector<std::pair<size_t, uint64_t>> boundaries_;
};

// Copies at most `limit` bytes of the current entry into a new file; returns the count.
std::expected<uint64_t, std::string> write_entry_data(struct archive* a, int root,
                                                      const std::string& output, uint64_t limit,
                                                      std::vector<char>& buffer) {
    detail::Fd fd(
        ::openat(root, output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        return std::unexpected(detail::errno_text(errno));
    }
    uint64_t copied = 0;
    while (copied < limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - copied));
        la_ssize_t n = archive_read_data(a, buffer.data(), want);
        if (n < 0) {
            return std::unexpected(detail::reader_error(a, "could not read the archive"));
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

    // Temporary folders that a process which died left here go first.
    (void)remove_dead_archive_leftovers(parent);
    TempFolderGuard guard;
    const std::string target = morv_base::lossy_utf8(name);
    const size_t name_max = max_name_bytes(parent);
    std::string working;
    for (unsigned n = 0; n < 1000; ++n) {
        working = working_name(LeftoverKind::Extraction, target, ::getpid(), n, name_max);
        std::filesystem::path candidate = parent / working;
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
    // Everything below is made relative to the temporary folder's handle, held locked while
    // it is filled, so no one takes it for the leftover of a process that died.
    detail::Fd root(::open(guard.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) {
        return std::unexpected(detail::errno_text(errno));
    }
    (void)::flock(root.get(), LOCK_EX | LOCK_NB);
    // Recorded as our own, so that only this folder is taken for a leftover if we die.
    if (struct stat st{}; ::fstat(root.get(), &st) == 0) {
        guard.record =
            journal::RecordedItem(LeftoverKind::Extraction, st.st_dev, st.st_ino, working);
    }

    const detail::ArchiveKind kind = detail::archive_kind(archive);
    detail::ScopedUtf8Locale utf8_names;
    auto reader = detail::open_archive_reader(archive, kind);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    struct archive* a = reader->get();

    std::vector<std::filesystem::path> written;
    FolderMaker folders(root.get());
    std::vector<char> buffer(kCopyBuffer);
    detail::RawEntry entry;
    uint64_t count = 0;
    uint64_t total = 0;
    uint64_t names = 0;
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
        if (auto fits = detail::check_entry_path(destination.native().size(), rel, names); !fits) {
            return std::unexpected(fits.error());
        }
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
        auto copied = write_entry_data(a, root.get(), rel, entry.size, buffer);
        if (!copied) {
            return std::unexpected(copied.error());
        }
        if (*copied < entry.size) {
            return std::unexpected(failure_text(ReadFailure::Incomplete));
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
