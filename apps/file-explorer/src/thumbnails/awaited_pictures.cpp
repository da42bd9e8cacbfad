// The awaited thumbnails of the last frame.
#include "thumbnails/awaited_pictures.hpp"

namespace file_explorer::thumbnails {

bool AwaitedPictures::any_ready(const thumbnail::ThumbnailService& service) const {
    for (const auto& key : *keys_) {
        const auto state = service.peek(key);
        if (state && state->kind == thumbnail::SlotKind::Ready) {
            return true;
        }
    }
    return false;
}

} // namespace file_explorer::thumbnails
