// The nearby session on its own, answered as the suite's host would, with a context that
// records what the window is asked to show: the device chooser for the one selected file, an
// offer dialog with its button as the destination menu's anchor, an offer closed undecided
// coming back after the pause, a declined offer, the answer to a send, and the panel of a
// transfer under way.
#include "i18n/i18n.hpp"
#include "nearby/nearby_fixture.hpp"
#include "nearby/nearby_session.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::ModalPanel;
using namespace nearby_test;
using nearby::NearbySession;

struct Fixture {
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    std::vector<std::string> statuses;
    std::vector<ModalPanel> panels;  // every panel opened, in order
    std::vector<ModalPanel> updates; // every new content of the open panel, in order
    bool panel_open = false;
    int closes = 0;
    std::vector<std::vector<NearbyDevice>> device_menus;
    std::vector<std::optional<std::string>> send_answers;
    std::vector<std::string> failures; // the statuses said as failures
    std::optional<morv_ui::Rect> button = morv_ui::Rect{10, 20, 110, 50};
    NearbySession session{
        "org.example.Files", clock,
        nearby::NearbySessionContext{
            .status = [this](std::string t) { statuses.push_back(std::move(t)); },
            .failure =
                [this](std::string t) {
                    failures.push_back(t);
                    statuses.push_back(std::move(t));
                },
            .open_panel =
                [this](ModalPanel p) {
                    // As the window does: a replaced panel is left first.
                    session.panel_leaving();
                    panels.push_back(std::move(p));
                    panel_open = true;
                },
            .close_panel =
                [this] {
                    session.panel_leaving();
                    panel_open = false;
                    ++closes;
                },
            .update_panel = [this](ModalPanel p) { updates.push_back(std::move(p)); },
            .changed = [] {},
            .panel_button = [this] { return panel_open ? button : std::nullopt; },
            .show_devices =
                [this](const std::vector<NearbyDevice>& listed) { device_menus.push_back(listed); },
            .send_answered =
                [this](std::optional<std::string> error) {
                    send_answers.push_back(std::move(error));
                },
        }};

    std::vector<NearbyRequestMessage> tick() { return requests_in(session.tick()); }
    template <class Payload> std::optional<NearbyRequestMessage> sent() {
        for (auto& r : tick()) {
            if (std::holds_alternative<Payload>(r.request.value)) {
                return r;
            }
        }
        return std::nullopt;
    }
    void answer(uint64_t id, NearbyResponse response) {
        session.handle_message(reply(id, std::move(response)));
    }
    // Answers the next background poll (two seconds on) with this snapshot.
    void poll_answered(NearbyTransferStatus snapshot) {
        clock->advance(std::chrono::seconds(2));
        for (auto& r : tick()) {
            answer(r.request_id, {NearbyResponse::Status{snapshot}});
        }
    }
};

NearbyTransferStatus offering() {
    NearbyTransferStatus s;
    s.destinations = {{nid(200), "Downloads"}};
    s.transfers = {transfer(1, 0)};
    return s;
}

