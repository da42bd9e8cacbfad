#pragma once
// A mounted volume whose server never answers, for the trash: every look at its top blocks
// until the object goes away, as a FUSE or network mount does in the kernel.
#include "fileops/trash_probe.hpp"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace test_support {

// Its state outlives the test for the thread that is still looking.
class UnansweringVolume {
public:
    explicit UnansweringVolume(std::filesystem::path top) : top_(std::move(top)) {
        file_explorer::fileops::set_volume_stat(
            [state = state_, top = top_](const std::filesystem::path& asked, struct stat* st) {
                if (asked == top) {
                    std::unique_lock lock(state->mutex);
                    state->released.wait(lock, [&] { return state->answering; });
                }
                return ::stat(asked.c_str(), st);
            });
    }
    ~UnansweringVolume() {
        file_explorer::fileops::set_volume_stat(nullptr);
        std::lock_guard lock(state_->mutex);
        state_->answering = true;
        state_->released.notify_all();
    }
    UnansweringVolume(const UnansweringVolume&) = delete;
    UnansweringVolume& operator=(const UnansweringVolume&) = delete;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool answering = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::filesystem::path top_;
};

} // namespace test_support
