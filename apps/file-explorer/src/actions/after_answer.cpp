/*
 * A per-thread pointer names the held work of the outermost live AnswerScope. after_answer appends
 * to that work while the pointer is set and runs work at once otherwise. take_held_work or the
 * scope's destructor clears the pointer.
 */
#include "actions/after_answer.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

namespace file_explorer::actions {

namespace {

thread_local HeldWork* t_held = nullptr;

} // namespace

void after_answer(std::function<void()> work) {
    if (t_held != nullptr) {
        t_held->add(std::move(work));
        return;
    }
    work();
}

void HeldWork::run() {
    // pieces_ is emptied before any piece runs, so work added during the run goes into a fresh
    // list.
    for (auto& piece : std::exchange(pieces_, {})) {
        try {
            piece();
        } catch (const std::exception& error) {
            spdlog::warn("work after an answer failed: {}", error.what());
        }
    }
}

AnswerScope::AnswerScope() {
    if (t_held == nullptr) {
        t_held = &held_;
        active_ = true;
    }
}

AnswerScope::~AnswerScope() {
    if (active_) {
        t_held = nullptr;
    }
}

HeldWork AnswerScope::take_held_work() {
    if (active_) {
        t_held = nullptr;
        active_ = false;
    }
    return std::exchange(held_, {});
}

} // namespace file_explorer::actions
