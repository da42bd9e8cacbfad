#pragma once
// The thumbnails a frame wanted and did not have yet: the file view notes the key of every
// tile it draws without its picture, and the root, woken by the service when pictures are
// ready, asks for a new frame only when one of these arrived. Copies share one list
// (single-threaded: the UI thread only).
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/key.hpp>

#include <memory>
#include <vector>

namespace file_explorer::thumbnails {

class AwaitedPictures {
public:
    AwaitedPictures() : keys_(std::make_shared<std::vector<thumbnail::ThumbKey>>()) {}

    // A new frame starts: what the last one waited for is forgotten.
    void clear() const { keys_->clear(); }
    // A tile of this frame was drawn without its picture.
    void add(const thumbnail::ThumbKey& key) const { keys_->push_back(key); }
    size_t size() const { return keys_->size(); }
    // Whether the service now has the picture of any tile that waited.
    bool any_ready(const thumbnail::ThumbnailService& service) const;
    bool shares_with(const AwaitedPictures& other) const { return keys_ == other.keys_; }

private:
    std::shared_ptr<std::vector<thumbnail::ThumbKey>> keys_;
};

} // namespace file_explorer::thumbnails
