#pragma once
// The source side of the X drag-and-drop protocol (XDND), for drags that leave our window.
// SDL can receive XDND drops but cannot start a drag, so the toolkit speaks the protocol itself
// on a connection of its own to the display of SDL's window.
#include <string>
#include <string_view>

namespace morv_ui::dnd::detail {

// How an offered drag ended.
enum class DragEnd {
    Taken,         // a target accepted the drop and finished
    OverOwnWindow, // the pointer is (or came back) over our window: the drag stays ours
    Declined,      // released over nothing, or over a target that did not accept
    Failed,        // no display, no selection, or the target never finished
};

// Offers `uri_list` (text/uri-list, CRLF after each URI) from the window `own` on the display
// named `display_name`, while the primary button stays down. Runs until the button is released
// or the pointer is over `own`; polls the pointer, so it works while another client holds the
// pointer grab.
DragEnd offer_uri_list(const std::string& display_name, unsigned long own,
                       std::string_view uri_list);

// "file://" and the path's bytes, every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(std::string_view absolute_path);

} // namespace morv_ui::dnd::detail
