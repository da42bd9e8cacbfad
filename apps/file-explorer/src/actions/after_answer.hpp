#pragma once
// Work that an answer to another program need not wait for. While the bus channel answers a
// call on this thread, such work is held and runs right after the answer has been sent, before
// the next call is answered: a caller of "files.refresh" has its answer without waiting for the
// folder to be listed again, and any call it makes next still sees the new listing. Anywhere
// else (a press in the window, a test) the work runs at once.
#include <functional>
#include <vector>

namespace file_explorer::actions {

// Runs `work` now, or after the answer being made on this thread has been sent.
void after_answer(std::function<void()> work);

// Held by the channel while it makes one answer: collects what after_answer was given
// meanwhile. A scope made inside another one leaves the work to the outer one.
class AnswerScope {
public:
    AnswerScope();
    ~AnswerScope();
    AnswerScope(const AnswerScope&) = delete;
    AnswerScope& operator=(const AnswerScope&) = delete;

    bool holds_work() const { return !held_.empty(); }
    // Runs the held work in the order it was given (outside the scope: work given to
    // after_answer now runs at once). A failure of one piece is logged; the rest still runs.
    void run_held_work();

private:
    std::vector<std::function<void()>> held_;
    bool active_ = false;
};

} // namespace file_explorer::actions
