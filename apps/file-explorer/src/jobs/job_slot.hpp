#pragma once
// Background work that must not block the UI thread hands its single outcome to the UI
// through a JobSlot: a shared, mutex-guarded optional value. The UI keeps one handle per slot
// for its whole life and gives each worker a copy; a worker that ends after the window has
// closed stores into a slot nobody reads, and the outcome goes away with the last handle.
// The mutex is held only to move an outcome in or out, never while computing or applying
// one, and a std::mutex is not left "poisoned" by a thread that failed: a slot stays usable
// whatever happened to a worker.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace file_explorer::jobs {

// Wakes the window loop so that a stored outcome is shown at once. Called on the worker
// thread; it must be safe to call from any thread.
using WakeCallback = std::function<void()>;

template <class T> class JobSlot {
public:
    JobSlot() : state_(std::make_shared<State>()) {}

    // Replaces whatever the slot holds; an outcome the UI has not taken yet is dropped.
    void store(T value) const {
        std::lock_guard lock(state_->mutex);
        state_->value = std::move(value);
    }

    // Moves the outcome out, leaving the slot empty.
    std::optional<T> take() const {
        std::lock_guard lock(state_->mutex);
        std::optional<T> out = std::move(state_->value);
        state_->value.reset();
        return out;
    }

    bool holds_value() const {
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }

    // Two handles are the same slot.
    bool same_slot(const JobSlot& other) const { return state_ == other.state_; }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> value;
    };
    std::shared_ptr<State> state_;
};

// Runs a task on a new detached thread with the platform's default settings. Answers false,
// without running the task, when the thread cannot be started.
using ThreadStarter = std::function<bool(std::function<void()> task)>;
bool start_detached_thread(std::function<void()> task);

// The body of every worker: computes the outcome, turns any exception into the failure
// outcome (so that the UI's pending mark always clears), stores it and wakes the loop.
// Nothing escapes: an exception from the failure builder or the wake callback is swallowed.
template <class T, class Body, class Failure>
void run_job(const JobSlot<T>& slot, Body& body, Failure& failure, const WakeCallback& wake) {
    std::optional<T> outcome;
    try {
        outcome.emplace(body());
    } catch (const std::exception& error) {
        try {
            outcome.emplace(failure(std::string_view(error.what())));
        } catch (...) {
        }
    } catch (...) {
        try {
            outcome.emplace(failure(std::string_view("unknown error")));
        } catch (...) {
        }
    }
    if (outcome) {
        try {
            slot.store(std::move(*outcome));
        } catch (...) {
        }
    }
    if (wake) {
        try {
            wake();
        } catch (...) {
        }
    }
}

// Starts a worker: `body` computes a T on a new detached thread, `failure` builds a T from an
// error text. When no thread can be started, the failure outcome for that is stored in the
// slot right away (and the loop woken), so the poller clears the pending mark exactly as it
// would after a failed job. Answers whether a thread was started.
template <class T>
bool launch_job(const JobSlot<T>& slot, std::function<T()> body,
                std::function<T(std::string_view)> failure, WakeCallback wake,
                const ThreadStarter& starter = start_detached_thread) {
    auto task = [slot, body = std::move(body), failure, wake]() mutable {
        run_job(slot, body, failure, wake);
    };
    bool started = false;
    try {
        started = starter ? starter(std::move(task)) : start_detached_thread(std::move(task));
    } catch (...) {
        started = false;
    }
    if (!started) {
        std::function<T()> refuse = [&failure]() -> T {
            return failure("cannot start a background thread");
        };
        run_job(slot, refuse, failure, wake);
    }
    return started;
}

} // namespace file_explorer::jobs
