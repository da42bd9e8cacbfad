// Frame cost of the version-history panel: the whole window over a workspace folder of 100,000
// entries, drawn at 1200 x 720 (recorded and rendered to pixels with the pango and cairo
// renderers) with the history panel open, its comparison and line diff shown, against the
// same window without it. The two sides are drawn in alternating blocks and compared by their
// medians, so a machine busy with other work slows both alike. The panel must add little.
//   history_panel_bench <folder> [frames]   prints the bench line (frames per side, default 40)
//   history_panel_bench <folder> <frames> panel|plain   draws one side only (for a profiler)
#include "app/files_app.hpp"

#include <morv_ui/renderer.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace file_explorer;

namespace {

constexpr float kWidth = 1200;
constexpr float kHeight = 720;
const char* const kOlder = "11111111-1111-4111-8111-111111111111";
const char* const kNewer = "22222222-2222-4222-8222-222222222222";
const char* const kRecord = "0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";

std::string key(int value) {
    std::string out = "[";
    for (int i = 0; i < 32; ++i) {
        out += (i ? "," : "") + std::to_string(value);
    }
    return out + "]";
}

std::string version(const char* id, const char* parents, const char* provenance, int person) {
    return std::string("{\"id\":\"") + id + "\",\"record_id\":\"" + kRecord +
           "\",\"parents\":" + parents + ",\"actor\":{\"person\":" + key(person) +
           ",\"device\":" + key(2) +
           "},\"timestamp_ms\":1700000000000,\"content_hash\":" + key(person + 2) +
           ",\"metadata_hash\":" + key(4) + ",\"provenance\":\"" + provenance + "\"}";
}

std::string lines(const char* word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += std::string(word) + " line " + std::to_string(i % 7 == 0 ? i * 1000 : i) + "\n";
    }
    return out;
}

bool prepare(const std::string& folder) {
    for (int i = 0; i < 100000; ++i) {
        const std::string path = folder + "/file-" + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
    }
    // Sorts first, so it is the first row of the listing.
    const std::string notes = folder + "/0-notes.txt";
    const std::string current = lines("plan", 60);
    const int fd = ::open(notes.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 ||
        ::write(fd, current.data(), current.size()) != static_cast<ssize_t>(current.size())) {
        return false;
    }
    ::close(fd);
    const std::string history =
        std::string("{\"schema_version\":1,\"record_id\":\"") + kRecord +
        "\",\"total_versions\":2,\"versions_truncated\":false,\"heads\":[\"" + kNewer +
        "\"],\"versions\":[" + version(kOlder, "[]", "Create", 1) + "," +
        version(kNewer, "[\"11111111-1111-4111-8111-111111111111\"]", "Edit", 5) +
        "],\"conflicts_truncated\":false,\"conflicts\":[]}";
    const std::string preview = lines("draft", 60);
    return ::setxattr(notes.c_str(), "user.morv.history", history.data(), history.size(), 0) == 0 &&
           ::setxattr(notes.c_str(), (std::string("user.morv.history-preview.") + kOlder).c_str(),
                      preview.data(), preview.size(), 0) == 0;
}

void layout(FileExplorerWidget& root, const morv_ui::TextRenderer& text,
            const morv_ui::Theme& theme) {
    morv_ui::LayoutTree tree;
    morv_ui::LayoutContext ctx{1.0f, &text, &theme};
    const auto node = root.build_layout(tree, ctx);
    (void)tree.compute_layout(node, {morv_ui::AvailableSpace::definite(kWidth),
                                     morv_ui::AvailableSpace::definite(kHeight)});
    root.apply_layout(tree, node, {0, 0});
    root.take_structure_dirty();
}

struct FrameTimes {
    std::vector<double> frame; // the whole frame
    std::vector<double> draw;  // recording the scene (window and overlay)
};

