// Dispatch from a file to the decoder of its kind, and the safe opening and reading of files.
#include <thumbnail/generate.hpp>

#include <thumbnail/codec.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#ifndef MORV_THUMBNAIL_PDF_HELPER
// The build may define the helper's path; otherwise a bare program name is used.
#define MORV_THUMBNAIL_PDF_HELPER "morv-thumbnail-pdf"
#endif

namespace thumbnail {

namespace {

// Must be called straight after the failing call, before anything else can change errno.
std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::filesystem::path default_pdf_helper() {
    // Beside the running program first (an installed layout), else where the build put it.
    std::error_code ec;
    // A Linux link to the running program; when it cannot be read, or no helper stands beside it,
    // the build-time path is used.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = self.parent_path() / "morv-thumbnail-pdf";
        if (std::filesystem::is_regular_file(beside, ec)) {
            return beside;
        }
    }
    return MORV_THUMBNAIL_PDF_HELPER;
}

std::expected<morv_base::UniqueFd, ThumbError>
open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; O_NOFOLLOW refuses a
    // symbolic link as the last component.
    morv_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(ThumbError{errno_text("open")});
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::unexpected(ThumbError{errno_text("stat")});
    }
    // The type is checked on the opened descriptor, so the file tested is the file read.
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(ThumbError{"not a regular file"});
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // Blocking is restored so later reads of the regular file behave normally.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(ThumbError{errno_text("fcntl")});
    }
    return fd;
}

std::expected<std::vector<uint8_t>, ThumbError> read_bounded(int fd, uint64_t limit) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::unexpected(ThumbError{errno_text("stat")});
    }
    // A file already larger than the limit is refused before any byte is read.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
        return std::unexpected(ThumbError{"the file is too large for a thumbnail"});
    }
    // The size is only a hint (the file may change meanwhile): read until the end, never
    // more than one byte past the limit.
    std::vector<uint8_t> bytes;
    bytes.reserve(
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)));
    for (;;) {
        const size_t old = bytes.size();
        // At the top of the loop `old` never exceeds `limit`, so this cannot underflow, and at
        // most one byte past the limit is read. With a limit of 100 and a file that grew to 150,
        // reading stops at 101 bytes and the file is refused.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(64 * 1024, limit + 1 - old));
        bytes.resize(old + want);
        // `pread` reads at explicit offsets, so the descriptor's own position does not matter.
        const ssize_t n = ::pread(fd, bytes.data() + old, want, static_cast<off_t>(old));
        if (n < 0 && errno == EINTR) {
            bytes.resize(old);
            continue;
        }
        if (n < 0) {
            return std::unexpected(ThumbError{errno_text("read")});
        }
        bytes.resize(old + static_cast<size_t>(n));
        if (n == 0) {
            break;
        }
        if (bytes.size() > limit) {
            return std::unexpected(ThumbError{"the file is too large for a thumbnail"});
        }
    }
    return bytes;
}

std::expected<RgbaThumb, ThumbError> thumbnail_from_bytes(std::span<const uint8_t> bytes,
                                                          const GenerateContext& ctx) {
    return decode_picture(bytes, ctx.box, ctx.stop);
}

std::expected<RgbaThumb, ThumbError> thumbnail_from_file(const std::filesystem::path& path,
                                                         const GenerateContext& ctx) {
    auto fd = open_regular_file(path);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // Eight bytes are enough to sniff the format; a shorter file is sniffed on what it has.
    uint8_t head[8] = {};
    const ssize_t n = ::pread(fd->get(), head, sizeof head, 0);
    if (n <= 0) {
        return std::unexpected(ThumbError{"the file is empty or unreadable"});
    }
    switch (sniff_format(std::span<const uint8_t>(head, static_cast<size_t>(n)))) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg: {
        auto bytes = read_bounded(fd->get(), kMaxPictureFileBytes);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        return decode_picture(*bytes, ctx.box, ctx.stop);
    }
    case PictureFormat::Pdf:
        return render_pdf_first_page(fd->get(), ctx);
    // Any ZIP is tried as an EPUB; one without the EPUB mimetype entry fails inside
    // `epub_cover_bytes`.
    case PictureFormat::Zip: {
        auto cover = epub_cover_bytes(fd->get());
        if (!cover) {
            return std::unexpected(cover.error());
        }
        return decode_picture(*cover, ctx.box, ctx.stop);
    }
    case PictureFormat::Unknown:
        break;
    }
    return std::unexpected(ThumbError{"no thumbnail for this kind of file"});
}

} // namespace thumbnail