TEST(NearbySession, TheChooserSendsTheFileItWasOpenedFor) {
    Fixture f;
    for (const auto& selected : {std::vector<fs::path>{}, {"/w/a.txt", "/w/b.txt"}}) {
        f.session.choose_device_for(selected);
        EXPECT_EQ(f.statuses.back(), i18n::message("files-nearby-select-one"));
    }
    f.session.send_to(nid(7), {});
    EXPECT_EQ(f.statuses.back(), i18n::message("files-nearby-select-one"));
    EXPECT_FALSE(f.session.send_source());

    f.session.choose_device_for({"/w/a.txt"});
    EXPECT_EQ(f.statuses.back(), i18n::message("files-nearby-loading-devices"));
    EXPECT_EQ(f.session.send_source(), fs::path("/w/a.txt"));
    NearbyTransferStatus s;
    s.devices = {{nid(7), "Laptop", true}, {nid(8), "Watch", false}};
    f.answer(f.tick().at(0).request_id, {NearbyResponse::Status{s}});
    ASSERT_EQ(f.device_menus.size(), 1u);
    EXPECT_EQ(f.device_menus[0], s.devices); // the window offers those that can receive

    f.session.send_to(nid(7), {"/w/b.txt"});
    EXPECT_EQ(f.statuses.back(), i18n::message("files-nearby-queueing"));
    const auto send = f.sent<NearbyRequest::Send>();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->request, (NearbyRequest{NearbyRequest::Send{nid(7), "/w/a.txt"}}));
    f.answer(send->request_id, {NearbyResponse::Rejected{"busy"}});
    EXPECT_EQ(f.send_answers, (std::vector<std::optional<std::string>>{"busy"}));
    // The refusals, the host's among them, are said as failures: they stay long enough to read.
    const std::string select_one = i18n::message("files-nearby-select-one");
    EXPECT_EQ(f.failures,
              (std::vector<std::string>{select_one, select_one, select_one, f.statuses.back()}));
    EXPECT_EQ(f.statuses.back(),
              i18n::message_with_args("files-nearby-status-refused", {{"reason", "busy"}}));

    EXPECT_FALSE(f.session.sending());
    f.session.note_invoked_send("/w/c.txt");
    EXPECT_EQ(f.session.sending(), fs::path("/w/c.txt"));
}

TEST(NearbySession, AnOfferDialogIsDecidedOrComesBackAfterAPause) {
    Fixture f;
    f.poll_answered(offering());
    ASSERT_EQ(f.panels.size(), 1u);
    EXPECT_EQ(f.panels[0].confirm, ConfirmKind::NearbyIncoming);
    EXPECT_EQ(f.session.offer_anchor(), f.button);

    // Closed undecided: not shown again until the pause is over.
    f.session.panel_leaving();
    f.panel_open = false;
    f.poll_answered(offering());
    EXPECT_EQ(f.panels.size(), 1u);
    f.clock->advance(nearby::NearbyClient::kDismissedOfferPause);
    f.poll_answered(offering());
    ASSERT_EQ(f.panels.size(), 2u);

    f.session.decline_offer();
    EXPECT_FALSE(f.panel_open);
    EXPECT_EQ(f.statuses.back(), i18n::message("files-nearby-declined"));
    const auto decide = f.sent<NearbyRequest::Decide>();
    ASSERT_TRUE(decide);
    EXPECT_EQ(decide->request, (NearbyRequest{NearbyRequest::Decide{std::nullopt, false, nid(1)}}));
    // Declined: listed once more, it opens nothing; a second decline has no offer to decline.
    f.poll_answered(offering());
    EXPECT_EQ(f.panels.size(), 2u);
    f.statuses.clear();
    f.session.decline_offer();
    EXPECT_TRUE(f.statuses.empty());
    EXPECT_FALSE(f.sent<NearbyRequest::Decide>());
}

