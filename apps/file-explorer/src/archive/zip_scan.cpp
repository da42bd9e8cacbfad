// A light walk over a ZIP's central directory. libarchive hands names over as C strings, so a
// stored name with a NUL byte in it would reach us cut short ("evil\0.txt" as "evil"); the
// directory holds each name's true length, and we refuse such archives before extracting.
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

} // namespace

std::expected<void, std::string> check_zip_names(const std::filesystem::path& archive) {
    Fd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return std::unexpected(errno_text(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {}; // the reader reports what is wrong
    }
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    if (file_size < 22) {
        return {};
    }
    // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
    uint64_t tail_size = std::min<uint64_t>(file_size, 22 + 65535);
    std::vector<unsigned char> tail(tail_size);
    if (!read_at(fd.get(), tail.data(), tail.size(), file_size - tail_size)) {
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
    uint64_t eocd_pos = file_size - tail_size + eocd;
    if ((count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && eocd_pos >= 20) {
        unsigned char locator[20];
        if (read_at(fd.get(), locator, sizeof locator, eocd_pos - 20) &&
            le32(locator) == 0x07064b50) {
            unsigned char rec[56];
            if (read_at(fd.get(), rec, sizeof rec, le64(locator + 8)) && le32(rec) == 0x06064b50) {
                count = le64(rec + 32);
                cd_size = le64(rec + 40);
                cd_offset = le64(rec + 48);
            }
        }
    }
    if (cd_offset > file_size || cd_size > file_size - cd_offset) {
        return {};
    }
    std::vector<unsigned char> cd(cd_size);
    if (!read_at(fd.get(), cd.data(), cd.size(), cd_offset)) {
        return {};
    }
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (cd.size() - pos < 46 || le32(&cd[pos]) != 0x02014b50) {
            return {};
        }
        size_t name_len = le16(&cd[pos + 28]);
        size_t rest = name_len + le16(&cd[pos + 30]) + le16(&cd[pos + 32]);
        if (cd.size() - pos - 46 < rest) {
            return {};
        }
        const unsigned char* name = &cd[pos + 46];
        if (std::find(name, name + name_len, 0) != name + name_len) {
            return std::unexpected("archive entry name contains a NUL byte");
        }
        pos += 46 + rest;
    }
    return {};
}

} // namespace file_explorer::archive::detail
