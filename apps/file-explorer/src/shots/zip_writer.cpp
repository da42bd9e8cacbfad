// ZIP writing for the demonstration files: local headers, raw Deflate from zlib, the central
// directory and its end record. Only what the fixtures need: no ZIP64, no extra fields.
#include "shots/zip_writer.hpp"

#include <zlib.h>

#include <limits>

namespace file_explorer::shots {

namespace {

// 1980-01-01 00:00, the earliest DOS date, for every entry.
constexpr uint16_t kDosTime = 0;
// DOS date bit fields: years since 1980 in bits 9 to 15 (0), month in bits 5 to 8 (1), day in bits
// 0 to 4 (1), giving 0 + 32 + 1 = 33.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// Little-endian, low 16 bits only: 0x1234 is written as 0x34, 0x12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so the whole value is little-endian: 0x04034b50 is written as 50 4b 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::expected<std::vector<uint8_t>, std::string> raw_deflate(const std::vector<uint8_t>& data) {
    z_stream z{};
    // A window size of -15 makes zlib write raw Deflate, with no zlib header or checksum, which is
    // the form ZIP method 8 stores.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::unexpected(std::string("deflate could not start"));
    }
    // `deflateBound` gives the worst-case output size, so one `deflate` call with `Z_FINISH` has
    // room to end the stream. Any result other than `Z_STREAM_END` is then a failure.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Read before `deflateEnd` releases the stream's state.
    const size_t produced = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        return std::unexpected(std::string("deflate failed"));
    }
    out.resize(produced);
    return out;
}

// What the central directory repeats for each entry: the local header's offset, the CRC-32 of the
// uncompressed data, the compressed and uncompressed sizes, and the method.
struct Written {
    uint32_t offset;
    uint32_t crc;
    uint32_t packed;
    uint32_t size;
    uint16_t method;
};

} // namespace

std::vector<uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::expected<std::vector<uint8_t>, std::string> zip_bytes(const std::vector<ZipEntry>& entries) {
    // Sizes and the running output length are kept at or below half the 32-bit range, so offsets
    // and sizes fit the 32-bit fields without ZIP64.
    constexpr size_t kLimit = std::numeric_limits<uint32_t>::max() / 2;
    // The entry counts in the end record are 16-bit fields.
    if (entries.size() > 0xFFFF) {
        return std::unexpected(std::string("too many ZIP entries"));
    }
    std::vector<uint8_t> out;
    std::vector<Written> written;
    for (const ZipEntry& e : entries) {
        if (e.data.size() > kLimit || e.name.size() > 0xFFFF || out.size() > kLimit) {
            return std::unexpected("ZIP entry too large: " + e.name);
        }
        std::vector<uint8_t> packed;
        if (e.deflate) {
            auto d = raw_deflate(e.data);
            if (!d) {
                return std::unexpected(d.error());
            }
            packed = std::move(*d);
        } else {
            packed = e.data;
        }
        // The CRC covers the uncompressed data; the method is 8 for Deflate and 0 for stored.
        const Written w{
            static_cast<uint32_t>(out.size()),
            static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))),
            static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(e.data.size()),
            static_cast<uint16_t>(e.deflate ? 8 : 0)};
        put32(out, 0x04034b50);
        put16(out, 20); // version needed: 2.0
        put16(out, 0);  // flags
        put16(out, w.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, w.crc);
        put32(out, w.packed);
        put32(out, w.size);
        // The name length is a 16-bit field, checked above to be at most 0xFFFF.
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0); // extra field length
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), packed.begin(), packed.end());
        written.push_back(w);
    }
    // Offset where the central directory starts, taken before its records are appended; the end
    // record points here.
    const auto directory = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Written& w = written[i];
        const std::string& name = entries[i].name;
        put32(out, 0x02014b50);
        // The upper byte 3 marks a Unix host, so readers take the high 16 bits of the external
        // attributes as a file mode.
        put16(out, (3 << 8) | 20); // made by: Unix, 2.0
        put16(out, 20);
        put16(out, 0);
        put16(out, w.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, w.crc);
        put32(out, w.packed);
        put32(out, w.size);
        put16(out, static_cast<uint32_t>(name.size()));
        put16(out, 0);              // extra
        put16(out, 0);              // comment
        put16(out, 0);              // disk
        put16(out, 0);              // internal attributes
        // Octal 0100644 is the regular-file mode with rw-r--r--, placed in the high half.
        put32(out, 0100644u << 16); // external: a regular file, rw-r--r--
        put32(out, w.offset);
        out.insert(out.end(), name.begin(), name.end());
    }
    // Bytes appended since the directory's start.
    const auto directory_size = static_cast<uint32_t>(out.size()) - directory;
    // End record: disk numbers 0, entry count on this disk and in total, directory size and
    // offset, and a comment length of 0.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, directory_size);
    put32(out, directory);
    put16(out, 0);
    return out;
}

} // namespace file_explorer::shots
