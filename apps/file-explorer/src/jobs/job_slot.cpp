#include "jobs/job_slot.hpp"

#include <system_error>
#include <thread>

namespace file_explorer::jobs {

bool start_detached_thread(std::function<void()> task) {
    try {
        std::thread worker([task = std::move(task)]() mutable {
            // The last line of defence: a thread that lets an exception escape ends the
            // process. run_job already catches everything; this catches a task that does not.
            try {
                task();
            } catch (...) {
            }
        });
        worker.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace file_explorer::jobs
