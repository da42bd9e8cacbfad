// Creating ZIP files: the writer, the tree walk and the working-file dance around them.
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include "archive/leftovers.hpp"
#include "archive/leftovers_journal.hpp"
#include "archive/zip_writer.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/rename.hpp>
#include <morv_base/utf8.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace file_explorer::archive {

namespace {

// Each record is written with the same signature value that check_zip_names looks for when it
// reads a ZIP back.
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kEnd64LocatorSig = 0x07064b50;
// 0xFFFFFFFF in a 32-bit field tells readers that the real value is in the zip64 extra, so no real
// value may be written there as it stands (see clamp32).
constexpr uint32_t kMax32 = 0xFFFFFFFF;
// The upper byte of "version made by" is 3. check_zip_names reads it at header[5] before it takes
// the upper 16 bits of the external attributes as a Unix mode.
constexpr uint16_t kMadeByUnix = 3 << 8;
// Permissions unzip and bsdtar apply on extraction: rw-r--r-- files, rwxr-xr-x folders
// (with the MS-DOS folder bit for readers that only look at that).
constexpr uint32_t kFileAttributes = 0100644u << 16;
constexpr uint32_t kFolderAttributes = (040755u << 16) | 0x10;
// Bytes read from a source file for each round of deflate.
constexpr size_t kInputSize = 256 * 1024;

// Builds a header record in memory. Each number is written low byte first, as ZIP requires.
struct Bytes {
    std::vector<unsigned char> data;
    void u16(uint16_t v) {
        data.push_back(static_cast<unsigned char>(v));
        data.push_back(static_cast<unsigned char>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void text(std::string_view s) { data.insert(data.end(), s.begin(), s.end()); }
};

bool is_ascii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

uint16_t flags_for(std::string_view name) {
    return is_ascii(name) ? 0 : 0x0800; // bit 11: the name is UTF-8
}

// Every value of 0xFFFFFFFF and above becomes 0xFFFFFFFF. The value itself would read as the zip64
// marker, so only the zip64 extra may hold it.
uint32_t clamp32(uint64_t v) {
    return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v);
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

ZipWriter::ZipWriter(int fd, size_t buffer_size)
    : fd_(fd), buffer_(std::max<size_t>(buffer_size, 1)), input_(kInputSize) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        out_dev_ = st.st_dev;
        out_ino_ = st.st_ino;
    }
}

ZipWriter::~ZipWriter() {
    if (zs_ready_) {
        deflateEnd(&zs_);
    }
}

// buffer_start_ is the file offset of buffer_[0]. Writes go out in order from the fd's position,
// so it grows by each flushed length. On failure neither field moves.
std::expected<void, std::string> ZipWriter::flush() {
    if (used_ == 0) {
        return {};
    }
    auto written = detail::write_all(fd_, buffer_.data(), used_);
    if (!written) {
        return written;
    }
    buffer_start_ += used_;
    used_ = 0;
    return {};
}

// Example with a 4-byte buffer holding 3 bytes and 6 new bytes: 1 byte fills it, a flush empties
// it, 4 more fill it, another flush, and the last byte stays buffered.
std::expected<void, std::string> ZipWriter::put(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (used_ == buffer_.size()) {
            if (auto r = flush(); !r) {
                return r;
            }
        }
        size_t n = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, p, n);
        used_ += n;
        p += n;
        size -= n;
    }
    return {};
}

// Example with buffer_start_ 100, offset 98 and size 4: skip is 2, bytes[2..4) go into
// buffer_[0..2), and bytes[0..2) are written at 98. pwrite leaves the fd's offset alone, so later
// flushes still append.
std::expected<void, std::string> ZipWriter::patch(uint64_t offset, const unsigned char* bytes,
                                                  size_t size) {
    // The bytes may straddle the buffer's start: the part from there on is still in the
    // buffer (a write to the file would be overwritten when the buffer is flushed), the part
    // before it is already in the file.
    if (offset + size > buffer_start_) {
        const size_t skip =
            offset >= buffer_start_ ? 0 : static_cast<size_t>(buffer_start_ - offset);
        std::memcpy(buffer_.data() + (offset + skip - buffer_start_), bytes + skip, size - skip);
        size = skip;
    }
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(detail::errno_text(errno));
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return {};
}

