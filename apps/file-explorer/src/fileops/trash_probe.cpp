// The volume questions run on detached threads: a thread stuck in the kernel can be neither
// joined nor cancelled, so all it touches is shared state it keeps alive itself.
#include "fileops/trash_probe.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace file_explorer::fileops {

namespace detail {

namespace {

struct Answers {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::optional<std::vector<TrashFolder>>> answers;
    size_t pending = 0;
};

// The tops whose question is still unanswered, from this call or an earlier one.
std::mutex g_waiting_mutex;
std::set<Path> g_waiting;

std::mutex g_stat_mutex;
VolumeStat g_stat;

} // namespace

int stat_volume_top(const Path& top, struct stat* st) {
    VolumeStat replaced;
    {
        std::lock_guard lock(g_stat_mutex);
        replaced = g_stat;
    }
    return replaced ? replaced(top, st) : ::stat(top.c_str(), st);
}

std::vector<std::vector<TrashFolder>> ask_volumes(const std::vector<Mount>& volumes,
                                                  const VolumeQuestion& question,
                                                  std::chrono::milliseconds deadline) {
    std::vector<Path> tops;
    for (const auto& volume : volumes) {
        tops.push_back(volume.point);
    }
    // The log names the volume and its type ("fuse.sshfs", "nfs4", ...).
    auto skipped = [&](size_t i, std::string_view why) {
        warn("Files skips the trash of a volume that does not answer", tops[i],
             std::string(why) + " (" + volumes[i].type + ")");
    };
    auto shared = std::make_shared<Answers>();
    shared->answers.resize(tops.size());
    std::vector<bool> asked(tops.size(), false);
    for (size_t i = 0; i < tops.size(); ++i) {
        {
            std::lock_guard lock(g_waiting_mutex);
            // Named in the log when it first failed to answer; not again at every look.
            if (!g_waiting.insert(tops[i]).second) {
                continue;
            }
        }
        {
            std::lock_guard lock(shared->mutex);
            ++shared->pending;
        }
        try {
            std::thread([shared, question, top = tops[i], i] {
                auto answer = question(top);
                {
                    std::lock_guard lock(g_waiting_mutex);
                    g_waiting.erase(top);
                }
                std::lock_guard lock(shared->mutex);
                shared->answers[i] = std::move(answer);
                --shared->pending;
                shared->done.notify_all();
            }).detach();
            asked[i] = true;
        } catch (const std::system_error& failure) {
            // No thread to spare: this volume is left out this time.
            {
                std::lock_guard lock(g_waiting_mutex);
                g_waiting.erase(tops[i]);
            }
            std::lock_guard lock(shared->mutex);
            --shared->pending;
            warn("Files cannot ask a volume about its trash", tops[i], failure.what());
        }
    }
    std::vector<std::vector<TrashFolder>> result(tops.size());
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, deadline, [&] { return shared->pending == 0; });
    // The late answers are dropped with the shared state when their threads end.
    for (size_t i = 0; i < tops.size(); ++i) {
        if (shared->answers[i]) {
            result[i] = std::move(*shared->answers[i]);
            shared->answers[i].reset();
        } else if (asked[i]) {
            skipped(i, "no answer within the deadline");
        }
    }
    return result;
}

} // namespace detail

using namespace detail;

void set_volume_stat(VolumeStat stat) {
    std::lock_guard lock(g_stat_mutex);
    g_stat = std::move(stat);
}

} // namespace file_explorer::fileops
