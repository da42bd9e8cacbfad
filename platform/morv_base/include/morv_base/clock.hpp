/*
 * Clock hands out monotonic instants. SystemClock reads std::chrono::steady_clock, while
 * ManualClock returns a stored instant that only advance and set move, so code that holds a Clock
 * can be driven step by step from tests. system_clock returns a Clock through a shared_ptr.
 */
#pragma once
// An injectable monotonic clock: production code asks a Clock, tests move a ManualClock.
#include <chrono>
#include <memory>

namespace morv_base {

using MonoInstant = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual MonoInstant now() const = 0;
};

class SystemClock final : public Clock {
public:
    MonoInstant now() const override { return std::chrono::steady_clock::now(); }
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(MonoInstant start = MonoInstant{} + std::chrono::hours(1)) : now_(start) {}
    MonoInstant now() const override { return now_; }
    void advance(std::chrono::steady_clock::duration by) { now_ += by; }
    void set(MonoInstant at) { now_ = at; }

private:
    MonoInstant now_;
};

std::shared_ptr<Clock> system_clock();

} // namespace morv_base