// The header is 30 fixed bytes, then the name, then for zip64 a 20-byte extra: id 1, length 16,
// and two 64-bit sizes. add_file patches the CRC at +14 and the sizes at +18 or inside that extra,
// so this layout and those offsets must change together.
std::expected<void, std::string> ZipWriter::put_local_header(const Central& e) {
    Bytes b;
    b.u32(kLocalSig);
    b.u16(e.zip64_local ? 45 : 20);
    b.u16(flags_for(e.name));
    b.u16(e.folder ? 0 : 8);
    b.u16(kDosTime);
    b.u16(kDosDate);
    b.u32(e.crc);
    b.u32(e.zip64_local ? kMax32 : static_cast<uint32_t>(e.compressed));
    b.u32(e.zip64_local ? kMax32 : static_cast<uint32_t>(e.uncompressed));
    b.u16(static_cast<uint16_t>(e.name.size()));
    b.u16(e.zip64_local ? 20 : 0);
    b.text(e.name);
    if (e.zip64_local) {
        b.u16(0x0001);
        b.u16(16);
        b.u64(e.uncompressed);
        b.u64(e.compressed);
    }
    return put(b.data.data(), b.data.size());
}

std::expected<void, std::string> ZipWriter::add_folder(std::string_view name) {
    Central e;
    // The trailing '/' marks a folder entry. The length is checked after the slash is added,
    // against the 16-bit name field.
    e.name = std::string(name) + "/";
    if (e.name.size() > 0xFFFF) {
        return std::unexpected("file name too long for ZIP");
    }
    e.folder = true;
    e.offset = position();
    if (auto r = put_local_header(e); !r) {
        return r;
    }
    central_.push_back(std::move(e));
    return {};
}

std::expected<void, std::string> ZipWriter::add_file(std::string_view name, int file_fd,
                                                     uint64_t size_hint) {
    if (name.size() > 0xFFFF) {
        return std::unexpected("file name too long for ZIP");
    }
    if (!zs_ready_) {
        // A negative window size gives raw Deflate without the zlib header and checksum, as ZIP
        // stores it. The stream is set up once and reset for each later file.
        if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            return std::unexpected("could not start the Deflate compressor");
        }
        zs_ready_ = true;
    } else {
        deflateReset(&zs_);
    }
    Central e;
    e.name = std::string(name);
    e.offset = position();
    // The zip64 extra must be reserved before any data, because the local header cannot grow
    // later. deflateBound adds overhead, so a file a little under 4 GiB can still get the extra.
    // The hint is the size seen at stat time.
    e.zip64_local = size_hint >= kMax32 || deflateBound(&zs_, size_hint) >= kMax32;
    if (auto r = put_local_header(e); !r) {
        return r;
    }
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    const uint64_t data_start = position();
    bool finishing = false;
    // A read of 0 starts the finishing pass. crc32 over those 0 bytes leaves crc unchanged.
    for (;;) {
        if (!finishing) {
            ssize_t n = ::read(file_fd, input_.data(), input_.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(detail::errno_text(errno));
            }
            if (n == 0) {
                finishing = true;
            }
            crc = static_cast<uint32_t>(crc32(crc, input_.data(), static_cast<uInt>(n)));
            e.uncompressed += static_cast<uint64_t>(n);
            zs_.next_in = input_.data();
            zs_.avail_in = static_cast<uInt>(n);
        }
        int mode = finishing ? Z_FINISH : Z_NO_FLUSH;
        int ret = Z_OK;
        // Deflate writes straight into buffer_ at used_. A full output buffer may mean more output
        // is pending, so the buffer is flushed and deflate runs again. When finishing, this
        // repeats until Z_STREAM_END. Only Z_STREAM_ERROR stops the file.
        do {
            if (used_ == buffer_.size()) {
                if (auto r = flush(); !r) {
                    return r;
                }
            }
            zs_.next_out = buffer_.data() + used_;
            zs_.avail_out = static_cast<uInt>(buffer_.size() - used_);
            ret = deflate(&zs_, mode);
            if (ret == Z_STREAM_ERROR) {
                return std::unexpected("Deflate compression failed");
            }
            // used_ counts what is in the buffer after deflate, both the bytes it already held and
            // the new output.
            used_ = buffer_.size() - zs_.avail_out;
        } while (zs_.avail_out == 0 || (finishing && ret != Z_STREAM_END));
        if (finishing) {
            break;
        }
    }
    // The compressed size is position() now minus position() where the data began, which holds
    // across any flushes in between.
    e.compressed = position() - data_start;
    e.crc = crc;
    // A file that grew past the 32-bit limit after it was stat'ed cannot fit a header that has no
    // zip64 extra, so the archive fails.
    if (!e.zip64_local && (e.compressed >= kMax32 || e.uncompressed >= kMax32)) {
        return std::unexpected("file grew past 4 GiB while it was being compressed");
    }
    Bytes fields;
    fields.u32(e.crc);
    // With the extra, the 32-bit size fields keep 0xFFFFFFFF. Only the CRC and the extra's two
    // sizes are patched; those sizes start after the 30-byte header, the name and the extra's
    // 4-byte id and length.
    if (e.zip64_local) {
        if (auto r = patch(e.offset + 14, fields.data.data(), 4); !r) {
            return r;
        }
        Bytes sizes;
        sizes.u64(e.uncompressed);
        sizes.u64(e.compressed);
        if (auto r = patch(e.offset + 30 + e.name.size() + 4, sizes.data.data(), 16); !r) {
            return r;
        }
    } else {
        // Without the extra, the CRC, compressed size and uncompressed size sit side by side at
        // +14, +18 and +22, so one 12-byte patch covers all three.
        fields.u32(static_cast<uint32_t>(e.compressed));
        fields.u32(static_cast<uint32_t>(e.uncompressed));
        if (auto r = patch(e.offset + 14, fields.data.data(), 12); !r) {
            return r;
        }
    }
    central_.push_back(std::move(e));
    return {};
}

