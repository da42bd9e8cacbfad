// The window's thumbnails and the frame their arrival makes due.
#include "thumbnails/window_thumbnails.hpp"

namespace file_explorer::thumbnails {

void WindowThumbnails::take_arrivals() {
    // The service wakes the loop once for a burst of finished pictures; a frame is worth
    // drawing only when one of them is on a tile that the last frame showed without it.
    if (service_ && (*service_)->take_arrivals() && awaited_.any_ready(**service_)) {
        frame_due_ = true;
    }
}

} // namespace file_explorer::thumbnails
