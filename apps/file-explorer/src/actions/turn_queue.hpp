#pragma once
// Calls waiting for the window, kept per caller and handed out in turn: one call of each
// caller, then the next caller's, so a caller with thousands of calls queued does not keep
// another's single call waiting behind them. The queue holds at most `capacity` calls; when it
// is full, a caller with fewer calls waiting takes the place of the newest call of the caller
// with the most, so no caller can fill it and shut the others out. A queue may also cap what
// one caller has waiting (`per_caller`). A caller that left has its calls taken out at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::actions {

template <class Call> class TurnQueue {
public:
    explicit TurnQueue(size_t capacity, size_t per_caller = SIZE_MAX)
        : capacity_(capacity), per_caller_(per_caller) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Queues a call of `caller`. Gives back the call that lost its place to it, if any; when
    // the caller has its share waiting already, or the queue is full and no caller has more
    // calls waiting than this one would, the call is refused and comes back as the error.
    std::expected<std::optional<Call>, Call> push(std::string_view caller, Call call) {
        Line* own = find(caller);
        if (own != nullptr && own->calls.size() >= per_caller_) {
            return std::unexpected(std::move(call));
        }
        std::optional<Call> displaced;
        if (size_ >= capacity_) {
            Line* largest = nullptr;
            for (Line& line : lines_) {
                if (largest == nullptr || line.calls.size() > largest->calls.size()) {
                    largest = &line;
                }
            }
            const size_t mine = own != nullptr ? own->calls.size() : 0;
            if (largest == nullptr || largest->calls.size() <= mine + 1) {
                return std::unexpected(std::move(call));
            }
            displaced = std::move(largest->calls.back());
            largest->calls.pop_back(); // it keeps at least one call: it had more than mine + 1
            --size_;
        }
        if (own == nullptr) {
            own = &lines_.emplace_back(Line{std::string(caller), {}});
        }
        own->calls.push_back(std::move(call));
        ++size_;
        return displaced;
    }

    // The oldest call of the caller whose turn it is; that caller then waits behind the others.
    std::optional<Call> take() {
        if (lines_.empty()) {
            return std::nullopt;
        }
        Line& line = lines_.front();
        Call call = std::move(line.calls.front());
        line.calls.pop_front();
        --size_;
        if (line.calls.empty()) {
            lines_.pop_front();
        } else {
            lines_.splice(lines_.end(), lines_, lines_.begin());
        }
        return call;
    }

    // Takes out every call of a caller (one that left), in the order they came.
    std::vector<Call> drop(std::string_view caller) {
        std::vector<Call> out;
        for (auto it = lines_.begin(); it != lines_.end(); ++it) {
            if (it->caller == caller) {
                out.assign(std::make_move_iterator(it->calls.begin()),
                           std::make_move_iterator(it->calls.end()));
                size_ -= out.size();
                lines_.erase(it);
                break;
            }
        }
        return out;
    }

    // Takes out every call.
    std::vector<Call> drop_all() {
        std::vector<Call> out;
        out.reserve(size_);
        for (Line& line : lines_) {
            for (Call& call : line.calls) {
                out.push_back(std::move(call));
            }
        }
        lines_.clear();
        size_ = 0;
        return out;
    }

private:
    struct Line {
        std::string caller;
        std::deque<Call> calls;
    };

    Line* find(std::string_view caller) {
        for (Line& line : lines_) {
            if (line.caller == caller) {
                return &line;
            }
        }
        return nullptr;
    }

    size_t capacity_;
    size_t per_caller_;
    size_t size_ = 0;
    // Callers with calls waiting, the one whose turn it is first.
    std::list<Line> lines_;
};

} // namespace file_explorer::actions
