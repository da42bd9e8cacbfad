// The ZIP writer patches each local header with its CRC and sizes once the entry's data is
// written. When those 12 bytes straddle the start of the writer's buffer, the part before it
// is already in the file and the part after it still in the buffer. Small buffers put that
// boundary everywhere; every local header must then agree with the central directory, and a
// streaming reader (which trusts the local headers alone) must read every entry back.
#include "archive/zip_writer.hpp"
#include "archive_fixtures.hpp"

#include <fcntl.h>
#include <map>
#include <sys/mman.h>

namespace fe = file_explorer::archive;
using namespace archive_test;

namespace {

struct Written {
    std::string name;
    std::string data;
};

// Thirty entries of varied name lengths and sizes (some empty); `seed` varies them.
std::vector<Written> entries_for(size_t seed) {
    std::vector<Written> out;
    for (size_t i = 0; i < 30; ++i) {
        std::string name = "f" + std::to_string(i) + std::string((i * 7 + seed) % 23, 'n');
        std::string data;
        for (size_t k = 0; k < (i * 13 + seed) % 50; ++k) {
            data.push_back(static_cast<char>('a' + (k * k + i) % 26));
        }
        out.push_back({name, data});
    }
    return out;
}

struct CentralEntry {
    std::string name;
    uint32_t crc, compressed, uncompressed, offset;
};

std::vector<CentralEntry> central_directory(const std::string& zip) {
    std::vector<CentralEntry> out;
    size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
    if (eocd == std::string::npos) {
        ADD_FAILURE() << "no end record";
        return out;
    }
    size_t pos = get32(zip, eocd + 16);
    const size_t count = get16(zip, eocd + 10);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(get32(zip, pos), 0x02014b50u);
        CentralEntry e;
        e.crc = get32(zip, pos + 16);
        e.compressed = get32(zip, pos + 20);
        e.uncompressed = get32(zip, pos + 24);
        const size_t name_len = get16(zip, pos + 28);
        e.offset = get32(zip, pos + 42);
        e.name = zip.substr(pos + 46, name_len);
        pos += 46 + name_len + get16(zip, pos + 30) + get16(zip, pos + 32);
        out.push_back(e);
    }
    return out;
}

// Every entry read by the streaming reader, which follows the local headers only.
std::map<std::string, std::string> read_streaming(const std::string& zip) {
    std::map<std::string, std::string> out;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip_streamable(a);
    EXPECT_EQ(archive_read_open_memory(a, zip.data(), zip.size()), ARCHIVE_OK);
    struct archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
        std::string data;
        char buffer[4096];
        la_ssize_t n;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) {
            data.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(n, 0) << archive_entry_pathname(e) << ": " << archive_error_string(a);
        out[archive_entry_pathname(e)] = data;
    }
    EXPECT_EQ(r, ARCHIVE_EOF) << archive_error_string(a);
    archive_read_free(a);
    return out;
}

// A descriptor holding `data`, positioned at its start, without touching the disk.
int memory_file(const std::string& data) {
    int fd = ::memfd_create("zip-entry", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

TEST(ZipWriterBoundary, LocalHeadersAgreeWithTheCentralDirectoryAtEveryBoundary) {
    TempDir dir;
    // Which of the 12 patched bytes the buffer boundary fell after, over all archives.
    std::set<size_t> splits;
    for (size_t buffer_size = 8; buffer_size <= 80; ++buffer_size) {
        SCOPED_TRACE("buffer of " + std::to_string(buffer_size) + " bytes");
        const auto entries = entries_for(buffer_size);
        const fs::path path = dir.path / ("b" + std::to_string(buffer_size) + ".zip");
        int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        {
            fe::ZipWriter writer(out, buffer_size);
            ASSERT_TRUE(writer.add_folder("d"));
            for (const auto& e : entries) {
                int in = memory_file(e.data);
                ASSERT_TRUE(writer.add_file(e.name, in, e.data.size()));
                ::close(in);
            }
            ASSERT_TRUE(writer.finish());
        }
        ::close(out);
        const std::string zip = read_file(path);
        const auto central = central_directory(zip);
        ASSERT_EQ(central.size(), entries.size() + 1);
        for (size_t i = 1; i < central.size(); ++i) {
            const CentralEntry& c = central[i];
            SCOPED_TRACE(c.name);
            ASSERT_EQ(get32(zip, c.offset), 0x04034b50u);
            EXPECT_EQ(get32(zip, c.offset + 14), c.crc);
            EXPECT_EQ(get32(zip, c.offset + 18), c.compressed);
            EXPECT_EQ(get32(zip, c.offset + 22), c.uncompressed);
            EXPECT_EQ(c.uncompressed, entries[i - 1].data.size());
            // Where the buffer started when this header was patched: the writer flushes a
            // full buffer only when more bytes come, so after T bytes it starts at the last
            // multiple of its size below T.
            const uint64_t written = c.offset + 30 + c.name.size() + c.compressed;
            const uint64_t start = buffer_size * ((written - 1) / buffer_size);
            if (start > c.offset + 14 && start < c.offset + 26) {
                splits.insert(start - (c.offset + 14));
            }
        }
        auto streamed = read_streaming(zip);
        for (const auto& e : entries) {
            EXPECT_EQ(streamed[e.name], e.data) << e.name;
        }
    }
    // The boundary fell after each of the first 11 patched bytes somewhere above.
    EXPECT_EQ(splits, (std::set<size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ZipWriterBoundary, ArchivesOverOneMebibyteStreamBack) {
    TempDir dir;
    // Incompressible data pushes the default 1 MiB boundary through many headers.
    std::vector<Written> entries;
    uint32_t x = 12345;
    for (int i = 0; i < 400; ++i) {
        std::string data(1000 + (i * 37) % 5000, '\0');
        for (char& ch : data) {
            x = x * 1103515245u + 12345u;
            ch = static_cast<char>(x >> 24);
        }
        entries.push_back({"e" + std::to_string(i) + std::string(i % 17, 'p'), data});
    }
    const fs::path path = dir.path / "big.zip";
    int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    {
        fe::ZipWriter writer(out);
        for (const auto& e : entries) {
            int in = memory_file(e.data);
            ASSERT_TRUE(writer.add_file(e.name, in, e.data.size()));
            ::close(in);
        }
        ASSERT_TRUE(writer.finish());
    }
    ::close(out);
    const std::string zip = read_file(path);
    ASSERT_GT(zip.size(), size_t{1} << 20);
    for (const auto& c : central_directory(zip)) {
        EXPECT_EQ(get32(zip, c.offset + 14), c.crc) << c.name;
        EXPECT_EQ(get32(zip, c.offset + 18), c.compressed) << c.name;
        EXPECT_EQ(get32(zip, c.offset + 22), c.uncompressed) << c.name;
    }
    auto streamed = read_streaming(zip);
    ASSERT_EQ(streamed.size(), entries.size());
    for (const auto& e : entries) {
        EXPECT_EQ(streamed[e.name], e.data) << e.name;
    }
}