std::expected<void, std::string> ZipWriter::finish() {
    // The central directory starts right after the last entry's data. Each entry is written again
    // here with its final values.
    const uint64_t cd_start = position();
    for (const Central& e : central_) {
        // An entry whose local header has the zip64 extra gets zip64 sizes here too, so its two
        // headers agree.
        const bool big_sizes = e.zip64_local || e.uncompressed >= kMax32 || e.compressed >= kMax32;
        const bool big_offset = e.offset >= kMax32;
        Bytes extra;
        // The extra holds only the values whose 32-bit fields carry the marker, in the order
        // uncompressed, compressed, offset.
        if (big_sizes) {
            extra.u64(e.uncompressed);
            extra.u64(e.compressed);
        }
        if (big_offset) {
            extra.u64(e.offset);
        }
        const bool zip64 = big_sizes || big_offset;
        const uint16_t version = zip64 ? 45 : 20;
        Bytes b;
        b.u32(kCentralSig);
        b.u16(kMadeByUnix | version);
        b.u16(version);
        b.u16(flags_for(e.name));
        b.u16(e.folder ? 0 : 8);
        b.u16(kDosTime);
        b.u16(kDosDate);
        b.u32(e.crc);
        b.u32(big_sizes ? kMax32 : static_cast<uint32_t>(e.compressed));
        b.u32(big_sizes ? kMax32 : static_cast<uint32_t>(e.uncompressed));
        b.u16(static_cast<uint16_t>(e.name.size()));
        b.u16(zip64 ? static_cast<uint16_t>(4 + extra.data.size()) : 0);
        b.u16(0); // comment
        b.u16(0); // disk
        b.u16(0); // internal attributes
        b.u32(e.folder ? kFolderAttributes : kFileAttributes);
        b.u32(clamp32(e.offset));
        b.text(e.name);
        if (zip64) {
            b.u16(0x0001);
            b.u16(static_cast<uint16_t>(extra.data.size()));
            b.data.insert(b.data.end(), extra.data.begin(), extra.data.end());
        }
        if (auto r = put(b.data.data(), b.data.size()); !r) {
            return r;
        }
    }
    const uint64_t cd_end = position();
    const uint64_t cd_size = cd_end - cd_start;
    const uint64_t count = central_.size();
    Bytes b;
    // Zip64 end records are added when a field of the classic end record would overflow or equal
    // its marker. Example: 70,000 entries put 0xFFFF in the classic record and the real count in
    // the zip64 one; check_zip_names also reads 0xFFFF as that marker.
    if (count >= 0xFFFF || cd_size >= kMax32 || cd_start >= kMax32) {
        b.u32(kEnd64Sig);
        // The record size counts the bytes after its signature and this size field, which is 44
        // when there is no extension data.
        b.u64(44);
        b.u16(kMadeByUnix | 45);
        b.u16(45);
        b.u32(0);
        b.u32(0);
        b.u64(count);
        b.u64(count);
        b.u64(cd_size);
        b.u64(cd_start);
        // The locator points at cd_end, where the zip64 record was just placed, and gives a total
        // of one disk.
        b.u32(kEnd64LocatorSig);
        b.u32(0);
        b.u64(cd_end);
        b.u32(1);
    }
    // The classic end record always comes last, with an empty comment, so a reader that searches
    // back from the end finds it.
    b.u32(kEndSig);
    b.u16(0);
    b.u16(0);
    b.u16(count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count));
    b.u16(count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count));
    b.u32(clamp32(cd_size));
    b.u32(clamp32(cd_start));
    b.u16(0);
    if (auto r = put(b.data.data(), b.data.size()); !r) {
        return r;
    }
    // Once the final flush succeeds, nothing is left in the buffer. create_zip syncs and closes
    // the file only after this.
    return flush();
}