TEST(NearbySession, AcceptRetryAndCancelSayWhatTheyDid) {
    Fixture f;
    f.poll_answered({}); // the first poll, due at once, out of the way
    const struct {
        const char* name;
        std::function<void(NearbySession&)> act;
        const char* status;
        bool closes;
    } cases[] = {
        {"accept", [](NearbySession& s) { s.accept(nid(1), nid(200), true); },
         "files-nearby-accepted", true},
        {"accept without destination",
         [](NearbySession& s) { s.accept(nid(1), std::nullopt, false); }, "files-nearby-declined",
         true},
        {"retry", [](NearbySession& s) { s.retry(nid(3)); }, "files-nearby-retrying", true},
        {"cancel", [](NearbySession& s) { s.cancel(nid(4)); }, "files-nearby-cancelled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int closes = f.closes;
        c.act(f.session);
        EXPECT_EQ(f.statuses.back(), i18n::message(c.status));
        EXPECT_EQ(f.closes - closes, c.closes ? 1 : 0);
        EXPECT_EQ(f.tick().size(), 1u); // the request, for the host
    }
}

TEST(NearbySession, OnlyATransferUnderWayShowsItsPanel) {
    Fixture f;
    NearbyTransferStatus s;
    s.transfers = {transfer(4, transfer_state::kSending, 1'000, 250), transfer(5, 4)};
    f.poll_answered(s);
    EXPECT_TRUE(f.panels.empty()); // a transfer under way opens nothing by itself
    EXPECT_FALSE(f.session.show_transfer(nid(5)));
    EXPECT_FALSE(f.session.show_transfer(nid(6)));
    EXPECT_TRUE(f.session.show_transfer(nid(4)));
    ASSERT_EQ(f.panels.size(), 1u);
    EXPECT_EQ(f.panels[0].confirm, ConfirmKind::NearbyCancel);
}

TEST(NearbySession, ATransferPanelFollowsItsTransferUntilItEnds) {
    Fixture f;
    const auto line = [](uint64_t percent) {
        return std::vector<std::string>{i18n::message_with_args(
            "files-nearby-running-device", {{"device", "Phone"}, {"percent", percent}})};
    };
    NearbyTransferStatus s;
    s.transfers = {transfer(4, transfer_state::kSending, 1'000, 250)};
    f.poll_answered(s);
    ASSERT_TRUE(f.session.show_transfer(nid(4)));
    ASSERT_EQ(f.panels.size(), 1u);
    EXPECT_EQ(f.panels[0].lines, line(25));

    s.transfers[0].done_bytes = 600;
    f.poll_answered(s);
    ASSERT_EQ(f.updates.size(), 1u);
    EXPECT_EQ(f.updates[0].lines, line(60));
    EXPECT_EQ(f.updates[0].confirm, ConfirmKind::NearbyCancel);
    f.poll_answered(s); // no news, no new contents
    EXPECT_EQ(f.updates.size(), 1u);

    // Ended: the panel closes (the status line says how it ended).
    s.transfers[0].state = transfer_state::kCompleted;
    const int closes = f.closes;
    f.poll_answered(s);
    EXPECT_EQ(f.closes, closes + 1);
    EXPECT_FALSE(f.panel_open);

    // A panel the user closed is left alone.
    s.transfers = {transfer(5, transfer_state::kSending, 1'000, 100)};
    f.poll_answered(s);
    ASSERT_TRUE(f.session.show_transfer(nid(5)));
    f.session.panel_leaving();
    f.panel_open = false;
    s.transfers[0].done_bytes = 900;
    f.poll_answered(s);
    EXPECT_EQ(f.updates.size(), 1u);
    EXPECT_EQ(f.closes, closes + 1);
}

TEST(NearbySession, ADecisionFromAnotherProgramClosesThatOffersDialog) {
    Fixture f;
    f.poll_answered(offering());
    ASSERT_TRUE(f.panel_open);
    // A decision about another transfer leaves the dialog open.
    f.session.decide(nid(9), std::nullopt, false);
    EXPECT_TRUE(f.panel_open);
    ASSERT_TRUE(f.sent<NearbyRequest::Decide>());

    f.statuses.clear();
    f.session.decide(nid(1), nid(200), false);
    EXPECT_FALSE(f.panel_open);
    EXPECT_TRUE(f.statuses.empty()); // the program has its answer
    const auto decide = f.sent<NearbyRequest::Decide>();
    ASSERT_TRUE(decide);
    EXPECT_EQ(decide->request, (NearbyRequest{NearbyRequest::Decide{nid(200), false, nid(1)}}));
    f.answer(decide->request_id, {NearbyResponse::Accepted{}});
    // Its dialog's Decline has nothing left to decline, and the offer does not come back.
    f.session.decline_offer();
    EXPECT_FALSE(f.sent<NearbyRequest::Decide>());
    f.clock->advance(nearby::NearbyClient::kDismissedOfferPause);
    f.poll_answered(offering());
    EXPECT_EQ(f.panels.size(), 1u);
}

} // namespace
