// Thumbnails of documents: the cover of an EPUB and the first page of a PDF, the way to the
// cover through the package document, and hostile documents (a page tree that loops, a form
// that draws itself, a helper that never answers) that end in a refusal, never in a hang.
#include "thumb_fixtures.hpp"

#include <thumbnail/epub.hpp>
#include <thumbnail/generate.hpp>

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace thumb_test;

// A view over the string's bytes, so the string must outlive every use of the span.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Hrefs resolve against the folder of the package document. Only a percent sign followed by two
// hex digits, in either case, is decoded. A fragment is dropped, and . and .. are folded. Anything
// that climbs above the archive root, is absolute, carries a scheme, is empty, or is only a
// fragment gives nullopt.
TEST(EpubHref, ResolvesAgainstThePackageDocument) {
    struct Case {
        const char* base;
        const char* href;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"OEBPS/content.opf", "cover.png", "OEBPS/cover.png"},
        {"OEBPS/content.opf", "images/c%20v.png", "OEBPS/images/c v.png"},
        {"OEBPS/content.opf", "c%4a%4B.png", "OEBPS/cJK.png"},
        // An escape that is not one stays as written.
        {"OEBPS/content.opf", "c%zz.png", "OEBPS/c%zz.png"},
        {"OEBPS/content.opf", "c%4g.png", "OEBPS/c%4g.png"},
        {"OEBPS/content.opf", "cover%4", "OEBPS/cover%4"},
        {"OEBPS/content.opf", "cover%", "OEBPS/cover%"},
        {"OEBPS/content.opf", "../cover.png#frag", "cover.png"},
        {"OEBPS/content.opf", "./a/./b/../c.png", "OEBPS/a/c.png"},
        {"content.opf", "cover.jpg", "cover.jpg"},
        {"OEBPS/content.opf", "../../cover.png", std::nullopt},
        {"OEBPS/content.opf", "/etc/passwd", std::nullopt},
        {"OEBPS/content.opf", "http://example.org/c.png", std::nullopt},
        {"OEBPS/content.opf", "", std::nullopt},
        {"OEBPS/content.opf", "#only", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnail::resolve_epub_href(c.base, c.href), c.want) << c.href;
    }
}

// The EPUB 2 form finds the cover by a meta named cover whose content is a manifest item id, here
// pic and therefore p.jpg, with opf-prefixed element names. A package without a cover, or XML cut
// off, gives nullopt.
TEST(EpubHref, CoverFromPropertyOrEpub2Meta) {
    EXPECT_EQ(thumbnail::epub_cover_href(bytes_of(opf_with_cover("img/c.png"))), "img/c.png");
    const std::string epub2 =
        R"(<package xmlns:opf="http://www.idpf.org/2007/opf"><opf:metadata><opf:meta name="cover" content="pic"/></opf:metadata>)"
        R"(<opf:manifest><opf:item id="text" href="t.html"/><opf:item id="pic" href="p.jpg"/></opf:manifest></package>)";
    EXPECT_EQ(thumbnail::epub_cover_href(bytes_of(epub2)), "p.jpg");
    const std::string none =
        R"(<package><manifest><item id="a" href="a.html"/></manifest></package>)";
    EXPECT_EQ(thumbnail::epub_cover_href(bytes_of(none)), std::nullopt);
    EXPECT_EQ(thumbnail::epub_cover_href(bytes_of("<package><unclosed")), std::nullopt);
}

