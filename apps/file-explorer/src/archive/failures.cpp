// Why an archive can't be read, in our own words. libarchive's texts are English and written
// for programmers ("Unrecognized archive format", "truncated gzip input"); the common failures
// are told instead with texts that the English catalog holds as messages, so the window shows
// them in its language. Only a failure none of these covers keeps the library's text.
#include "archive/archive.hpp"
#include "archive/internal.hpp"

#include <morv_base/ascii.hpp>

#include <array>
#include <unistd.h>

namespace file_explorer::archive {

std::string failure_text(ReadFailure failure) {
    switch (failure) {
    case ReadFailure::NotAnArchive:
        return "the file is not an archive";
    case ReadFailure::Incomplete:
        return "the archive is incomplete";
    case ReadFailure::Damaged:
        return "the archive is damaged";
    case ReadFailure::UnsupportedCompression:
        return "the archive’s compression is not supported";
    case ReadFailure::UnsupportedFormat:
        return "the archive format is not supported";
    case ReadFailure::Encrypted:
        return "encrypted archives are not supported";
    }
    return "the archive is damaged";
}

namespace detail {

namespace {

bool has(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// libarchive's error, read for what it says (its texts are stable across versions, its error
// numbers too coarse: most failures are ARCHIVE_ERRNO_MISC).
std::optional<ReadFailure> failure_in_words(std::string_view library_text) {
    const std::string text = morv_base::lower_ascii(library_text);
    if (has(text, "passphrase") || has(text, "encrypt") || has(text, "decryption")) {
        return ReadFailure::Encrypted;
    }
    if (has(text, "unsupported") || has(text, "not supported")) {
        return has(text, "compression") || has(text, "filter") || has(text, "method")
                   ? ReadFailure::UnsupportedCompression
                   : ReadFailure::UnsupportedFormat;
    }
    if (has(text, "truncated") || has(text, "premature") || has(text, "unexpected end") ||
        has(text, "wrong size")) {
        return ReadFailure::Incomplete;
    }
    if (has(text, "unrecognized archive format")) {
        return ReadFailure::NotAnArchive;
    }
    if (has(text, "damaged") || has(text, "corrupt") || has(text, "crc") || has(text, "checksum") ||
        has(text, "decompression failed") || has(text, "invalid") || has(text, "bad ")) {
        return ReadFailure::Damaged;
    }
    return std::nullopt;
}

bool starts_with(std::string_view head, std::string_view magic) {
    return head.substr(0, magic.size()) == magic;
}

} // namespace

std::string reader_error(struct archive* a, std::string_view fallback) {
    const char* raw = archive_error_string(a);
    std::string text = raw != nullptr ? raw : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    if (auto failure = failure_in_words(text)) {
        return failure_text(*failure);
    }
    const int code = archive_errno(a);
    // libarchive's "file format" error number (its ARCHIVE_ERRNO_FILE_FORMAT, not in its
    // public header): data that does not read as the format says.
    if (code == EILSEQ) {
        return failure_text(ReadFailure::Damaged);
    }
    if (code > 0) {
        return errno_text(code); // the system's own failure (a read error, no memory)
    }
    return text.empty() ? std::string(fallback) : text;
}

std::string unrecognised_file(int fd, ArchiveKind kind) {
    std::array<char, 512> buffer{};
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return errno_text(errno);
    }
    const std::string_view head(buffer.data(), static_cast<size_t>(got));
    using namespace std::string_view_literals;
    // Compressed data this reader does not unpack (gzip only where the name promises it).
    for (std::string_view magic :
         {"BZh"sv,
          "\xFD"
          "7zXZ\0"sv,
          "\x28\xB5\x2F\xFD"sv, "LZIP"sv, "\x04\x22\x4D\x18"sv, "\x1F\x9D"sv}) {
        if (starts_with(head, magic)) {
            return failure_text(ReadFailure::UnsupportedCompression);
        }
    }
    if (starts_with(head, "\x1F\x8B"sv) && kind != ArchiveKind::TarGz) {
        return failure_text(ReadFailure::UnsupportedCompression);
    }
    // A ZIP's first entry without the directory at its end: the rest of the file is missing.
    if (starts_with(head, "PK\x03\x04"sv)) {
        return failure_text(kind == ArchiveKind::Zip ? ReadFailure::Incomplete
                                                     : ReadFailure::UnsupportedFormat);
    }
    const bool tar = head.size() >= 262 && head.substr(257, 5) == "ustar";
    for (std::string_view magic : {"7z\xBC\xAF\x27\x1C"sv, "Rar!\x1A\x07"sv, "MSCF"sv, "xar!"sv,
                                   "!<arch>\n"sv, "070707"sv, "070701"sv, "070702"sv}) {
        if (starts_with(head, magic)) {
            return failure_text(ReadFailure::UnsupportedFormat);
        }
    }
    if (tar && kind == ArchiveKind::Zip) {
        return failure_text(ReadFailure::UnsupportedFormat);
    }
    return failure_text(ReadFailure::NotAnArchive);
}

} // namespace detail

} // namespace file_explorer::archive
