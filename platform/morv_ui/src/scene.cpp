// Recording of scene commands (kept out of line: one place builds the command variant).
#include <morv_ui/scene.hpp>

// g++ 12 warns about variant members "maybe uninitialized" when a command is moved into the
// vector; every member has an initializer, so the warning is a false alarm.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace morv_ui {

void Scene::fill_rect(const Rect& r, Color c) {
    commands_.emplace_back(FillRect{r, c});
}
void Scene::fill_rounded_rect(const Rect& r, double radius, Color c) {
    commands_.emplace_back(FillRoundedRect{r, radius, c});
}
void Scene::stroke_rounded_rect(const Rect& r, double radius, Color c, double width) {
    commands_.emplace_back(StrokeRoundedRect{r, radius, c, width});
}
void Scene::fill_circle(Point center, double radius, Color c) {
    commands_.emplace_back(FillCircle{center, radius, c});
}
void Scene::stroke_circle(Point center, double radius, Color c, double width) {
    commands_.emplace_back(StrokeCircle{center, radius, c, width});
}
void Scene::line(Point from, Point to, Color c, double width) {
    commands_.emplace_back(Line{from, to, c, width});
}
void Scene::text(TextRun run) {
    commands_.emplace_back(std::move(run));
}
void Scene::image(DrawImage img) {
    commands_.emplace_back(std::move(img));
}
void Scene::icon(icons::Icon icon, const Rect& box, Color c, double stroke_width) {
    commands_.emplace_back(DrawIcon{icon, box, c, stroke_width});
}
void Scene::push_layer(float opacity, std::optional<Rect> clip, double clip_radius) {
    commands_.emplace_back(PushLayer{opacity, clip, clip_radius, false, std::nullopt});
}
void Scene::push_retained_layer() {
    commands_.emplace_back(PushLayer{1.0f, std::nullopt, 0, true, std::nullopt});
}
void Scene::push_scroll_layer(const Rect& viewport, Point offset) {
    commands_.emplace_back(PushLayer{1.0f, viewport, 0, false, offset});
}
void Scene::pop_layer() {
    commands_.emplace_back(PopLayer{});
}

void Scene::append(const Scene& other) {
    commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
}

std::vector<const TextRun*> Scene::text_runs() const {
    return all<TextRun>();
}

const TextRun* Scene::find_text(std::string_view text) const {
    for (const auto& c : commands_) {
        if (auto* t = std::get_if<TextRun>(&c); t && t->text == text) {
            return t;
        }
    }
    return nullptr;
}

} // namespace morv_ui