// Leaves stop_fd at its default. The 20-second deadline is long enough that a working helper is
// never cut off in these tests.
thumbnail::GenerateContext context(uint32_t box = 256) {
    thumbnail::GenerateContext ctx;
    ctx.box = box;
    ctx.pdf_helper = thumbnail::default_pdf_helper();
    ctx.pdf_deadline = std::chrono::milliseconds(20'000);
    return ctx;
}

// The 300x440 cover in 256: height is the longer side, so the width is 300*256/440 = 174.5,
// expected as 175. x = 10 lies in the red left half.
TEST(EpubCover, IsTheThumbnailOfTheBook) {
    TempDir dir;
    const auto cover = png_of(300, 440, halves(300, 440));
    write_epub(dir / "book.epub", "cover.png", {{"OEBPS/cover.png", as_string(cover)}});
    auto thumb = thumbnail::thumbnail_from_file(dir / "book.epub", context());
    ASSERT_TRUE(thumb) << thumb.error().message;
    EXPECT_EQ(thumb->height, 256u);
    EXPECT_EQ(thumb->width, 175u);
    EXPECT_EQ(pixel(*thumb, 10, 100).r, 255);
}

// Each case rewrites the same path. Removing it first keeps one case's files out of the next.
TEST(EpubCover, BooksWithoutAReachableCoverAreRefused) {
    TempDir dir;
    const auto cover = as_string(png_of(8, 8, halves(8, 8)));
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"cover entry missing",
         [&](auto& p) {
             write_epub(p, "cover.png", {});
         }},
        {"cover outside the book",
         [&](auto& p) {
             // cover.png exists at the archive root, yet the href climbs past the root from the
             // package folder, so it must be refused anyway.
             write_epub(p, "../../cover.png", {{"cover.png", cover}});
         }},
        {"cover is not a picture",
         [&](auto& p) {
             write_epub(p, "cover.png", {{"OEBPS/cover.png", "not a picture"}});
         }},
        {"a ZIP that is no EPUB",
         [&](auto& p) {
             write_zip(p, {{"a.txt", "text"}});
         }},
        {"only a ZIP signature",
         [&](auto& p) {
             write_file(p, std::string("PK\x03\x04", 4));
         }},
    };
    for (const auto& c : cases) {
        const auto path = dir / "case.epub";
        std::filesystem::remove(path);
        c.make(path);
        EXPECT_FALSE(thumbnail::thumbnail_from_file(path, context())) << c.what;
    }
}

// The fixture page fits 256 high and about 192 wide, with one pixel allowed for rounding. Row 10
// falls in the blue band at the top, and row 200 on the white page.
TEST(PdfPage, FirstPageFitsTheBoxWithItsTopBand) {
    TempDir dir;
    write_file(dir / "doc.pdf", banded_pdf());
    auto thumb = thumbnail::thumbnail_from_file(dir / "doc.pdf", context());
    ASSERT_TRUE(thumb) << thumb.error().message;
    EXPECT_EQ(thumb->height, 256u);
    EXPECT_NEAR(thumb->width, 192u, 1u);
    const Rgba band = pixel(*thumb, 96, 10), page = pixel(*thumb, 96, 200);
    EXPECT_LT(band.r, 90);
    EXPECT_GT(band.b, 200);
    EXPECT_GT(page.r, 240);
    EXPECT_GT(page.g, 240);
}

TEST(PdfPage, HostileDocumentsAreRefused) {
    TempDir dir;
    const std::string page_tail = "/MediaBox[0 0 100 100]";
    struct Case {
        const char* what;
        std::string pdf;
    };
    // Object 2 lists itself among its kids, so walking the tree without a guard would never end.
    const Case cases[] = {
        {"page tree whose kids include itself",
         make_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[2 0 R]/Count 1>>"})},
        {"form that draws itself",
         make_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                   "<</Type/Page/Parent 2 0 R" + page_tail +
                       "/Resources<</XObject<</X 5 0 R>>>>/Contents 4 0 R>>",
                   stream_object("", "/X Do\n"),
                   stream_object("/Type/XObject/Subtype/Form/BBox[0 0 100 100]"
                                 "/Resources<</XObject<</X 5 0 R>>>>",
                                 "0 0 1 rg 0 0 10 10 re f /X Do\n")})},
        {"no pages", make_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>"})},
        {"garbage after the signature", "%PDF-1.4\n\x01\x02garbage"},
    };
    for (const auto& c : cases) {
        write_file(dir / "hostile.pdf", c.pdf);
        auto thumb = thumbnail::thumbnail_from_file(dir / "hostile.pdf", context());
        // The self-drawing form still yields a page, so it is checked by its pixels, not refused.
        if (std::string_view(c.what) == "form that draws itself") {
            // The renderer cuts the recursion off: the page comes out with the form drawn.
            ASSERT_TRUE(thumb) << thumb.error().message;
            // PDF places the origin at the bottom left, so the form's blue 10x10 square lands in
            // the image's lower-left corner. That is about 25 pixels of 256, and x = 2, y =
            // height-3 fall inside it.
            const Rgba corner = pixel(*thumb, 2, thumb->height - 3);
            EXPECT_EQ(corner.b, 255);
            EXPECT_EQ(corner.r, 0);
        } else {
            EXPECT_FALSE(thumb) << c.what;
        }
    }
}

