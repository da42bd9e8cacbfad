// The admission of calls by caller on its own, with callers and calls made up by the test: what
// a caller not yet known may keep waiting, what it gives up to a newcomer, what the daemon's
// answer about it releases, which refusals wait, and what a caller that left leaves behind.
#include "actions/caller_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace file_explorer::actions {
namespace {

// The channel's pending request about a caller, as the gate keeps it.
struct Asked {
    int id = 0;
};

using Gate = CallerGate<std::string, Asked>;
using Verdict = Gate::Verdict;
using Strings = std::vector<std::string>;

// Small limits, so each bound is reached with a few calls.
Gate::Limits small_limits() {
    Gate::Limits limits;
    limits.per_caller = 2;
    limits.held = 4;
    limits.refusals = 3;
    limits.asking = 3;
    limits.known = 2;
    return limits;
}

// The verdicts of a run of calls of one caller, each "Wait" marked "Ask" when it came with a
// question to ask.
std::vector<std::string> verdicts(Gate& gate, const std::string& caller, const Strings& calls,
                                  bool light = true) {
    std::vector<std::string> out;
    for (const auto& call : calls) {
        auto admitted = gate.admit(caller, call, light);
        switch (admitted.verdict) {
        case Verdict::Pass:
            out.push_back("Pass");
            break;
        case Verdict::Deny:
            out.push_back("Deny");
            break;
        case Verdict::Wait:
            out.push_back(admitted.ask != nullptr ? "Ask" : "Wait");
            break;
        case Verdict::TooMany:
            out.push_back("TooMany");
            break;
        }
    }
    return out;
}

TEST(CallerGate, ACallerNotYetKnownKeepsAFewCallsAndIsAskedAboutOnce) {
    Gate gate(small_limits());
    // Two wait to be served, three more wait for their refusal (all of the gate's), then no more.
    EXPECT_EQ(verdicts(gate, ":1.1", {"a1", "a2", "a3", "a4", "a5", "a6"}),
              (Strings{"Ask", "Wait", "Wait", "Wait", "Wait", "TooMany"}));
    EXPECT_EQ(gate.held(), 2u);
    EXPECT_EQ(gate.refusals(), 3u);
    EXPECT_EQ(gate.asking(), 1u);
    EXPECT_FALSE(gate.refusals_ready()); // not before the caller is known
    // A call too heavy to keep for its refusal is refused at once.
    Gate other(small_limits());
    EXPECT_EQ(verdicts(other, ":1.2", {"b1", "b2", "b3"}, false),
              (Strings{"Ask", "Wait", "TooMany"}));

    // Allowed: the calls to serve, in the order they came; the refusals are ready to be sent,
    // in that order too; its next calls pass at once.
    auto settled = gate.settle(":1.1", Gate::Word::Allowed);
    EXPECT_EQ(settled.calls, (Strings{"a1", "a2"}));
    EXPECT_TRUE(settled.refused.empty());
    EXPECT_TRUE(settled.question.has_value());
    Strings refusals;
    while (auto next = gate.next_refusal()) {
        refusals.push_back(*next);
    }
    EXPECT_EQ(refusals, (Strings{"a3", "a4", "a5"}));
    EXPECT_EQ(verdicts(gate, ":1.1", {"a7"}), Strings{"Pass"});
    EXPECT_EQ(gate.held() + gate.refusals() + gate.asking(), 0u);
}

// What the daemon says about a caller decides its next calls: another user's are refused, and
// a caller gone is forgotten (a name is never reused, but nothing is kept for it).
TEST(CallerGate, TheDaemonsWordDecidesTheNextCalls) {
    struct Case {
        Gate::Word word;
        Strings refused; // given back with the calls (the rest are ready to be sent)
        std::string next;
        size_t known;
    };
    for (const auto& [word, refused, next, known] :
         {Case{Gate::Word::Allowed, {}, "Pass", 1}, Case{Gate::Word::Denied, {"a3"}, "Deny", 1},
          Case{Gate::Word::Gone, {"a3"}, "Ask", 0}}) {
        Gate gate(small_limits());
        verdicts(gate, ":1.1", {"a1", "a2", "a3"});
        auto settled = gate.settle(":1.1", word);
        EXPECT_EQ(settled.calls, (Strings{"a1", "a2"}));
        EXPECT_EQ(settled.refused, refused);
        EXPECT_EQ(gate.refusals_ready(), refused.empty());
        EXPECT_EQ(gate.known(), known);
        EXPECT_EQ(verdicts(gate, ":1.1", {"a4"}), Strings{next});
    }
}

// Callers not yet known share the places to wait: when all are taken, a newcomer's first call
// takes the place of the newest call of the caller with the most, and the number of callers
// asked about is bounded.
TEST(CallerGate, ANewcomerIsNotShutOutByCallersNotYetKnown) {
    Gate gate(small_limits());
    verdicts(gate, ":1.1", {"a1", "a2"});
    verdicts(gate, ":1.2", {"b1", "b2"});
    auto newcomer = gate.admit(":1.3", "c1", true);
    EXPECT_EQ(newcomer.verdict, Verdict::Wait);
    EXPECT_NE(newcomer.ask, nullptr);
    ASSERT_TRUE(newcomer.displaced.has_value());
    EXPECT_EQ(*newcomer.displaced, "a2");
    EXPECT_EQ(gate.held(), 4u);
    // Three callers are asked about: a fourth is refused without a question.
    auto fourth = gate.admit(":1.4", "d1", true);
    EXPECT_EQ(fourth.verdict, Verdict::TooMany);
    EXPECT_EQ(fourth.ask, nullptr);
    EXPECT_EQ(fourth.call.value_or(""), "d1");
    EXPECT_EQ(gate.asking(), 3u);

    auto settled = gate.settle(":1.3", Gate::Word::Allowed);
    EXPECT_EQ(settled.calls, Strings{"c1"});
    EXPECT_EQ(verdicts(gate, ":1.4", {"d2"}), Strings{"Ask"});
}

// A known caller's call refused for being one too many waits for its refusal when it is light
// and there is room; refusals are handed out callers in turn, and a caller that left takes its
// own with it.
TEST(CallerGate, RefusalsWaitWithinTheirBound) {
    Gate gate(small_limits());
    for (const char* caller : {":1.1", ":1.2"}) {
        verdicts(gate, caller, {"first"});
        gate.settle(caller, Gate::Word::Allowed);
    }
    EXPECT_FALSE(gate.defer_refusal(":1.1", "a1", true).has_value());
    EXPECT_FALSE(gate.defer_refusal(":1.1", "a2", true).has_value());
    EXPECT_EQ(gate.defer_refusal(":1.2", "heavy", false).value_or(""), "heavy");
    EXPECT_FALSE(gate.defer_refusal(":1.2", "b1", true).has_value());
    EXPECT_EQ(gate.defer_refusal(":1.2", "b2", true).value_or(""), "b2"); // three kept at most
    EXPECT_EQ(gate.refusals(), 3u);
    EXPECT_EQ(gate.next_refusal().value_or(""), "a1");
    EXPECT_EQ(gate.next_refusal().value_or(""), "b1");
    auto left = gate.leave(":1.1");
    EXPECT_EQ(left.refused, Strings{"a2"});
    EXPECT_FALSE(gate.next_refusal().has_value());
    EXPECT_EQ(gate.refusals(), 0u);
}

// A caller that left leaves nothing behind: what waited for it comes back to be dropped, with
// the request about it, and a known caller is forgotten.
TEST(CallerGate, ACallerThatLeftLeavesNothingBehind) {
    Gate gate(small_limits());
    auto first = gate.admit(":1.1", "a1", true);
    ASSERT_NE(first.ask, nullptr);
    first.ask->id = 7;
    verdicts(gate, ":1.1", {"a2", "a3"});
    verdicts(gate, ":1.2", {"b1"});
    gate.settle(":1.2", Gate::Word::Allowed);

    auto left = gate.leave(":1.1");
    EXPECT_EQ(left.calls, (Strings{"a1", "a2"}));
    EXPECT_EQ(left.refused, Strings{"a3"});
    ASSERT_TRUE(left.question.has_value());
    EXPECT_EQ(left.question->id, 7);
    EXPECT_TRUE(gate.leave(":1.2").calls.empty());
    EXPECT_EQ(gate.held() + gate.refusals() + gate.asking() + gate.known(), 0u);
}

// The callers remembered are bounded: beyond the bound they are forgotten and asked about again.
TEST(CallerGate, CallersKnownAreBounded) {
    Gate gate(small_limits());
    for (const char* caller : {":1.1", ":1.2", ":1.3"}) {
        verdicts(gate, caller, {"x"});
        gate.settle(caller, Gate::Word::Allowed);
    }
    EXPECT_LE(gate.known(), 2u);
    EXPECT_EQ(verdicts(gate, ":1.3", {"y"}), Strings{"Pass"});
    EXPECT_EQ(verdicts(gate, ":1.1", {"y"}), Strings{"Ask"});

    EXPECT_FALSE(gate.defer_refusal(":1.3", "z", true).has_value());
    auto dropped = gate.drop_all();
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].calls, Strings{"y"});
    EXPECT_EQ(dropped[1].refused, Strings{"z"});
    EXPECT_EQ(gate.held() + gate.refusals() + gate.asking() + gate.known(), 0u);
}

} // namespace
} // namespace file_explorer::actions
