// The nearby client on a manual clock, answered as the suite's host would answer: polling
// pace, replies that never come, state texts only on changes, offers one at a time, request
// numbering, and every reply kind for every request kind.
#include "german_process.hpp"
#include "i18n/i18n.hpp"
#include "nearby_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace file_explorer::nearby;
using namespace nearby_test;
using std::chrono::seconds;

namespace {

// Expected texts go through the same i18n message lookup, so they follow whatever language the
// test process runs in; only the German test below spells its texts out.
std::string msg(std::string_view id, const file_explorer::i18n::MessageArgs& args = {}) {
    return file_explorer::i18n::message_with_args(id, args);
}
std::string named(std::string_view id, std::string_view name) {
    return msg(id, {{"name", name}});
}
// The percent is passed as a number argument, so the message formats it; the cases below compare
// against the exact figure the client should compute.
std::string sending(std::string_view name, uint64_t percent) {
    return msg("files-nearby-status-sending", {{"name", name}, {"percent", percent}});
}
std::string unavailable(std::string_view error) {
    return msg("files-nearby-status-unavailable", {{"error", error}});
}
std::string refused(std::string_view reason) {
    return msg("files-nearby-status-refused", {{"reason", reason}});
}

// The client stamps this id on every request it queues; the first test checks it on a status poll.
constexpr const char* kApp = "io.morv.file-explorer";

// Member order matters: `clock` is declared first because members are initialised in declaration
// order, and `start` and `client` both read it.
struct Client {
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    morv_base::MonoInstant start = clock->now();
    NearbyClient client{kApp, clock};

    // A tick at the clock's time: the requests it queued.
    std::vector<NearbyRequestMessage> tick() {
        // `take_outbox` drains the queue; a second call returns nothing, as the counter test
        // checks. So each tick sees only what was queued since the last drain.
        client.poll_status(clock->now());
        return requests_in(client.take_outbox());
    }
    // The only request queued by `queue`.
    template <class F> uint64_t only_request(F&& queue) {
        // `queue` must queue exactly one request. If it queues none, the check fails and 0 is
        // returned instead of reading past an empty vector.
        queue();
        const auto sent = requests_in(client.take_outbox());
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? 0 : sent.front().request_id;
    }
    // A background status request, whatever the time.
    uint64_t background_poll() {
        // The request is queued straight through `enqueue`, bypassing the two-second pace, so
        // tests can answer one poll after another without moving the clock.
        return client.enqueue(PendingKind::BackgroundStatus, {NearbyRequest::Status{}});
    }
    // Answers a fresh background poll with this snapshot.
    std::vector<NearbyEvent> poll_answered(NearbyTransferStatus snapshot) {
        const uint64_t id = background_poll();
        (void)client.take_outbox();
        // The reply is answered by the id just queued, so the client treats it as the reply to a
        // pending background poll.
        return client.handle_reply(status_reply(id, std::move(snapshot)));
    }
};

// Keeps only status-line texts; send results, offers, device lists and failure markers are
// dropped.
std::vector<std::string> texts(const std::vector<NearbyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (const auto* s = std::get_if<NearbyEvent::Status>(&e.value)) {
            out.push_back(s->text);
        }
    }
    return out;
}

std::vector<NearbyId> offers(const std::vector<NearbyEvent>& events) {
    std::vector<NearbyId> out;
    for (const auto& e : events) {
        if (const auto* o = std::get_if<NearbyEvent::Offer>(&e.value)) {
            out.push_back(o->transfer.id);
        }
    }
    return out;
}

// Every snapshot lists one destination, nid(200) "Downloads". Offer events carry it, and the
// decide calls below use it.
NearbyTransferStatus with(std::vector<NearbyTransfer> transfers) {
    NearbyTransferStatus s;
    s.destinations = {{nid(200), "Downloads"}};
    s.transfers = std::move(transfers);
    return s;
}

} // namespace

