#pragma once
// The contrast of every text of a recorded scene against what lies under it: the fills that
// cover the middle of the text, composited in drawing order over a base colour. Shared by the
// contrast tests of the file view, the panels and the history panel.
#include <morv_ui/contrast.hpp>
#include <morv_ui/scene.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace contrast_test {

// The colour under point p once every fill drawn before command `before` is composited.
inline morv_ui::Color backdrop(const morv_ui::Scene& scene, size_t before, morv_ui::Point p,
                               morv_ui::Color base) {
    morv_ui::Color under = base;
    const auto& commands = scene.commands();
    for (size_t i = 0; i < before; ++i) {
        std::optional<std::pair<morv_ui::Rect, morv_ui::Color>> fill;
        if (const auto* f = std::get_if<morv_ui::FillRect>(&commands[i])) {
            fill = {f->rect, f->color};
        } else if (const auto* f = std::get_if<morv_ui::FillRoundedRect>(&commands[i])) {
            fill = {f->rect, f->color};
        }
        if (fill && fill->first.contains(p)) {
            under = morv_ui::composite(fill->second, under);
        }
    }
    return under;
}

struct Reading {
    std::string text;
    double ratio;
};

// The contrast of each non-empty text run of the scene for which `counts` answers true,
// against its backdrop over `base`.
template <typename Counts>
std::vector<Reading> readings(const morv_ui::Scene& scene, morv_ui::Color base, Counts counts) {
    std::vector<Reading> out;
    const auto& commands = scene.commands();
    for (size_t i = 0; i < commands.size(); ++i) {
        const auto* run = std::get_if<morv_ui::TextRun>(&commands[i]);
        if (run == nullptr || run->text.empty() || !counts(*run)) {
            continue;
        }
        const morv_ui::Point middle{run->origin.x + run->measured_width / 2,
                                    run->origin.y + 0.6 * run->size};
        const morv_ui::Color under = backdrop(scene, i, middle, base);
        out.push_back(
            {run->text, morv_ui::contrast_ratio(morv_ui::composite(run->color, under), under)});
    }
    return out;
}

} // namespace contrast_test
