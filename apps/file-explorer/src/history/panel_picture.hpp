#pragma once
// The modal panel's drawing as last recorded, with everything it was drawn from: the panel,
// the history panel's texts, the window's bounds, the theme and the text renderer. A frame
// that finds them as they were copies the commands recorded then instead of building labels
// and measuring texts again. The scrim around the panel is not part of it.
#include "history/history_view.hpp"
#include "identities/identities.hpp"
#include "panels/modal_panel.hpp"

#include <morv_ui/geometry.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <optional>

namespace file_explorer::history {

class PanelPictureCache {
public:
    // The drawing of `panel` in a window of `window` (names of versions from `people`),
    // recorded again only when one of these or the renderer changed.
    const morv_ui::Scene& picture(const panels::ModalPanel& panel,
                                  const identities::IdentityDirectory& people,
                                  const morv_ui::Rect& window, const morv_ui::Theme& theme,
                                  const morv_ui::TextRenderer& text);
    // The panel went away: the next one is recorded afresh.
    void forget() { picture_.reset(); }

private:
    // The history panel's texts, built again only when the panel or the people changed.
    const HistoryViewTexts& history_texts(const panels::ModalPanel& panel,
                                          const identities::IdentityDirectory& people);

    struct Picture {
        panels::ModalPanel panel;
        std::optional<HistoryViewTexts> texts;
        morv_ui::Rect bounds;
        morv_ui::Theme theme;
        const morv_ui::TextRenderer* text = nullptr;
        double text_probe = 0;
        morv_ui::Scene scene;
    };
    std::optional<Picture> picture_;
    std::optional<HistoryViewTexts> history_texts_;
    std::optional<panels::HistoryPanelState> history_texts_for_;
    identities::IdentityDirectory history_texts_people_;
};

} // namespace file_explorer::history