// A page helper that never answers: the deadline ends it, and so does the service's stop.
TEST(PdfPage, AHelperThatHangsIsKilled) {
    TempDir dir;
    const auto helper = dir / "hanging-helper";
    // exec makes sleep replace the shell, so the process the helper runs as is the sleeping one
    // itself.
    write_file(helper, "#!/bin/sh\nexec sleep 600\n");
    ::chmod(helper.c_str(), 0755);
    write_file(dir / "doc.pdf", banded_pdf());

    auto ctx = context();
    ctx.pdf_helper = helper;
    // A 300 ms deadline ends the helper long before its 600-second sleep.
    ctx.pdf_deadline = std::chrono::milliseconds(300);
    auto thumb = thumbnail::thumbnail_from_file(dir / "doc.pdf", ctx);
    ASSERT_FALSE(thumb);
    EXPECT_NE(thumb.error().message.find("too long"), std::string::npos);

    // An eventfd made with count 1 is readable at once. With the deadline raised to 600 seconds,
    // only the stop can end the helper in time.
    const int stop = ::eventfd(1, EFD_CLOEXEC); // already signalled
    ctx.pdf_deadline = std::chrono::milliseconds(600'000);
    ctx.stop_fd = stop;
    thumb = thumbnail::thumbnail_from_file(dir / "doc.pdf", ctx);
    ::close(stop);
    ASSERT_FALSE(thumb);
    EXPECT_NE(thumb.error().message.find("stopped"), std::string::npos);
}

// A helper path that does not exist must give a failed result, not throw or abort.
TEST(PdfPage, AMissingHelperIsAFailureNotACrash) {
    TempDir dir;
    write_file(dir / "doc.pdf", banded_pdf());
    auto ctx = context();
    ctx.pdf_helper = dir / "no-such-helper";
    EXPECT_FALSE(thumbnail::thumbnail_from_file(dir / "doc.pdf", ctx));
}

// Only pic.png may be read. The link, the FIFO, the folder and the missing name are all refused.
// Opening a FIFO for reading with no writer blocks under POSIX, so this test would hang if the
// pipe were opened as a plain file.
TEST(FileOpening, OnlyRegularFilesAreRead) {
    TempDir dir;
    write_file(dir / "pic.png", png_of(4, 4, halves(4, 4)));
    std::filesystem::create_symlink(dir / "pic.png", dir / "link.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.png");
    EXPECT_TRUE(thumbnail::thumbnail_from_file(dir / "pic.png", context()));
    for (const char* name : {"link.png", "pipe.png", "folder.png", "missing.png"}) {
        EXPECT_FALSE(thumbnail::thumbnail_from_file(dir / name, context())) << name;
    }
    // A regular file of zero bytes is also refused.
    write_file(dir / "empty.png", std::string());
    EXPECT_FALSE(thumbnail::thumbnail_from_file(dir / "empty.png", context()));
}

// With a limit equal to the file's 1000 bytes, everything is returned. A limit one byte short,
// 999, is refused rather than cut short.
TEST(FileOpening, ReadBoundedRefusesMoreThanTheLimit) {
    TempDir dir;
    write_file(dir / "f", std::string(1000, 'x'));
    auto fd = thumbnail::open_regular_file(dir / "f");
    ASSERT_TRUE(fd);
    auto all = thumbnail::read_bounded(fd->get(), 1000);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1000u);
    EXPECT_FALSE(thumbnail::read_bounded(fd->get(), 999));
}

} // namespace