// Draws `frames` frames of the window (recording the scene, then rendering it to pixels) and
// adds each one's times.
void draw_frames(FileExplorerWidget& root, const morv_ui::TextRenderer& text,
                 const morv_ui::Theme& theme, const morv_ui::OffscreenRenderer& renderer,
                 int frames, FrameTimes& times, size_t& checksum) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        morv_ui::Scene scene;
        morv_ui::DrawContext ctx{scene, text, theme};
        root.draw_with_presence(ctx);
        root.draw_overlay(ctx);
        const auto drawn = Clock::now();
        const auto frame = renderer.render_resilient(scene);
        const auto end = Clock::now();
        checksum += frame.pixels[(checksum * 7919u + i) % frame.pixels.size()] + scene.size();
        times.frame.push_back(std::chrono::duration<double>(end - start).count());
        times.draw.push_back(std::chrono::duration<double>(drawn - start).count());
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_panel_bench <empty folder> [frames [panel|plain]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int frames = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 40;
    if (!prepare(folder)) {
        std::fprintf(stderr, "cannot prepare %s (user attributes needed)\n", folder.c_str());
        return 1;
    }
    ::setenv("MORV_WORKSPACE_ROOTS", folder.c_str(), 1);
    ::setenv("MORV_TRUSTED_IDENTITIES", (folder + "/no-identities.json").c_str(), 1);
    const auto text = morv_ui::TextRenderer::create();
    const auto theme = morv_ui::Theme::dark().with_reduced_motion(true);
    const morv_ui::OffscreenRenderer renderer(static_cast<uint32_t>(kWidth),
                                              static_cast<uint32_t>(kHeight));

    // Two windows on the same folder with the same entry selected; one shows the panel.
    FileExplorerWidget with_panel(std::nullopt, std::nullopt, morv_ui::UserDirs());
    FileExplorerWidget without(std::nullopt, std::nullopt, morv_ui::UserDirs());
    for (FileExplorerWidget* root : {&with_panel, &without}) {
        root->navigate_to(folder);
        const auto& entries = root->entries();
        if (entries.size() != 100001 || entries.front().name != "0-notes.txt") {
            std::fprintf(stderr, "unexpected listing of %zu entries\n", entries.size());
            return 1;
        }
        root->run_command(cmd::Click{0, true, false});
    }
    with_panel.run_command(cmd::ShowHistory{});
    with_panel.run_command(cmd::PreviewVersion{*morv_base::parse_uuid(kOlder)});
    for (int i = 0; i < 5000 && with_panel.modal_panel()->history->preview_loading; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        with_panel.poll_jobs();
    }
    with_panel.run_command(cmd::ToggleCompare{});
    if (!with_panel.modal_panel()->history->preview_text) {
        std::fprintf(stderr, "the preview did not load\n");
        return 1;
    }
    layout(with_panel, *text, theme);
    layout(without, *text, theme);

    if (argc >= 4) { // one side alone, for a profiler
        FrameTimes times;
        size_t checksum = 0;
        draw_frames(std::string(argv[3]) == "panel" ? with_panel : without, *text, theme, renderer,
                    frames, times, checksum);
        std::fprintf(stderr, "median frame %.6f s (scene %.6f s), checksum %zu\n",
                     median(times.frame), median(times.draw), checksum);
        return 0;
    }

    // The two sides take turns in short blocks, in the order AB BA AB ..., so that a change of
    // the machine's load falls on both alike; each side reports its median frame.
    size_t checksum = 0;
    FrameTimes ours, peer, warm;
    draw_frames(with_panel, *text, theme, renderer, 3, warm, checksum); // warm the text caches
    draw_frames(without, *text, theme, renderer, 3, warm, checksum);
    constexpr int kBlock = 4;
    std::vector<double> round_ratios;
    for (int round = 0; round * kBlock < frames; ++round) {
        FrameTimes panel_round, plain_round;
        if (round % 2 == 0) {
            draw_frames(with_panel, *text, theme, renderer, kBlock, panel_round, checksum);
            draw_frames(without, *text, theme, renderer, kBlock, plain_round, checksum);
        } else {
            draw_frames(without, *text, theme, renderer, kBlock, plain_round, checksum);
            draw_frames(with_panel, *text, theme, renderer, kBlock, panel_round, checksum);
        }
        round_ratios.push_back(median(panel_round.frame) / median(plain_round.frame));
        for (auto [from, to] : {std::pair{&panel_round, &ours}, std::pair{&plain_round, &peer}}) {
            to->frame.insert(to->frame.end(), from->frame.begin(), from->frame.end());
            to->draw.insert(to->draw.end(), from->draw.begin(), from->draw.end());
        }
    }
    if (checksum == 42) {
        std::fputs("", stderr); // keeps the frames from being optimised away
    }
    const double ours_s = median(ours.frame), peer_s = median(peer.frame);
    std::fprintf(stderr,
                 "frame with the history panel %.6f s (scene %.6f s), without %.6f s (scene "
                 "%.6f s); median of %zu round ratios %.3f\n",
                 ours_s, median(ours.draw), peer_s, median(peer.draw), round_ratios.size(),
                 median(round_ratios));
    std::printf("bench draw-history-panel ours=%.6f peer=%.6f ratio=%.3f\n", ours_s, peer_s,
                ours_s / peer_s);
    return 0;
}
