// Every text the file view draws reads at 4.5:1 or more (WCAG AA) against what lies under it,
// in each theme: names, sizes and dates on a selected, a hovered and a plain row, the header,
// and in the grid the names and the type captions on the file-type tiles of every category.
// What lies under a text is found in the recorded scene: the fills that cover its middle,
// composited in drawing order over the window background (contrast_readings.hpp, which the
// panels' and the history panel's contrast tests share).
#include "contrast_readings.hpp"
#include "file_view_test_support.hpp"

#include <morv_ui/contrast.hpp>
#include <morv_ui/scene.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::commands::CommandQueue;
using file_explorer::folder::FileEntry;
using morv_ui::Color;
using morv_ui::Rect;

namespace {

const char* const kSortMarks[] = {"\xE2\x96\xBE", "\xE2\x96\xB4"}; // a glyph, not text

// The contrast of each text run of the scene but the sort mark, against its backdrop.
std::vector<contrast_test::Reading> readings(const morv_ui::Scene& scene,
                                             const morv_ui::Theme& theme) {
    return contrast_test::readings(
        scene, theme.colors.window_background, [](const morv_ui::TextRun& run) {
            return run.text != kSortMarks[0] && run.text != kSortMarks[1];
        });
}

std::vector<FileEntry> one_of_each_kind() {
    std::vector<FileEntry> entries{fv_test::folder("Projects")};
    for (const char* name : {"a.png", "a.mp4", "a.mp3", "a.pdf", "a.zip", "a.docx", "a.xlsx",
                             "a.pptx", "a.epub", "a.rs", "a.txt", "a.ttf", "a.bin"}) {
        entries.push_back(fv_test::file(name));
    }
    return entries;
}

TEST(FileViewContrast, EveryTextReadsAtLeastAtAA) {
    const struct {
        const char* theme;
        bool grid;
    } cases[] = {{"dark", false}, {"dark", true},           {"light", false},
                 {"light", true}, {"high-contrast", false}, {"high-contrast", true}};
    for (const auto& c : cases) {
        // Each item once plain, once selected and once hovered: three views of the same
        // entries, the second selecting all of them, the third hovering each in turn.
        for (const char* state : {"plain", "selected", "hovered"}) {
            const auto entries = one_of_each_kind();
            for (size_t hovered = 0;
                 hovered < (std::string_view(state) == "hovered" ? entries.size() : size_t{1});
                 ++hovered) {
                SCOPED_TRACE(std::string(c.theme) + (c.grid ? " grid " : " list ") + state + " " +
                             std::to_string(hovered));
                CommandQueue q;
                fv_test::Options o;
                o.grid = c.grid;
                if (std::string_view(state) == "selected") {
                    for (size_t i = 0; i < entries.size(); ++i) {
                        o.selection.toggle(i);
                    }
                }
                auto v = fv_test::make_view(entries, Rect{0, 0, 900, 700}, q, o);
                if (std::string_view(state) == "hovered") {
                    const Rect r = v->item_rect(hovered);
                    morv_ui::EventContext ectx;
                    v->handle_event(morv_ui::Event::pointer_move((r.left + r.right) / 2,
                                                                 (r.top + r.bottom) / 2),
                                    ectx);
                }
                fv_test::Frame f;
                f.theme = *morv_ui::Theme::named(c.theme);
                f.draw(*v);
                const auto all = readings(f.scene, f.theme);
                // Names, the size and date columns or the captions: many texts, all readable.
                EXPECT_GE(all.size(), entries.size());
                for (const contrast_test::Reading& r : all) {
                    EXPECT_GE(r.ratio, 4.5) << '"' << r.text << '"';
                }
            }
        }
    }
}

} // namespace