// Trace: a poll goes out at 0 s. At 1 s it is not due. At 2 s it is due, but nothing is sent while
// the first poll is unanswered.
TEST(NearbyClient, PollsEveryTwoSecondsAndOnlyOnceAnswered) {
    Client c;
    auto first = c.tick(); // at 0 s: due at once
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].app_id, kApp);
    EXPECT_EQ(first[0].request, NearbyRequest{NearbyRequest::Status{}});
    // While it is unanswered the window wakes only to give it up, not at the passed poll time.
    EXPECT_EQ(c.client.next_wake(), c.start + NearbyClient::kReplyLifetime);

    c.clock->advance(seconds(1));
    EXPECT_TRUE(c.tick().empty()); // at 1 s: not due
    c.clock->advance(seconds(1));
    EXPECT_TRUE(c.tick().empty()); // at 2 s: due, but the first is unanswered

    EXPECT_TRUE(c.client.handle_reply(status_reply(first[0].request_id, {})).empty());
    // Once answered, the next wake falls back to the poll time that passed while waiting (2 s), so
    // the second poll goes out at once.
    EXPECT_EQ(c.client.next_wake(), c.start + seconds(2));
    const auto second = c.tick(); // at 2 s, answered
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].request_id, first[0].request_id);
    // The pace restarts from the second poll: sent at 2 s, the next is due at 4 s.
    EXPECT_EQ(c.client.next_status_poll(), c.start + seconds(4));
}

TEST(NearbyClient, NothingIsPolledWhileTheHostIsAway) {
    Client c;
    // With the host away, `next_wake` is empty, so the window has no reason to wake at all.
    c.client.set_host_present(false, c.clock->now());
    EXPECT_TRUE(c.tick().empty());
    EXPECT_FALSE(c.client.next_wake()); // nothing to wake for
    c.clock->advance(seconds(60));
    EXPECT_TRUE(c.tick().empty());

    // It comes: asked at once, then on the usual pace.
    c.client.set_host_present(true, c.clock->now());
    // When the host comes back, a poll is due at the current time rather than on the old pace.
    EXPECT_EQ(c.client.next_wake(), c.clock->now());
    auto polls = c.tick();
    ASSERT_EQ(polls.size(), 1u);
    c.client.handle_reply(status_reply(polls[0].request_id, with({transfer(4, 2)})));
    c.clock->advance(seconds(2));
    polls = c.tick();
    ASSERT_EQ(polls.size(), 1u);
    c.client.handle_reply(status_reply(polls[0].request_id, with({transfer(4, 2)})));

    // It goes: one more poll (whose empty answer clears what it listed), then none.
    c.client.set_host_present(false, c.clock->now());
    // Going away still allows one last poll. Its empty snapshot clears the transfer listed
    // earlier, and after that nothing is due.
    polls = c.tick();
    ASSERT_EQ(polls.size(), 1u);
    c.client.handle_reply(status_reply(polls[0].request_id, {}));
    EXPECT_TRUE(c.client.snapshot().transfers.empty());
    EXPECT_FALSE(c.client.next_wake());
    c.clock->advance(seconds(60));
    EXPECT_TRUE(c.tick().empty());
}

TEST(NearbyClient, ALostReplyIsGivenUpAndPollingGoesOn) {
    Client c;
    const auto first = c.tick();
    ASSERT_EQ(first.size(), 1u);
    const uint64_t send = c.only_request([&] { (void)c.client.send_to_device("/a", nid(1)); });

    // At one second short of the lifetime nothing expires. The tick stays empty because the first
    // poll is still pending.
    c.clock->advance(NearbyClient::kReplyLifetime - seconds(1));
    EXPECT_TRUE(c.client.expire_pending(c.clock->now()).empty());
    EXPECT_TRUE(c.tick().empty());

    c.clock->advance(seconds(1));
    // The background poll goes quietly; the send says the host did not answer.
    const auto events = c.client.expire_pending(c.clock->now());
    EXPECT_EQ(events,
              (std::vector<NearbyEvent>{
                  {NearbyEvent::SendResult{"the nearby host did not answer"}},
                  {NearbyEvent::Status{unavailable(msg("files-nearby-status-no-answer")), true}}}));
    EXPECT_EQ(c.client.pending_count(), 0u);
    // With nothing pending and the poll overdue, the next tick polls at once.
    EXPECT_EQ(c.tick().size(), 1u);
    // Late replies belong to nothing any more.
    EXPECT_TRUE(c.client.handle_reply(status_reply(first[0].request_id, {})).empty());
    // Both ids were dropped on expiry, so their late replies produce no events.
    EXPECT_TRUE(c.client.handle_reply(reply(send, {NearbyResponse::Queued{}})).empty());
}

