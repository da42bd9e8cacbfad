// The PDF page helper: draws the first page of the PDF on its standard input into a picture
// that fits a square of the size given as its only argument, and writes "MTPD", the width and
// height (32-bit little-endian) and the RGBA pixels to its standard output. It runs in its own
// process, with limits on CPU time and memory set first, so that a document built to loop or
// to exhaust memory ends this process only. Exit status 0 means a picture was written.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 256u * 1024 * 1024;

void limit(int resource, rlim_t value) {
    const rlimit r{value, value};
    (void)::setrlimit(resource, &r);
}

void quiet(const std::string&, void*) {}

bool write_all(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(1, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

int run(int argc, char** argv) {
    limit(RLIMIT_CPU, 8);
    limit(RLIMIT_AS, 1024ul * 1024 * 1024);
    limit(RLIMIT_CORE, 0);
    if (argc != 2) {
        return 2;
    }
    const long box = std::strtol(argv[1], nullptr, 10);
    if (box <= 0 || box > 4096) {
        return 2;
    }
    std::vector<char> input;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return 3;
        }
        if (n == 0) {
            break;
        }
        if (input.size() + static_cast<size_t>(n) > kMaxInput) {
            return 3;
        }
        input.insert(input.end(), chunk, chunk + n);
    }
    poppler::set_debug_error_function(quiet, nullptr);
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(input.data(), static_cast<int>(input.size())));
    if (!doc || doc->is_locked() || doc->pages() < 1) {
        return 4;
    }
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page) {
        return 4;
    }
    const poppler::rectf rect = page->page_rect(poppler::media_box);
    const double w = rect.width(), h = rect.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
        return 4;
    }
    const double dpi = 72.0 * static_cast<double>(box) / std::max(w, h);
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xffffffff);
    const poppler::image img = renderer.render_page(page.get(), dpi, dpi);
    if (!img.is_valid() || img.format() != poppler::image::format_argb32 || img.width() <= 0 ||
        img.height() <= 0 || img.width() > 4 * box || img.height() > 4 * box) {
        return 5;
    }
    const auto width = static_cast<uint32_t>(img.width());
    const auto height = static_cast<uint32_t>(img.height());
    std::vector<uint8_t> out = {'M', 'T', 'P', 'D'};
    put_u32(out, width);
    put_u32(out, height);
    out.reserve(out.size() + static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            img.const_data() + static_cast<size_t>(y) * img.bytes_per_row());
        for (uint32_t x = 0; x < width; ++x) {
            // Premultiplied native-endian ARGB to straight RGBA.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            const auto un = [a](uint32_t c) {
                return static_cast<uint8_t>(
                    a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out.push_back(un((p >> 16) & 0xff));
            out.push_back(un((p >> 8) & 0xff));
            out.push_back(un(p & 0xff));
            out.push_back(static_cast<uint8_t>(a));
        }
    }
    return write_all(out.data(), out.size()) ? 0 : 6;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        return 7;
    }
}
