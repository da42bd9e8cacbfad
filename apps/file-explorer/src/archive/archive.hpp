#pragma once
// ZIP, tar and gzip-compressed tar archives: writing a ZIP from files and folders, extracting
// an archive into a new folder without ever writing outside it, browsing an archive as a
// read-only folder, and the two user-level flows (extract here, compress) that end in one
// status message.
//
// Everything here runs synchronously on the calling thread. Errors are the texts shown to the
// user inside a message's $error argument.
#include "folder/listing.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_explorer::archive {

// ---- limits -------------------------------------------------------------------------------

// More than this many entries already accepted refuses the next one (the 100,001st).
inline constexpr uint64_t kMaxArchiveEntries = 99'999;
// The total of declared uncompressed sizes may not exceed 16 GiB.
inline constexpr uint64_t kMaxArchiveTotalBytes = 17'179'869'184ULL;
// Folders one extraction may make, folder entries and the folders that deeper names imply
// together: a few thousand short, deep names could otherwise make millions of folders.
inline constexpr uint64_t kMaxExtractedFolders = 100'000;
// The entry paths that one listing or extraction keeps may not exceed 64 MiB in total.
inline constexpr uint64_t kMaxEntryNameBytes = 64ULL << 20;

// ---- failures -----------------------------------------------------------------------------

// The common reasons why an archive can't be listed or extracted.
enum class ReadFailure : uint8_t {
    NotAnArchive,           // not an archive at all (a text file named .zip)
    Incomplete,             // its data ends early: a download or copy that was cut off
    Damaged,                // its data does not read as it says it should
    UnsupportedCompression, // compressed in a way not unpacked here (xz, an unknown method)
    UnsupportedFormat,      // another kind of archive (7z, RAR)
    Encrypted,              // its entries need a password
};

// The error text of a failure, as errors here are texts: English, as other programs are
// answered. The English catalog holds each under a message id ("files-reason-archive-..."), so
// the window shows it in its own language (i18n::shown_text).
std::string failure_text(ReadFailure failure);

// ---- creation and extraction --------------------------------------------------------------

// Why a ZIP was not created. A target that exists (perhaps taken by someone else since its
// name was chosen) is told apart from every other failure, so a caller can move on to the
// next free name; the text is what the user is shown either way. A plain text converts to a
// failure of the other kind.
struct CreateZipError {
    enum class Kind : uint8_t { Failed, DestinationExists };
    Kind kind = Kind::Failed;
    std::string text;

    CreateZipError(std::string failure) : text(std::move(failure)) {}
    CreateZipError(const char* failure) : text(failure) {}
    static CreateZipError destination_exists() {
        CreateZipError error("the destination already exists");
        error.kind = Kind::DestinationExists;
        return error;
    }
};

// Writes a ZIP of `items` (files and folders, in the given order) to `target`. The data goes
// to a hidden working file beside the target, created exclusively, synced to disk and then
// renamed onto the target with a rename that never replaces: an existing target is an error.
// Folders are followed (a link to a folder given as an item included); links, devices and
// pipes met inside folders, and non-folder items that are not regular files, are skipped.
std::expected<void, CreateZipError> create_zip(std::span<const std::filesystem::path> items,
                                               const std::filesystem::path& target);

// The ZIP writer used by create_zip, exposed for zip_add_tree and zip_add_file.
class ZipWriter;
// Fixed entry options: Deflate at zlib's default level, MS-DOS date 0x0021 and time 0
// (1980-01-01 00:00:00), no encryption, 64-bit fields only where a size or offset needs them.
struct ZipEntryOptions {};
std::expected<void, std::string> zip_add_tree(ZipWriter& writer, std::string_view relative_name,
                                              const std::filesystem::path& folder,
                                              const ZipEntryOptions& options);
std::expected<void, std::string> zip_add_file(ZipWriter& writer, std::string_view relative_name,
                                              const std::filesystem::path& file,
                                              const ZipEntryOptions& options);

// Whether the path's file name (lower-cased) ends in .zip, .tar, .tgz or .tar.gz. A name that
// is not valid UTF-8 is never an archive.
bool is_supported_archive(const std::filesystem::path& path);

// A relative path made only of ordinary components ("." dropped), or "archive entry escapes its
// destination" (root, "..") / "empty archive entry" / a NUL byte refusal.
std::expected<std::filesystem::path, std::string> sanitize_entry_path(std::string_view entry);

// The new running total after one more entry of `entry_size` bytes, or the limit's error.
std::expected<uint64_t, std::string>
check_archive_limits(uint64_t entries_so_far, uint64_t total_so_far, uint64_t entry_size);

