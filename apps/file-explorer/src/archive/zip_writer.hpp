#pragma once
// A streaming ZIP writer over one open, seekable file: Deflate entries whose local headers are
// patched with their CRC and sizes once the data is written, so no data descriptors are needed.
#include "archive/archive.hpp"

#include <zlib.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace file_explorer::archive {

class ZipWriter {
public:
    // Bytes gathered before one write to the file.
    static constexpr size_t kDefaultBufferSize = size_t{1} << 20;

    // `fd` stays owned by the caller and must be positioned at offset 0. Tests choose a small
    // buffer to put its boundary where they want it.
    explicit ZipWriter(int fd, size_t buffer_size = kDefaultBufferSize);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A folder entry; the name is stored with a trailing '/'.
    std::expected<void, std::string> add_folder(std::string_view name);
    // A Deflate entry with the contents of `file_fd` read to its end; `size_hint` (the file's
    // size when opened) decides whether the local header needs 64-bit sizes.
    std::expected<void, std::string> add_file(std::string_view name, int file_fd,
                                              uint64_t size_hint);
    // Whether a file is the ZIP being written (met when a folder being compressed holds it).
    bool is_output(dev_t dev, ino_t ino) const { return dev == out_dev_ && ino == out_ino_; }

    // Writes the central directory and flushes everything to the file (no sync).
    std::expected<void, std::string> finish();

    // The fixed MS-DOS date and time of every entry: 1980-01-01 00:00:00.
    static constexpr uint16_t kDosDate = 0x0021;
    static constexpr uint16_t kDosTime = 0;

private:
    struct Central {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed = 0;
        uint64_t uncompressed = 0;
        uint64_t offset = 0;
        bool folder = false;
        bool zip64_local = false;
    };

    uint64_t position() const { return buffer_start_ + used_; }
    std::expected<void, std::string> flush();
    std::expected<void, std::string> put(const void* data, size_t size);
    std::expected<void, std::string> patch(uint64_t offset, const unsigned char* bytes,
                                           size_t size);
    std::expected<void, std::string> put_local_header(const Central& entry);

    int fd_;
    dev_t out_dev_ = 0;
    ino_t out_ino_ = 0;
    std::vector<unsigned char> buffer_;
    size_t used_ = 0;
    uint64_t buffer_start_ = 0;
    std::vector<unsigned char> input_;
    z_stream zs_{};
    bool zs_ready_ = false;
    std::vector<Central> central_;
};

} // namespace file_explorer::archive
