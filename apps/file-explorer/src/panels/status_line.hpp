#pragma once
// The status line: the window's last status message and the bubble in the bottom-right corner
// that shows it (else the item count, with the selection's). The bubble fades in when its text
// changes or an action reports again (the same refusal twice is news too: a key that seems to do
// nothing is worse than a repeated text), and out after a while unless the pointer, an archive or
// a screenshot holds it; it asks for frames only while its opacity moves or its text is new. A
// failure stays longer than other news: its reason takes a while to read.
#include <morv_base/clock.hpp>
#include <morv_ui/context.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/status_bubble.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace file_explorer::panels {

class StatusLine {
public:
    static constexpr size_t kMessageLimit = 512;
    static constexpr std::chrono::milliseconds kShownFor{1900};
    static constexpr std::chrono::milliseconds kFailureShownFor{6000};

    const std::optional<std::string>& message() const { return message_; }
    // An action's outcome: keeps the first 512 characters of the text, and shows it anew even
    // when it is the text shown already.
    void set(std::string text);
    // The same for a text that says what failed and why: it shows for kFailureShownFor (or
    // until the next message replaces it).
    void set_failure(std::string text);
    // A state the window is in rather than an outcome (one that each sync may report again):
    // shown like set's text, but the text already set is no news.
    void set_standing(std::string text);
    bool shows_failure() const { return failure_; }
    // Counts the message set last as a failure (the text of a refused command).
    void count_as_failure() { failure_ = message_.has_value(); }
    // How many messages were set so far: whether a step set one is told by comparing.
    uint64_t news() const { return news_; }
    void clear() {
        message_.reset();
        failure_ = false;
    }
    // Keeps the bubble showing whatever the pointer does (screenshots, tests).
    void hold() { held_ = true; }
    // Holds the bubble and shows it anew from now.
    void poke(morv_base::MonoInstant now);
    // Whether the next new text shows at full opacity in the frame that draws it, without a
    // fade in.
    void show_next_at_once(bool at_once) { at_once_ = at_once; }

    // The text the bubble shows: the message, else the count of `items`; with the count of
    // `selected` items when there are any.
    std::string text(size_t items, size_t selected) const;

    // Whether the theme of the frame being drawn asks for no fades.
    void set_reduced_motion(bool reduced) { reduced_motion_ = reduced; }
    // The bubble's opacity as a frame drawn now would show it; none when it can't show.
    float target_alpha(bool can_show, morv_base::MonoInstant now) const;
    // Draws `text` in a pill in the bottom-right corner of `bounds`; the pointer near it (or
    // `keep_shown`) keeps it from fading out.
    void draw(morv_ui::DrawContext& ctx, const std::string& text, const morv_ui::Rect& bounds,
              morv_ui::Point pointer, bool keep_shown, morv_base::MonoInstant now);
    // A frame was drawn without the bubble.
    void note_hidden() { drawn_alpha_ = 0; }

    // Whether the bubble's opacity differs from the one last drawn (fading in or out).
    bool alpha_moves(bool can_show, morv_base::MonoInstant now) const {
        return target_alpha(can_show, now) != drawn_alpha_;
    }
    // Whether `text` differs from the text the bubble showed last, or a message was set since.
    bool is_new(const std::string& text) const {
        return text != last_shown_ || news_ != shown_news_;
    }
    std::optional<morv_base::MonoInstant> fade_out_at() const { return bubble_.fade_out_at(); }

private:
    std::optional<std::string> message_;
    std::string last_shown_;
    // Counts the messages set; the bubble shows anew when it differs from the count it showed.
    uint64_t news_ = 0;
    uint64_t shown_news_ = 0;
    bool failure_ = false;
    morv_ui::StatusBubble bubble_{kShownFor};
    bool held_ = false;
    // The bubble's opacity in the last frame, and the theme's reduced-motion flag then.
    float drawn_alpha_ = 0;
    // Set when the worker's listing of a folder was installed: its count shows in the bubble at
    // once, in the frame that shows the listing, with no frames after it only to fade it in.
    bool at_once_ = false;
    bool reduced_motion_ = false;
};

} // namespace file_explorer::panels
