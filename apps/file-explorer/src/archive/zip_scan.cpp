// A light walk over a ZIP's central directory. libarchive hands names over as C strings, so a
// stored name with a NUL byte in it would reach us cut short ("evil\0.txt" as "evil"); the
// directory holds each name's true length, and we refuse such archives before extracting.
// The directory is read in pieces of a fixed size: its size and entry count come from the
// file, and a file can claim a directory of many gigabytes (sparse, costing nothing on disk).
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::archive::detail {

namespace {

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

bool read_at(int fd, void* buf, size_t size, uint64_t offset) {
    auto* p = static_cast<char*>(buf);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Reads the byte range [pos, end) of a file front to back through one buffer of a fixed
// size, large enough for the longest field a directory entry can have (65,535 bytes).
class PieceReader {
public:
    static constexpr size_t kPiece = 128 * 1024;

    PieceReader(int fd, uint64_t pos, uint64_t end) : fd_(fd), pos_(pos), end_(end) {}

    // Makes `n` (at most kPiece) bytes available at data(); false when the range or the file
    // ends first.
    bool need(size_t n) {
        if (len_ - off_ >= n) {
            return true;
        }
        std::copy(buffer_.begin() + static_cast<ptrdiff_t>(off_),
                  buffer_.begin() + static_cast<ptrdiff_t>(len_), buffer_.begin());
        len_ -= off_;
        off_ = 0;
        const uint64_t want = std::min<uint64_t>(kPiece - len_, end_ - pos_);
        if (len_ + want < n || !read_at(fd_, buffer_.data() + len_, want, pos_)) {
            return false;
        }
        len_ += want;
        pos_ += want;
        return true;
    }
    const unsigned char* data() const { return buffer_.data() + off_; }
    void consume(size_t n) { off_ += n; }
    // Skips `n` bytes without reading them.
    bool skip(uint64_t n) {
        const size_t here = len_ - off_;
        if (n <= here) {
            off_ += n;
            return true;
        }
        n -= here;
        off_ = len_ = 0;
        if (n > end_ - pos_) {
            return false;
        }
        pos_ += n;
        return true;
    }

private:
    int fd_;
    uint64_t pos_;
    uint64_t end_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kPiece);
    size_t off_ = 0;
    size_t len_ = 0;
};

// libarchive keeps every directory entry in memory before it hands out the first one. Links
// are not counted by the limits, so they are bounded here: a directory with more entries than
// this (links included) is refused.
constexpr uint64_t kMaxDirectoryEntries = 4 * (kMaxArchiveEntries + 1);

} // namespace

std::expected<void, std::string> check_zip_names(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return {}; // the reader reports what is wrong
    }
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    if (file_size < 22) {
        return {};
    }
    // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
    const uint64_t tail_size = std::min<uint64_t>(file_size, 22 + 65535);
    std::vector<unsigned char> tail(tail_size);
    if (!read_at(fd, tail.data(), tail.size(), file_size - tail_size)) {
        return {};
    }
    size_t eocd = std::string::npos;
    for (size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (le32(&tail[i]) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd == std::string::npos) {
        return {};
    }
    uint64_t count = le16(&tail[eocd + 10]);
    uint64_t cd_size = le32(&tail[eocd + 12]);
    uint64_t cd_offset = le32(&tail[eocd + 16]);
    const uint64_t eocd_pos = file_size - tail_size + eocd;
    bool zip64 = false;
    if ((count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && eocd_pos >= 20) {
        unsigned char locator[20];
        if (read_at(fd, locator, sizeof locator, eocd_pos - 20) && le32(locator) == 0x07064b50) {
            unsigned char rec[56];
            if (read_at(fd, rec, sizeof rec, le64(locator + 8)) && le32(rec) == 0x06064b50) {
                count = le64(rec + 32);
                cd_size = le64(rec + 40);
                cd_offset = le64(rec + 48);
                zip64 = true;
            }
        }
    }
    // From here on the file claims to be a ZIP: a directory that does not read as one is an
    // error here. Handed to the reader, a claim of gigabytes of zeros would be read to its end.
    const std::string damaged = failure_text(ReadFailure::Damaged);
    if (count == 0) {
        return {};
    }
    auto starts_directory = [&](uint64_t at) {
        unsigned char signature[4];
        return at <= file_size && cd_size <= file_size - at &&
               read_at(fd, signature, sizeof signature, at) && le32(signature) == 0x02014b50;
    };
    // Data placed before the archive (a self-extractor) moves the directory from where the
    // end record says; it then ends right before the end record.
    if (!starts_directory(cd_offset)) {
        if (!zip64 && eocd_pos >= cd_size && starts_directory(eocd_pos - cd_size)) {
            cd_offset = eocd_pos - cd_size;
        } else {
            return std::unexpected(damaged);
        }
    }
    PieceReader cd(fd, cd_offset, cd_offset + cd_size);
    uint64_t counted = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (i == kMaxDirectoryEntries) {
            return std::unexpected("archive has too many entries");
        }
        if (!cd.need(46) || le32(cd.data()) != 0x02014b50) {
            return std::unexpected(damaged);
        }
        const unsigned char* header = cd.data();
        const unsigned system = header[5];
        const uint32_t unix_mode = le32(header + 38) >> 16;
        const size_t name_len = le16(header + 28);
        const uint64_t rest = uint64_t{le16(header + 30)} + le16(header + 32);
        // Links are skipped before the limits count an entry; libarchive sees a link in the
        // Unix mode of an entry made on Unix.
        if (!(system == 3 && (unix_mode & 0170000) == 0120000) &&
            ++counted > kMaxArchiveEntries + 1) {
            return std::unexpected("archive has too many entries");
        }
        cd.consume(46);
        if (!cd.need(name_len)) {
            return std::unexpected(damaged);
        }
        const unsigned char* name = cd.data();
        if (std::find(name, name + name_len, 0) != name + name_len) {
            return std::unexpected("archive entry name contains a NUL byte");
        }
        cd.consume(name_len);
        if (!cd.skip(rest)) {
            return std::unexpected(damaged);
        }
    }
    return {};
}

} // namespace file_explorer::archive::detail