std::expected<void, std::string> zip_add_file(ZipWriter& writer, std::string_view relative_name,
                                              const std::filesystem::path& file,
                                              const ZipEntryOptions&) {
    // O_NOFOLLOW makes the open fail on a link that replaced the file, which ends the archive with
    // an error. O_NONBLOCK stops a FIFO placed there from blocking the open; the type check below
    // then skips it.
    detail::Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(detail::errno_text(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::unexpected(detail::errno_text(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return {}; // replaced by something else since it was listed: skipped like the rest
    }
    if (writer.is_output(st.st_dev, st.st_ino)) {
        return {}; // our own working file, inside a folder being compressed
    }
    // The size at open becomes add_file's hint when it decides on zip64.
    return writer.add_file(morv_base::lossy_utf8(relative_name), fd.get(),
                           static_cast<uint64_t>(st.st_size));
}

std::expected<void, std::string> zip_add_tree(ZipWriter& writer, std::string_view relative_name,
                                              const std::filesystem::path& folder,
                                              const ZipEntryOptions& options) {
    const std::string name = morv_base::lossy_utf8(relative_name);
    // The folder's entry is written before any of its contents.
    if (auto r = writer.add_folder(name); !r) {
        return r;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::unexpected(detail::errno_text(errno));
    }
    for (;;) {
        // errno is cleared first, because a null return alone does not tell the end of the folder
        // from a failure.
        errno = 0;
        struct dirent* d = ::readdir(dir.get());
        if (d == nullptr) {
            if (errno != 0) {
                return std::unexpected(detail::errno_text(errno));
            }
            break;
        }
        std::string_view child = d->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        unsigned char type = d->d_type;
        // Some file systems leave d_type unknown; then the entry itself is examined without
        // following a link. Anything that is neither a file nor a folder becomes DT_LNK, leaves r
        // as success and is skipped.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return std::unexpected(detail::errno_text(errno));
            }
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        // The entry name is made valid UTF-8, while the path keeps the raw bytes so the child can
        // still be opened.
        std::string child_name = name + "/" + morv_base::lossy_utf8(child);
        std::filesystem::path child_path = folder / std::string(child);
        std::expected<void, std::string> r;
        if (type == DT_REG) {
            r = zip_add_file(writer, child_name, child_path, options);
        } else if (type == DT_DIR) {
            r = zip_add_tree(writer, child_name, child_path, options);
        }
        if (!r) {
            return r;
        }
    }
    return {};
}

namespace {

// Removes the working file unless the ZIP made it to its target, then drops its record.
struct PartGuard {
    std::filesystem::path path;
    journal::RecordedItem record;
    bool kept = false;
    // The file is unlinked before its record is dropped. A death in between leaves a record with
    // no file, never an unrecorded file that no sweep would remove.
    ~PartGuard() {
        if (!kept && !path.empty()) {
            ::unlink(path.c_str());
        }
        record.drop();
    }
};

} // namespace

std::expected<void, CreateZipError> create_zip(std::span<const std::filesystem::path> items,
                                               const std::filesystem::path& target) {
    const std::string target_name = morv_base::last_component(target.native());
    // An empty last part or ".." names no entry in the folder.
    if (target_name.empty() || target_name == "..") {
        return std::unexpected("path has no file name");
    }
    std::filesystem::path folder = morv_base::parent_path(target);
    // A bare name means the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    // Partial files that a process which died left here go first.
    (void)remove_dead_archive_leftovers(folder);
    // A hidden working name of our own beside the target, created exclusively: never an
    // existing file and never through a link someone placed there. Held locked while it is
    // written, so no one takes it for the leftover of a process that died.
    PartGuard guard;
    detail::Fd out;
    // Recorded as our own, so that only this file is taken for a leftover if we die.
    const size_t name_max = max_name_bytes(folder);
    // Numbers 0 to 999 are tried in turn. Only EEXIST, meaning the name is taken, moves on to the
    // next number; any other failure ends the operation.
    for (unsigned n = 0; n < 1000 && !out; ++n) {
        const std::string name =
            working_name(LeftoverKind::ZipPart, target_name, ::getpid(), n, name_max);
        std::filesystem::path candidate = folder / name;
        int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            out.reset(fd);
            guard.path = candidate;
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            // If the identity cannot be read the file is not recorded, so a death would leave it
            // in place rather than let a sweep remove it.
            if (struct stat st{}; ::fstat(fd, &st) == 0) {
                guard.record =
                    journal::RecordedItem(LeftoverKind::ZipPart, st.st_dev, st.st_ino, name);
            }
        } else if (errno != EEXIST) {
            return std::unexpected(detail::errno_text(errno));
        }
    }
    if (!out) {
        return std::unexpected("could not reserve a working file for the archive");
    }
    ZipWriter writer(out.get());
    const ZipEntryOptions options;
    for (const auto& item : items) {
        std::string name = morv_base::last_component(item.native());
        if (name.empty() || name == "..") {
            return std::unexpected("path has no file name");
        }
        struct stat st {};
        std::expected<void, std::string> r;
        // stat follows links, so a link to a folder is compressed as a tree. Otherwise lstat looks
        // at the item itself and only a regular file is added; a link to a file, a dangling link
        // or a device leaves r as success and is skipped.
        if (::stat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            r = zip_add_tree(writer, name, item, options);
        } else if (::lstat(item.c_str(), &st) != 0) {
            return std::unexpected(detail::errno_text(errno));
        } else if (S_ISREG(st.st_mode)) {
            r = zip_add_file(writer, name, item, options);
        }
        if (!r) {
            return r;
        }
    }
    if (auto r = writer.finish(); !r) {
        return r;
    }
    // Syncing and a checked close come before the rename, so the target never appears with data
    // still unwritten.
    if (::fsync(out.get()) != 0) {
        return std::unexpected(detail::errno_text(errno));
    }
    if (auto err = out.close_checked()) {
        return std::unexpected(err.message());
    }
    // The rename refuses to replace an existing target. In that case the guard deletes the working
    // file and the caller gets destination_exists.
    const auto renamed = morv_base::rename_noreplace(guard.path, target);
    const int err = renamed ? 0 : renamed.error().value();
    if (err == EEXIST) {
        return std::unexpected(CreateZipError::destination_exists());
    }
    if (err != 0) {
        return std::unexpected(detail::errno_text(err));
    }
    // From here on the guard leaves the published file alone and only drops its record.
    guard.kept = true;
    return {};
}

} // namespace file_explorer::archive
