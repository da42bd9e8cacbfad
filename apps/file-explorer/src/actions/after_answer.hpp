#pragma once
// Work that an answer to another program need not wait for. While the bus channel answers a
// call on this thread, such work is held and runs after the answer has been sent, before any
// other call is answered: a caller of "files.refresh" has its answer without waiting for the
// folder to be listed again, and any call it makes next still sees the new listing. Anywhere
// else (a press in the window, a test) the work runs at once.
//
// The work brings the window up to date (it reads again what may have changed), so doing it
// once after several identical calls is the same as doing it after each: the channel keeps it
// while it waits for the next call, and the same call made again takes it over. A caller that
// repeats "files.refresh" in a loop has the folder listed once, after its last call.
#include <functional>
#include <utility>
#include <vector>

namespace file_explorer::actions {

// Runs `work` now, or after the answer being made on this thread has been sent.
void after_answer(std::function<void()> work);

// The work one answer held, to run later or to drop.
class HeldWork {
public:
    bool empty() const { return pieces_.empty(); }
    void add(std::function<void()> piece) { pieces_.push_back(std::move(piece)); }
    // Runs the pieces in the order they were given, once; a failure of one is logged and the
    // rest still runs.
    void run();

private:
    std::vector<std::function<void()>> pieces_;
};

// Held by the channel while it makes one answer: collects what after_answer was given
// meanwhile. A scope made inside another one leaves the work to the outer one.
class AnswerScope {
public:
    AnswerScope();
    ~AnswerScope();
    AnswerScope(const AnswerScope&) = delete;
    AnswerScope& operator=(const AnswerScope&) = delete;

    // Ends the scope (work given to after_answer from now on runs at once) and hands over
    // what it held. Work never taken is dropped with the scope: its answer was never sent.
    HeldWork take_held_work();

private:
    HeldWork held_;
    bool active_ = false;
};

} // namespace file_explorer::actions
