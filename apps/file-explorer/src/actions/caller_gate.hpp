#pragma once
// Who gets a call to the window, by caller (a connection's unique name), and what waits for
// whom meanwhile. Only callers running as the window's user are answered, and the bus daemon
// says who runs a caller only when asked, a round trip later; meanwhile the caller's calls wait
// here. A caller may be a connection that pipelines hundreds of calls and leaves before that
// answer, and thousands of such connections a second cost their maker little, so:
//  - a few calls of a caller not yet known wait to be served (`per_caller` each, `held` in
//    all, where a caller with fewer takes the place of the newest call of the one with the
//    most: turn_queue.hpp), and at most `asking` callers are asked about at once;
//  - a call refused for being one too many, from any caller, waits for its refusal when it is
//    light (`refusals` in all): a caller not yet known has its refusals sent once it is known
//    to be allowed, and the channel sends refusals only when its connection has nothing else
//    to write (refusals_ready, next_refusal). A caller that left by then is sent none: the
//    daemon would throw them away, after reading each as it read the call;
//  - beyond that, a call is refused at once.
// What waited for a caller that left is dropped unanswered. Callers known are remembered (up to
// `known` of them, then all forgotten and asked about again) until they leave.
//
// `Call` is what waits (a message); `Question` is what the channel keeps while it asks about a
// caller (its pending request). The gate only decides: the channel asks, answers and refuses.
#include "actions/turn_queue.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_explorer::actions {

template <class Call, class Question> class CallerGate {
public:
    struct Limits {
        size_t per_caller = 8;
        size_t held = 256;
        size_t refusals = 4096;
        size_t asking = 1024;
        size_t known = 4096;
    };

    enum class Verdict : uint8_t {
        Pass,    // an allowed caller: the call goes on to the window
        Deny,    // a caller of another user: the call is refused as such
        Wait,    // kept until the daemon answers about the caller (to be served or refused)
        TooMany, // refused at once
    };

    struct Admission {
        Verdict verdict = Verdict::TooMany;
        // The call, given back unless it waits.
        std::optional<Call> call;
        // Another caller's waiting call that gave up its place to this one: to be refused.
        std::optional<Call> displaced;
        // Set for a caller's first call that waits: the channel asks who runs the caller and
        // keeps its request here.
        Question* ask = nullptr;
    };

    // What the daemon said about a caller.
    enum class Word : uint8_t { Allowed, Denied, Gone };

    // What waited for a caller, given back when the question about it is settled or the caller
    // left: the calls to serve (allowed) or refuse (denied), the calls refused either way (none
    // when allowed: their refusals wait among the others), each in the order they came; and the
    // request made about it.
    struct Settled {
        std::vector<Call> calls;
        std::vector<Call> refused;
        std::optional<Question> question;
    };

    explicit CallerGate(Limits limits = {})
        : limits_(limits), held_(limits.held, limits.per_caller), ready_(limits.refusals) {}

    // A call of `caller`; a `light` one may wait for its refusal.
    Admission admit(std::string_view caller, Call call, bool light) {
        Admission out;
        if (auto known = known_.find(caller); known != known_.end()) {
            out.verdict = known->second ? Verdict::Pass : Verdict::Deny;
            out.call = std::move(call);
            return out;
        }
        auto asked = asking_.find(caller);
        const bool fresh = asked == asking_.end();
        if (fresh && asking_.size() >= limits_.asking) {
            out.call = std::move(call);
            return out; // TooMany
        }
        auto pushed = held_.push(caller, std::move(call));
        std::optional<Call> owing;
        if (pushed) {
            out.displaced = std::move(*pushed);
        } else if (light && refusals() < limits_.refusals) {
            owing = std::move(pushed.error());
        } else {
            out.call = std::move(pushed.error());
            return out; // TooMany
        }
        if (fresh) {
            asked = asking_.emplace(std::string(caller), Pending{}).first;
            out.ask = &asked->second.question;
        }
        if (owing) {
            asked->second.owed.push_back(std::move(*owing));
            ++owed_;
        }
        out.verdict = Verdict::Wait;
        return out;
    }

    // A call of `caller` refused for being one too many: kept to be refused later when it is
    // light and there is room, else given back to be refused now.
    std::optional<Call> defer_refusal(std::string_view caller, Call call, bool light) {
        if (!light || refusals() >= limits_.refusals) {
            return call;
        }
        if (auto asked = asking_.find(caller); asked != asking_.end()) {
            asked->second.owed.push_back(std::move(call));
            ++owed_;
            return std::nullopt;
        }
        auto pushed = ready_.push(caller, std::move(call)); // never full: checked above
        if (!pushed) {
            return std::move(pushed.error());
        }
        return std::nullopt;
    }

    // The next refusal to send, callers taking turns.
    std::optional<Call> next_refusal() { return ready_.take(); }
    bool refusals_ready() const { return !ready_.empty(); }

    // The daemon's answer about a caller (or the failure to ask): what waited for it. A caller
    // allowed or denied is remembered; one gone is not.
    Settled settle(std::string_view caller, Word word) {
        Settled out = take(caller);
        if (word == Word::Allowed) {
            for (auto& call : out.refused) {
                (void)ready_.push(caller, std::move(call)); // room: they were counted already
            }
            out.refused.clear();
        }
        if (word != Word::Gone) {
            if (known_.size() >= limits_.known) {
                known_.clear();
            }
            known_.emplace(std::string(caller), word == Word::Allowed);
        }
        return out;
    }

    // A caller left the bus: what waited for it, to be dropped unanswered; it is forgotten.
    Settled leave(std::string_view caller) {
        if (auto known = known_.find(caller); known != known_.end()) {
            known_.erase(known);
        }
        Settled out = take(caller);
        for (auto& call : ready_.drop(caller)) {
            out.refused.push_back(std::move(call));
        }
        return out;
    }

    // What waited for every caller, when the channel closes.
    std::vector<Settled> drop_all() {
        std::vector<Settled> out;
        while (!asking_.empty()) {
            out.push_back(take(asking_.begin()->first));
        }
        Settled ready;
        ready.refused = ready_.drop_all();
        out.push_back(std::move(ready));
        known_.clear();
        return out;
    }

    size_t held() const { return held_.size(); }
    size_t refusals() const { return owed_ + ready_.size(); }
    size_t asking() const { return asking_.size(); }
    size_t known() const { return known_.size(); }

private:
    struct Pending {
        Question question{};
        std::vector<Call> owed;
    };

    Settled take(std::string_view caller) {
        Settled out;
        if (auto asked = asking_.find(caller); asked != asking_.end()) {
            out.calls = held_.drop(caller);
            out.refused = std::move(asked->second.owed);
            owed_ -= out.refused.size();
            out.question = std::move(asked->second.question);
            asking_.erase(asked);
        }
        return out;
    }

    Limits limits_;
    TurnQueue<Call> held_;
    // Refusals of callers known, ready to be sent; and how many wait for an answer about their
    // callers (in `asking_`).
    TurnQueue<Call> ready_;
    size_t owed_ = 0;
    std::map<std::string, Pending, std::less<>> asking_;
    std::map<std::string, bool, std::less<>> known_;
};

} // namespace file_explorer::actions