TEST(NearbyClient, AStateIsAnnouncedOnceWhateverItsProgress) {
    Client c;
    // Trace: 100 of 1,000 bytes gives 10 %. At 500 bytes the state is still 3, so no text follows;
    // only a change of state is announced.
    EXPECT_EQ(texts(c.poll_answered(with({transfer(1, 3, 1'000, 100)}))),
              (std::vector<std::string>{sending("file1.txt", 10)}));
    EXPECT_TRUE(texts(c.poll_answered(with({transfer(1, 3, 1'000, 500)}))).empty());
    // State 4 is announced once, and a second identical snapshot adds nothing to the finished
    // list.
    EXPECT_EQ(texts(c.poll_answered(with({transfer(1, 4, 1'000, 1'000)}))),
              (std::vector<std::string>{named("files-nearby-status-completed", "file1.txt")}));
    EXPECT_TRUE(texts(c.poll_answered(with({transfer(1, 4, 1'000, 1'000)}))).empty());
    ASSERT_EQ(c.client.finished().size(), 1u);
    EXPECT_EQ(c.client.finished().front().id, nid(1));
}

TEST(NearbyClient, EachStateHasItsText) {
    // Percent cases: a total of 0 gives 0 % rather than dividing by zero. With a total of 2^61 and
    // 2^60 done, the product 2^60 × 100 exceeds 64 bits and saturates, so the result is
    // floor((2^64 − 1) / 2^61) = 7, not 50.
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const struct {
        NearbyTransfer transfer;
        std::vector<std::string> texts;
        bool failed;
    } cases[] = {
        {transfer(1, 2),
         {msg("files-nearby-status-queued", {{"name", "file1.txt"}, {"device", "Phone"}})},
         false},
        {transfer(1, 3, 0, 0), {sending("file1.txt", 0)}, false},
        {transfer(1, 3, 0, 50), {sending("file1.txt", 0)}, false},
        {transfer(1, 3, 1'000, 250), {sending("file1.txt", 25)}, false},
        {transfer(1, 3, kMax, kMax), {sending("file1.txt", 1)}, false}, // the product saturates
        {transfer(1, 3, uint64_t(1) << 61, uint64_t(1) << 60), {sending("file1.txt", 7)}, false},
        {transfer(1, 4), {named("files-nearby-status-completed", "file1.txt")}, false},
        {transfer(1, 5), {named("files-nearby-status-failed", "file1.txt")}, true},
        {transfer(1, 6), {named("files-nearby-status-cancelled", "file1.txt")}, false},
        {transfer(1, 0), {}, false},
        {transfer(1, 1), {}, false},
    };
    for (const auto& t : cases) {
        Client c;
        const auto events = c.poll_answered(with({t.transfer}));
        // `done_bytes` is printed on failure to tell the sending cases apart.
        EXPECT_EQ(texts(events), t.texts) << t.transfer.done_bytes;
        // A failed transfer puts a TransferFailed event first, ahead of its status text.
        const bool failed = !events.empty() && std::holds_alternative<NearbyEvent::TransferFailed>(
                                                   events.front().value);
        EXPECT_EQ(failed, t.failed);
        // Only a failed transfer's text is said as a failure (it stays longer).
        for (const auto& event : events) {
            if (const auto* status = std::get_if<NearbyEvent::Status>(&event.value)) {
                EXPECT_EQ(status->failed, t.failed) << status->text;
            }
        }
    }
}

TEST(NearbyClient, RepliesToNothingPendingAreIgnored) {
    Client c;
    const uint64_t id = c.only_request([&] { c.client.request_devices(); });
    // Each reply here is ignored: an id the client never issued, a message of another kind, and a
    // request message in place of a reply.
    EXPECT_TRUE(c.client.handle_reply(status_reply(id + 100, with({transfer(1, 2)}))).empty());
    EXPECT_TRUE(c.client.handle_reply({runtime_collab::OtherHostMessage{17}}).empty());
    EXPECT_TRUE(c.client.handle_reply({NearbyRequestMessage{kApp, {}, id}}).empty());
    // The real request is still pending after those three, so they did not consume it.
    EXPECT_EQ(c.client.pending_count(), 1u);
    // A status answer to a device request is not empty: it carries at least the device list.
    EXPECT_FALSE(c.client.handle_reply(status_reply(id, {})).empty());
    // The same reply again.
    EXPECT_TRUE(c.client.handle_reply(status_reply(id, {})).empty());
}

TEST(NearbyClient, TheCounterSkipsZero) {
    auto clock = std::make_shared<morv_base::ManualClock>();
    // The third constructor argument sets the first request id. Starting at the maximum shows the
    // wrap: max, then 1, then 2, so 0 is never issued.
    NearbyClient client(kApp, clock, std::numeric_limits<uint64_t>::max());
    client.request_devices();
    client.cancel(nid(1));
    client.retry(nid(1));
    const auto sent = requests_in(client.take_outbox());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].request_id, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(sent[1].request_id, 1u);
    EXPECT_EQ(sent[2].request_id, 2u);
    // All three were drained by the call above.
    EXPECT_TRUE(client.take_outbox().empty());
}

TEST(NearbyClient, TwoWaitingOffersDoNotTakeTurns) {
    Client c;
    // Transfers in states 0 and 1 are both offers. Only the first listed is shown, since one
    // dialog is open at a time.
    const auto both = with({transfer(1, 0), transfer(2, 1)});
    EXPECT_EQ(offers(c.poll_answered(both)), std::vector<NearbyId>{nid(1)});
    // Repeated polls listing both emit no offer while nid(1) is still on screen.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(offers(c.poll_answered(both)).empty());
    }
    EXPECT_EQ(c.client.offer_on_screen(), nid(1));

    // Deciding the first lets the second through; the host listing the first as waiting a
    // little longer does not bring it back.
    const uint64_t decided = c.only_request([&] { c.client.decide(nid(1), nid(200), false); });
    EXPECT_EQ(offers(c.poll_answered(both)), std::vector<NearbyId>{nid(2)});
    EXPECT_TRUE(offers(c.poll_answered(both)).empty());

    // The host refuses the first decision: that offer may be shown again once the dialog is
    // free.
    EXPECT_EQ(texts(c.client.handle_reply(reply(decided, {NearbyResponse::Rejected{"expired"}}))),
              (std::vector<std::string>{refused("expired")}));
    c.client.decline(nid(2));
    EXPECT_EQ(offers(c.poll_answered(both)), std::vector<NearbyId>{nid(1)});
}

TEST(NearbyClient, DecidingAnotherOfferLeavesTheOneOnScreen) {
    Client c;
    const auto both = with({transfer(1, 0), transfer(2, 1)});
    EXPECT_EQ(offers(c.poll_answered(both)), std::vector<NearbyId>{nid(1)});
    // Another program decides the second: the first's dialog stays and is not offered again.
    c.client.decide(nid(2), nid(200), false);
    EXPECT_EQ(c.client.offer_on_screen(), nid(1));
    EXPECT_TRUE(offers(c.poll_answered(both)).empty());
}

TEST(NearbyClient, ADismissedOfferRestsAndComesBack) {
    Client c;
    const auto one = with({transfer(1, 0)});
    EXPECT_EQ(offers(c.poll_answered(one)), std::vector<NearbyId>{nid(1)});
    c.client.offer_dismissed(nid(2)); // not the one on screen: nothing changes
    EXPECT_EQ(c.client.offer_on_screen(), nid(1));

    // Dismissing the offer on screen clears it and starts a rest period for nid(1). Other offers
    // can still be shown during that rest.
    c.client.offer_dismissed(nid(1));
    EXPECT_FALSE(c.client.offer_on_screen().has_value());
    EXPECT_TRUE(offers(c.poll_answered(one)).empty());
    // Meanwhile another offer may be shown.
    EXPECT_EQ(offers(c.poll_answered(with({transfer(1, 0), transfer(2, 0)}))),
              std::vector<NearbyId>{nid(2)});
    c.client.decline(nid(2));

    // One second before the pause ends, nid(1) is still held back; at the pause it is offered
    // again.
    c.clock->advance(NearbyClient::kDismissedOfferPause - seconds(1));
    EXPECT_TRUE(offers(c.poll_answered(one)).empty());
    c.clock->advance(seconds(1));
    EXPECT_EQ(offers(c.poll_answered(one)), std::vector<NearbyId>{nid(1)});
}

TEST(NearbyClient, AWithdrawnOfferIsOfferedAgainWhenItReturns) {
    Client c;
    EXPECT_EQ(offers(c.poll_answered(with({transfer(1, 0)}))), std::vector<NearbyId>{nid(1)});
    // An empty snapshot withdraws the offer without producing any event. It also clears the offer
    // on screen, so a return counts as new.
    EXPECT_TRUE(c.poll_answered(with({})).empty());
    EXPECT_FALSE(c.client.offer_on_screen().has_value());
    const auto back = c.poll_answered(with({transfer(1, 0)}));
    ASSERT_EQ(back.size(), 1u);
    // The repeated offer carries the snapshot's destinations as well as the transfer.
    EXPECT_EQ(back[0],
              (NearbyEvent{NearbyEvent::Offer{transfer(1, 0), {{nid(200), "Downloads"}}}}));
}

TEST(NearbyClient, TheChooserGetsTheDevicesBeforeTheTransferTexts) {
    Client c;
    const uint64_t id = c.only_request([&] { c.client.request_devices(); });
    NearbyTransferStatus s = with({transfer(1, 2)});
    s.devices = {{nid(7), "Laptop", true}, {nid(8), "Watch", false}};
    const auto events = c.client.handle_reply(status_reply(id, s));
    // Two events arrive: the device list first, then the queued transfer's status text.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (NearbyEvent{NearbyEvent::ShowDevices{s.devices}}));
    // Only devices whose third field is true are kept as available, so the Watch drops out.
    EXPECT_EQ(c.client.available_devices(), (std::vector<NearbyDevice>{s.devices[0]}));
    c.client.clear_devices();
    EXPECT_TRUE(c.client.available_devices().empty());
}

TEST(NearbyClient, DeliveryErrors) {
    Client c;
    const uint64_t send = c.only_request([&] { (void)c.client.send_to_device("/a", nid(1)); });
    // An error reply to a send goes both to the sender, as a send result, and to the status line,
    // marked as a failure.
    EXPECT_EQ(c.client.handle_reply(error_reply(send, "no nearby host is running")),
              (std::vector<NearbyEvent>{
                  {NearbyEvent::SendResult{"no nearby host is running"}},
                  {NearbyEvent::Status{unavailable("no nearby host is running"), true}}}));
    const uint64_t chooser = c.only_request([&] { c.client.request_devices(); });
    EXPECT_EQ(texts(c.client.handle_reply(error_reply(chooser, "down"))),
              (std::vector<std::string>{unavailable("down")}));

    // A background poll that keeps failing the same way is reported once.
    auto background = [&](std::string error) {
        // Each call queues a fresh background poll and answers it with an error at once.
        const uint64_t id = c.background_poll();
        return texts(c.client.handle_reply(error_reply(id, std::move(error))));
    };
    // The same error repeated is suppressed, and a different one is reported. A successful answer
    // in between resets this, so "gone" is reported again.
    EXPECT_EQ(background("down"), (std::vector<std::string>{unavailable("down")}));
    EXPECT_TRUE(background("down").empty());
    EXPECT_EQ(background("gone"), (std::vector<std::string>{unavailable("gone")}));
    EXPECT_TRUE(c.poll_answered({}).empty());
    EXPECT_EQ(background("gone"), (std::vector<std::string>{unavailable("gone")}));
}

// Table of request kind against response kind. Responses that do not fit the request become the
// "unexpected" text; a decide answered Accepted produces no events.
TEST(NearbyClient, EveryResponseForEveryKind) {
    using R = NearbyResponse;
    // Answered to the sender in English; the status line says it in the window's language.
    const std::string unexpected = "Nearby Send returned an unexpected response";
    const std::string unexpected_shown = msg("files-nearby-status-unexpected");
    const struct {
        const char* name;
        std::function<void(NearbyClient&)> queue;
        R response;
        std::vector<NearbyEvent> events;
    } cases[] = {
        {"send queued",
         [](auto& cl) { (void)cl.send_to_device("/a", nid(1)); },
         {R::Queued{}},
         {{NearbyEvent::SendResult{}},
          {NearbyEvent::Status{msg("files-nearby-status-queued-securely")}}}},
        {"send rejected",
         [](auto& cl) { (void)cl.send_to_device("/a", nid(1)); },
         {R::Rejected{"busy"}},
         {{NearbyEvent::SendResult{"busy"}}, {NearbyEvent::Status{refused("busy"), true}}}},
        {"send accepted",
         [](auto& cl) { (void)cl.send_to_device("/a", nid(1)); },
         {R::Accepted{}},
         {{NearbyEvent::SendResult{unexpected}}, {NearbyEvent::Status{unexpected_shown, true}}}},
        {"decide accepted", [](auto& cl) { cl.decline(nid(1)); }, {R::Accepted{}}, {}},
        {"cancel rejected",
         [](auto& cl) { cl.cancel(nid(1)); },
         {R::Rejected{"done"}},
         {{NearbyEvent::Status{refused("done"), true}}}},
        {"retry queued",
         [](auto& cl) { cl.retry(nid(1)); },
         {R::Queued{}},
         {{NearbyEvent::Status{unexpected_shown, true}}}},
        {"status rejected",
         [](auto& cl) { cl.request_devices(); },
         {R::Rejected{"off"}},
         {{NearbyEvent::Status{refused("off"), true}}}},
        {"status queued",
         [](auto& cl) { cl.request_devices(); },
         {R::Queued{}},
         {{NearbyEvent::Status{unexpected_shown, true}}}},
    };
    for (const auto& k : cases) {
        Client c;
        const uint64_t id = c.only_request([&] { k.queue(c.client); });
        // `name` labels which case failed.
        EXPECT_EQ(c.client.handle_reply(reply(id, k.response)), k.events) << k.name;
    }
}

TEST(NearbyClient, RequestsCarryTheirPayloads) {
    Client c;
    ASSERT_TRUE(c.client.send_to_device("/home/u/a b.txt", nid(1)).has_value());
    // Decide's fields come in the order destination, flag, transfer id, so decide(nid(2), nid(3),
    // true) becomes Decide{nid(3), true, nid(2)}. A decline has no destination and a false flag.
    c.client.decide(nid(2), nid(3), true);
    c.client.decline(nid(4));
    c.client.retry(nid(5));
    c.client.cancel(nid(6));
    // A path containing this byte is refused: the call returns no value and queues nothing, so
    // only five payloads follow.
    EXPECT_FALSE(c.client.send_to_device("/home/u/\xff", nid(1)).has_value());
    const auto sent = requests_in(c.client.take_outbox());
    std::vector<NearbyRequest> payloads;
    for (const auto& r : sent) {
        payloads.push_back(r.request);
    }
    EXPECT_EQ(payloads, (std::vector<NearbyRequest>{
                            {NearbyRequest::Send{nid(1), "/home/u/a b.txt"}},
                            {NearbyRequest::Decide{nid(3), true, nid(2)}},
                            {NearbyRequest::Decide{std::nullopt, false, nid(4)}},
                            {NearbyRequest::Retry{nid(5)}},
                            {NearbyRequest::Cancel{nid(6)}},
                        }));
}

TEST(NearbyClient, AtMost32FinishedTransfersAreKept) {
    Client c;
    std::vector<NearbyTransfer> done;
    // Forty finished transfers alternate between states 4 and 6; every one is announced.
    for (uint8_t n = 1; n <= 40; ++n) {
        done.push_back(transfer(n, n % 2 == 0 ? 4 : 6));
    }
    EXPECT_EQ(texts(c.poll_answered(with(done))).size(), 40u);
    ASSERT_EQ(c.client.finished().size(), NearbyClient::kMaxFinished);
    // Only the newest 32 are kept: 40 − 32 = 8 are dropped, so the list runs from nid(9) to
    // nid(40).
    EXPECT_EQ(c.client.finished().front().id, nid(9));
    EXPECT_EQ(c.client.finished().back().id, nid(40));
}

// The status line's texts in a German window; the sender is still answered in English.
TEST(NearbyClient, StatusTextsReadGermanInAGermanWindow) {
    // Outside a German window the test returns early and checks nothing.
    if (!german_process::in_german_window()) {
        return;
    }
    Client c;
    EXPECT_EQ(texts(c.poll_answered(with({transfer(1, 3, 1'000, 100)}))),
              (std::vector<std::string>{"„file1.txt“ wird gesendet · 10 %"}));
    EXPECT_EQ(texts(c.poll_answered(with({transfer(1, 5)}))),
              (std::vector<std::string>{
                  "Senden in die Nähe fehlgeschlagen: file1.txt · erneut versuchen möglich"}));
    const uint64_t send = c.only_request([&] { (void)c.client.send_to_device("/a", nid(1)); });
    // The send result stays in English while the status line is in German.
    EXPECT_EQ(c.client.handle_reply(reply(send, {NearbyResponse::Accepted{}})),
              (std::vector<NearbyEvent>{
                  {NearbyEvent::SendResult{"Nearby Send returned an unexpected response"}},
                  {NearbyEvent::Status{"Senden in die Nähe hat unerwartet geantwortet", true}}}));
}
