#include "actions/after_answer.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

namespace file_explorer::actions {

namespace {

thread_local std::vector<std::function<void()>>* t_held = nullptr;

} // namespace

void after_answer(std::function<void()> work) {
    if (t_held != nullptr) {
        t_held->push_back(std::move(work));
        return;
    }
    work();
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
    // Work never run (the answer was never sent) is dropped with the scope.
}

void AnswerScope::run_held_work() {
    if (active_) {
        t_held = nullptr;
        active_ = false;
    }
    for (auto& piece : std::exchange(held_, {})) {
        try {
            piece();
        } catch (const std::exception& error) {
            spdlog::warn("work after an answer failed: {}", error.what());
        }
    }
}

} // namespace file_explorer::actions