// Extracts `archive` (.zip, .tar, .tgz, .tar.gz) into the new folder `destination`. Works in a
// hidden temporary folder beside the destination and renames it into place (never replacing)
// once every entry succeeded; any failure removes the temporary folder. Links are never
// created; extracted items get default permissions and the current time. Returns the relative
// paths of the regular files written, in archive order.
std::expected<std::vector<std::filesystem::path>, std::string>
extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

// ---- browsing -----------------------------------------------------------------------------

struct ArchiveEntry {
    std::filesystem::path path; // sanitised, relative
    uint64_t size = 0;          // declared uncompressed size
    bool is_dir = false;
    bool operator==(const ArchiveEntry&) const = default;
};

struct ArchiveLocation {
    std::filesystem::path archive; // the archive file on disk
    std::filesystem::path inner;   // relative path inside it, empty for the top level
    bool operator==(const ArchiveLocation&) const = default;
};

// Every entry of the archive (links skipped), read afresh.
std::expected<std::vector<ArchiveEntry>, std::string>
read_archive_entries(const std::filesystem::path& archive);

// The immediate children of `inner` among `entries`, ordered by name bytes; folders that exist
// only through deeper entries appear as folders of size 0. Paths are inner joined with the name.
std::vector<ArchiveEntry> archive_folder_children(std::span<const ArchiveEntry> entries,
                                                  const std::filesystem::path& inner);

// The children of one inner folder as FileEntry values whose paths run through the archive
// file (archive/inner/name). `mime` and `modified` are left empty. The archive's entry list and
// the last listings are cached per archive file (keyed by path, device, inode, size and
// modification time), so listing again costs one stat while the file is unchanged. Thread-safe.
std::expected<std::vector<folder::FileEntry>, std::string>
read_archive_folder(const std::filesystem::path& archive, const std::filesystem::path& inner);

// The archive file containing `path` (the path itself or its nearest ancestor that is a regular
// file, following links, with a supported name), or none. Costs one stat per ancestor tried.
std::optional<ArchiveLocation> find_containing_archive(const std::filesystem::path& path);

// Drops every cached archive listing (tests, memory pressure).
void clear_archive_cache();

// ---- extract and compress flows -----------------------------------------------------------

struct StatusArg {
    std::string name; // without the '$'
    std::variant<uint64_t, std::string> value;
    bool operator==(const StatusArg&) const = default;
};

// One archive that could not be extracted: its file name (lossy UTF-8) and why.
struct ArchiveFailure {
    std::string name;
    std::string error;
    bool operator==(const ArchiveFailure&) const = default;
};

// The outcome of a flow: the status message to show (a message id with its arguments) and
// whether the current folder must be listed again. A message that names `failures` gets them
// as its "$failures" argument, each said as the shower's language says one.
struct FlowStatus {
    std::string message_id;
    std::vector<StatusArg> args;
    bool reload = false;
    // Something asked for was not done (refused or failed): the message says why.
    bool failed = false;
    std::vector<ArchiveFailure> failures = {};
    bool operator==(const FlowStatus&) const = default;
};

// "Photos.tar.gz" -> "Photos", "data.zip" -> "data", "backup.tgz" -> "backup.tgz"; a name that
// is not valid UTF-8 (or that trims to nothing) gives "Archive".
std::string extract_base_name(const std::filesystem::path& archive);
// folder/base, else folder/"base n" for n = 2, 3, ... while the candidate exists.
std::filesystem::path numbered_folder_target(const std::filesystem::path& folder,
                                             std::string_view base);
// The stem of the single selected item (when valid UTF-8), else "Archive".
std::string compress_base_name(std::span<const std::filesystem::path> selection);
// folder/base.zip, else folder/"base n.zip" for n = 2, 3, ... while the candidate exists.
std::filesystem::path numbered_zip_target(const std::filesystem::path& folder,
                                          std::string_view base);

// Extracts every selected supported archive next to itself into a numbered folder.
// Messages: "files-archive-select", "files-archive-extracted" ($count); when every archive
// failed, "files-archive-extract-failed" ($name, $error) for one and
// "files-archive-extract-failed-several" ($count of archives, $failures) for more; else
// "files-archive-extracted-partial" ($count of files, $failures).
FlowStatus extract_archives_here(std::span<const std::filesystem::path> selection,
                                 const std::filesystem::path& current_folder);

// Compresses the selection into a numbered ZIP in the current folder.
// Messages: "files-archive-select-compress", "files-archive-created" ($name),
// "files-archive-create-failed" ($error).
FlowStatus compress_here(std::span<const std::filesystem::path> selection,
                         const std::filesystem::path& current_folder);

} // namespace file_explorer::archive
