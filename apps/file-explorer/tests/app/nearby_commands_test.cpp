// Nearby send in the window, with the root's nearby host answered as the suite's host would:
// choosing a device from the context menu and sending, an incoming offer through its dialog
// and destination menu, declining, a failed transfer and its retry, cancelling, the wake
// deadline, and the result of an invoked send.
#include "nearby/nearby_fixture.hpp"
#include "nearby/nearby_session.hpp"
#include "panels/panel_geometry.hpp"
#include "root_fixture.hpp"

#include <morv_ui/context_menu.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace file_explorer;
using file_explorer::jobs::FinishedOperation;
using file_explorer::jobs::OperationId;
using file_explorer::jobs::RunningOperationKind;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::ModalPanel;
using file_explorer::panels::panel_action_button_rect;
using file_explorer::panels::panel_second_button_rect;
using namespace nearby_test;
using root_test::msg;
using root_test::RootFixture;
using std::chrono::seconds;
using test_support::ScopedEnv;
namespace fs = std::filesystem;

namespace {

struct NearbyRoot : RootFixture {
    std::unique_ptr<ScopedEnv> runtime;
    std::unique_ptr<HostSocket> host;

    // The window as it starts in a runtime folder of its own, with the nearby host's socket
    // there (or not yet).
    explicit NearbyRoot(bool host_running = true) : RootFixture({"a.txt", "b.txt"}) {
        fs::create_directories(runtime_folder());
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_folder().c_str());
        if (host_running) {
            start_host();
        }
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock);
    }
    fs::path runtime_folder() const { return tmp / "run"; }
    void start_host() { host = std::make_unique<HostSocket>(runtime_folder() / "morv-nearby"); }
    void stop_host() { host.reset(); }
    // The requests of the first tick that hands any over, once the window noticed the host
    // come or go (the bound only ends a hung test).
    std::vector<NearbyRequestMessage> first_requests() {
        for (int i = 0; i < 1000; ++i) {
            if (auto requests = tick(); !requests.empty()) {
                return requests;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }

    // A tick of the host: the requests the window hands over now.
    std::vector<NearbyRequestMessage> tick() { return requests_in(w().nearby_tick()); }
    // The one request of this payload kind among a tick's.
    template <class Payload> NearbyRequestMessage sent() {
        for (auto& r : tick()) {
            if (std::holds_alternative<Payload>(r.request.value)) {
                return r;
            }
        }
        ADD_FAILURE() << "no such request";
        return {};
    }
    void answer(uint64_t id, NearbyResponse response) {
        w().handle_nearby_message(reply(id, std::move(response)));
    }
    // Answers the next background poll (two seconds on) with this snapshot.
    void poll_answered(NearbyTransferStatus snapshot) {
        clock->advance(seconds(2));
        for (auto& r : tick()) {
            answer(r.request_id, {NearbyResponse::Status{snapshot}});
        }
    }
    std::vector<std::string> menu_labels() {
        std::vector<std::string> out;
        for (const auto& item : w().context_menu().items()) {
            out.push_back(item.label);
        }
        return out;
    }
    // Chooses a menu item as a click does: its command goes through the queue.
    void choose(const std::string& label) {
        const auto& items = w().context_menu().items();
        auto it = std::find_if(items.begin(), items.end(),
                               [&](const morv_ui::MenuItem& i) { return i.label == label; });
        ASSERT_NE(it, items.end()) << label;
        ASSERT_TRUE(it->enabled) << label;
        (*it->callback)();
        w().drain_commands();
    }
    // Presses the open panel's confirm button as input handling does.
    void confirm() {
        auto command = w().confirm_command();
        ASSERT_TRUE(command.has_value());
        w().close_panel();
        w().run_command(std::move(*command));
    }
};

NearbyTransferStatus offering(std::vector<NearbyDestination> destinations = {
                                  {nid(200), "Downloads"}}) {
    NearbyTransferStatus s;
    s.destinations = std::move(destinations);
    s.transfers = {transfer(1, 0, 4'096)};
    return s;
}

} // namespace

TEST(NearbyCommands, ChoosingADeviceAndSending) {
    NearbyRoot r;
    for (auto selection : {std::vector<std::string_view>{}, {"a.txt", "b.txt"}}) {
        r.w().run_command(cmd::ContextSelect{std::nullopt});
        for (auto name : selection) {
            r.w().run_command(cmd::Click{r.index_of(name), true, false});
        }
        r.w().run_command(cmd::ShowNearbyDevices{});
        EXPECT_EQ(r.status(), msg("files-nearby-select-one"));
    }

    r.select({"a.txt"});
    r.w().open_context_menu({100, 100});
    r.choose(msg("files-menu-send-nearby"));
    EXPECT_EQ(r.status(), msg("files-nearby-loading-devices"));
    EXPECT_EQ(r.w().nearby_send_source(), r.start() / "a.txt");

    NearbyTransferStatus s;
    s.devices = {{nid(7), "Laptop", true}, {nid(8), "Watch", false}};
    const auto requests = r.tick();
    ASSERT_EQ(requests.size(), 2u); // the chooser's status, then the due background poll
    r.answer(requests[0].request_id, {NearbyResponse::Status{s}});
    EXPECT_TRUE(r.w().context_menu().is_open());
    EXPECT_EQ(r.menu_labels(),
              std::vector<std::string>{msg("files-nearby-send-to-device", {{"device", "Laptop"}})});
    EXPECT_EQ(r.status(), msg("files-nearby-choose-device"));

    // The selection may change meanwhile: the remembered file is sent.
    r.select({"b.txt"});
    r.choose(msg("files-nearby-send-to-device", {{"device", "Laptop"}}));
    EXPECT_EQ(r.status(), msg("files-nearby-queueing"));
    EXPECT_TRUE(r.w().nearby().available_devices().empty());
    const auto send = r.sent<NearbyRequest::Send>();
    EXPECT_EQ(send.request,
              (NearbyRequest{NearbyRequest::Send{nid(7), (r.start() / "a.txt").string()}}));
    r.answer(send.request_id, {NearbyResponse::Queued{}});
    EXPECT_EQ(r.status(), msg("files-nearby-status-queued-securely"));
}

TEST(NearbyCommands, NoDeviceThatCanReceiveOpensNoMenu) {
    NearbyRoot r;
    r.select({"a.txt"});
    r.w().run_command(cmd::ShowNearbyDevices{});
    NearbyTransferStatus s;
    s.devices = {{nid(8), "Watch", false}};
    r.answer(r.tick().at(0).request_id, {NearbyResponse::Status{s}});
    EXPECT_FALSE(r.w().context_menu().is_open());
    EXPECT_EQ(r.status(), msg("files-nearby-no-devices"));
}

TEST(NearbyCommands, AnOfferIsAcceptedIntoADestination) {
    NearbyRoot r;
    r.poll_answered(offering());
    ASSERT_TRUE(r.w().modal_panel().has_value());
    const ModalPanel& panel = *r.w().modal_panel();
    EXPECT_EQ(panel.title, msg("files-nearby-offer-title", {{"device", "Phone"}}));
    EXPECT_EQ(panel.summary, msg("files-nearby-offer-summary", {{"name", "file1.txt"}}));
    EXPECT_EQ(panel.lines,
              (std::vector<std::string>{msg("files-nearby-consent-detail"),
                                        msg("files-nearby-destination-count", {{"count", 1}}),
                                        msg("files-nearby-offer-size", {{"bytes", 4'096}})}));
    EXPECT_EQ(panel.confirm, ConfirmKind::NearbyIncoming);

    r.confirm();
    EXPECT_EQ(r.status(), msg("files-nearby-choose-destination"));
    EXPECT_EQ(r.menu_labels(),
              (std::vector<std::string>{
                  msg("files-nearby-save-to-destination", {{"destination", "Downloads"}}),
                  msg("files-nearby-save-and-remember", {{"destination", "Downloads"}})}));
    r.choose(msg("files-nearby-save-and-remember", {{"destination", "Downloads"}}));
    EXPECT_EQ(r.status(), msg("files-nearby-accepted"));
    EXPECT_EQ(r.sent<NearbyRequest::Decide>().request,
              (NearbyRequest{NearbyRequest::Decide{nid(200), true, nid(1)}}));
    // Decided: the host listing it as waiting once more does not reopen the dialog.
    r.poll_answered(offering());
    EXPECT_FALSE(r.w().modal_panel().has_value());
}

TEST(NearbyCommands, AnOfferClosedWithoutADecisionComesBackLater) {
    for (const bool with_destination : {true, false}) {
        NearbyRoot r;
        const auto snapshot = with_destination ? offering() : offering({});
        r.poll_answered(snapshot);
        ASSERT_TRUE(r.w().modal_panel().has_value());
        if (!with_destination) {
            EXPECT_EQ(r.w().modal_panel()->lines.at(1), msg("files-nearby-no-destinations"));
            // Nothing to accept into: declining is all the dialog offers.
            EXPECT_EQ(r.w().modal_panel()->confirm, ConfirmKind::NearbyDecline);
        }
        r.w().close_panel();
        r.poll_answered(snapshot);
        EXPECT_FALSE(r.w().modal_panel().has_value()) << with_destination;
        r.clock->advance(nearby::NearbyClient::kDismissedOfferPause);
        r.poll_answered(snapshot);
        EXPECT_TRUE(r.w().modal_panel().has_value()) << with_destination;
    }
}

TEST(NearbyCommands, DeclineOnlyDeclinesAnOffer) {
    NearbyRoot r;
    r.w().run_command(cmd::ShowShortcuts{});
    ASSERT_TRUE(r.w().modal_panel().has_value());
    r.poll_answered({});
    r.w().run_command(cmd::DeclineNearby{});
    EXPECT_FALSE(r.w().modal_panel().has_value());
    EXPECT_TRUE(r.tick().empty());

    r.poll_answered(offering());
    ASSERT_TRUE(r.w().modal_panel().has_value());
    r.w().run_command(cmd::DeclineNearby{});
    EXPECT_FALSE(r.w().modal_panel().has_value());
    EXPECT_EQ(r.sent<NearbyRequest::Decide>().request,
              (NearbyRequest{NearbyRequest::Decide{std::nullopt, false, nid(1)}}));
}

TEST(NearbyCommands, AFailedTransferOffersARetry) {
    NearbyRoot r;
    NearbyTransferStatus s;
    s.transfers = {transfer(3, 5)};
    r.poll_answered(s);
    ASSERT_TRUE(r.w().modal_panel().has_value());
    const ModalPanel& panel = *r.w().modal_panel();
    EXPECT_EQ(panel.title, msg("files-nearby-failed-title"));
    EXPECT_EQ(panel.summary, "file3.txt");
    EXPECT_EQ(panel.lines,
              (std::vector<std::string>{msg("files-nearby-failed-device", {{"device", "Phone"}}),
                                        msg("files-nearby-retry-detail")}));
    EXPECT_EQ(r.status(), msg("files-nearby-status-failed", {{"name", "file3.txt"}}));

    r.confirm();
    EXPECT_FALSE(r.w().modal_panel().has_value());
    EXPECT_EQ(r.status(), msg("files-nearby-retrying"));
    EXPECT_EQ(r.sent<NearbyRequest::Retry>().request,
              (NearbyRequest{NearbyRequest::Retry{nid(3)}}));
}

TEST(NearbyCommands, CancellingKeepsThePanel) {
    NearbyRoot r;
    r.w().run_command(cmd::ShowShortcuts{});
    r.poll_answered({});
    r.w().run_command(cmd::CancelNearby{nid(4)});
    EXPECT_TRUE(r.w().modal_panel().has_value());
    EXPECT_EQ(r.status(), msg("files-nearby-cancelled"));
    EXPECT_EQ(r.sent<NearbyRequest::Cancel>().request,
              (NearbyRequest{NearbyRequest::Cancel{nid(4)}}));

    r.w().run_command(cmd::ShowNearbyDestinations{nid(1)});
    EXPECT_EQ(r.status(), msg("files-nearby-no-destinations"));
}

TEST(NearbyCommands, TheWindowWakesForTheNextPoll) {
    NearbyRoot r;
    const auto now = r.clock->now();
    ASSERT_TRUE(r.w().next_wake_deadline().has_value());
    EXPECT_LE(r.w().next_wake_deadline()->to_instant(), now); // the first poll is due at once
    const auto poll = r.tick();
    ASSERT_EQ(poll.size(), 1u);
    r.answer(poll[0].request_id, {NearbyResponse::Status{}});
    // The refresh comes first, then the poll two seconds on.
    EXPECT_EQ(r.w().next_wake_deadline()->to_instant(), r.w().next_refresh());
    r.clock->advance(std::chrono::milliseconds(1'500)); // the refresh moves to 2.25 s
    morv_ui::State state(r.clock);
    r.w().sync(state);
    EXPECT_EQ(r.w().next_wake_deadline()->to_instant(), now + seconds(2));
}

// A window with no nearby host asks nothing, and nothing wakes it for that; the host's socket
// appearing in the runtime folder starts the polls, its going ends them.
TEST(NearbyCommands, TheHostIsAskedOnlyWhileItsSocketIsThere) {
    NearbyRoot r(false);
    EXPECT_TRUE(r.tick().empty());
    EXPECT_EQ(r.w().next_wake_deadline()->to_instant(), r.w().next_refresh());
    r.clock->advance(seconds(60));
    EXPECT_TRUE(r.tick().empty());

    r.start_host();
    auto polls = r.first_requests();
    ASSERT_EQ(polls.size(), 1u);
    NearbyTransferStatus s;
    s.transfers = {transfer(4, transfer_state::kSending, 1'000, 250)};
    r.answer(polls[0].request_id, {NearbyResponse::Status{s}});
    EXPECT_EQ(r.w().nearby().snapshot().transfers.size(), 1u);
    r.clock->advance(seconds(2));
    polls = r.tick(); // on the usual pace while it is there
    ASSERT_EQ(polls.size(), 1u);
    r.answer(polls[0].request_id, {NearbyResponse::Status{s}});

    r.stop_host();
    polls = r.first_requests(); // one more: the host is gone
    ASSERT_EQ(polls.size(), 1u);
    r.answer(polls[0].request_id, {NearbyResponse::Status{}});
    EXPECT_TRUE(r.w().nearby().snapshot().transfers.empty());
    r.clock->advance(seconds(60));
    EXPECT_TRUE(r.tick().empty());
}

// The panel of a transfer under way shows how far it is while it is open, and an offer decided
// by another program closes its dialog, which then offers no second decision.
TEST(NearbyCommands, PanelsFollowTheirTransfer) {
    NearbyRoot r;
    NearbyTransferStatus s;
    s.transfers = {transfer(4, transfer_state::kSending, 1'000, 250)};
    r.poll_answered(s);
    ASSERT_TRUE(r.w().run_command(cmd::ShowNearbyTransfer{nid(4)}));
    const auto shown = [&] {
        return r.w().modal_panel()->lines.at(0);
    };
    const auto at = [](uint64_t percent) {
        return msg("files-nearby-running-device", {{"device", "Phone"}, {"percent", percent}});
    };
    ASSERT_TRUE(r.w().modal_panel().has_value());
    EXPECT_EQ(shown(), at(25));
    s.transfers[0].done_bytes = 700;
    r.poll_answered(s);
    ASSERT_TRUE(r.w().modal_panel().has_value());
    EXPECT_EQ(shown(), at(70));
    s.transfers[0].state = transfer_state::kCompleted;
    r.poll_answered(s);
    EXPECT_FALSE(r.w().modal_panel().has_value());

    r.poll_answered(offering());
    ASSERT_TRUE(r.w().modal_panel().has_value());
    const std::string id = "[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    EXPECT_EQ(r.w().invoke_action(1, "files.nearby-decide", "[" + id + ",null,false]"),
              (std::expected<bool, std::string>(true)));
    EXPECT_FALSE(r.w().modal_panel().has_value());
    EXPECT_EQ(r.sent<NearbyRequest::Decide>().request,
              (NearbyRequest{NearbyRequest::Decide{std::nullopt, false, nid(1)}}));
    r.w().run_command(cmd::DeclineNearby{});
    EXPECT_TRUE(r.tick().empty());
}

TEST(NearbyCommands, AnInvokedSendFinishesItsOperation) {
    for (const bool queued : {true, false}) {
        NearbyRoot r;
        const OperationId operation{9};
        r.select({"a.txt"});
        r.w().jobs().mark_operation_running(operation, RunningOperationKind::NearbySend,
                                            r.clock->now() + std::chrono::seconds(60));
        r.w().run_command(cmd::SendNearby{nid(7)});
        const auto send = r.sent<NearbyRequest::Send>();
        r.answer(send.request_id, queued ? NearbyResponse{NearbyResponse::Queued{}}
                                         : NearbyResponse{NearbyResponse::Rejected{"busy"}});
        const auto finished = r.w().jobs().take_finished_operation(operation);
        ASSERT_TRUE(finished.has_value());
        EXPECT_FALSE(r.w().jobs().operation_running());
        if (queued) {
            EXPECT_FALSE(finished->failure.has_value());
        } else {
            EXPECT_EQ(finished->failure,
                      (FinishedOperation::Failure{"files.nearby_send_failed", "busy", false}));
        }
    }
}

// Without an injected nearby service, invoked actions reach the window's own client: they see
// what its last poll listed and their requests go to the host with the window's next tick.
TEST(NearbyCommands, InvokedActionsUseTheWindowsOwnClient) {
    NearbyRoot r;
    NearbyTransferStatus status = offering();
    status.transfers.push_back(transfer(2, transfer_state::kFailed));
    r.poll_answered(status);
    const auto id_json = [](uint8_t n) {
        std::string out = "[" + std::to_string(n);
        for (int i = 1; i < 16; ++i) {
            out += ",0";
        }
        return out + "]";
    };
    EXPECT_EQ(r.w().invoke_action(1, "files.nearby-decide",
                                  "[" + id_json(1) + "," + id_json(200) + ",false]"),
              (std::expected<bool, std::string>(true)));
    const auto decide = r.sent<NearbyRequest::Decide>();
    EXPECT_EQ(decide.request.value,
              (NearbyRequest{NearbyRequest::Decide{nid(200), false, nid(1)}}.value));

    EXPECT_EQ(r.w().invoke_action(1, "files.nearby-retry", id_json(2)),
              (std::expected<bool, std::string>(true)));
    EXPECT_EQ(r.sent<NearbyRequest::Retry>().request.value,
              (NearbyRequest{NearbyRequest::Retry{nid(2)}}.value));

    // A transfer the last poll did not list is refused, not sent.
    EXPECT_EQ(
        r.w().invoke_action(1, "files.nearby-cancel", id_json(3)),
        (std::expected<bool, std::string>(std::unexpected("nearby transfer is not cancellable"))));
}

namespace {

// Input as the window delivers it.
void send(NearbyRoot& r, const morv_ui::Event& e) {
    morv_ui::EventContext ctx;
    r.w().handle_event(e, ctx);
}

void click(NearbyRoot& r, const morv_ui::Rect& rect) {
    const double x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
    send(r, morv_ui::Event::pointer_press(x, y));
    send(r, morv_ui::Event::pointer_release(x, y));
}

} // namespace

TEST(NearbyCommands, AnOfferIsDeclinedByPointerOrKeyboard) {
    enum class How { Click, TabEnter, LeftEnter, OnlyAction };
    for (const How how : {How::Click, How::TabEnter, How::LeftEnter, How::OnlyAction}) {
        SCOPED_TRACE(static_cast<int>(how));
        NearbyRoot r;
        r.lay_out();
        r.poll_answered(how == How::OnlyAction ? offering({}) : offering());
        ASSERT_TRUE(r.w().modal_panel().has_value());
        const auto bounds = r.w().widget_bounds();
        const auto& panel = r.w().modal_panel();
        switch (how) {
        case How::Click: {
            EXPECT_EQ(panel->confirm, ConfirmKind::NearbyIncoming);
            EXPECT_EQ(panel->second, ConfirmKind::NearbyDecline);
            const auto decline = panel_second_button_rect(bounds, panel);
            const auto choose = panel_action_button_rect(bounds, panel);
            ASSERT_TRUE(decline && choose);
            EXPECT_LT(decline->right, choose->left); // side by side, Decline first
            click(r, *decline);
            break;
        }
        case How::TabEnter:
            send(r, morv_ui::Event::key_press(morv_ui::Key::Tab));
            EXPECT_TRUE(panel->second_focused);
            send(r, morv_ui::Event::key_press(morv_ui::Key::Enter));
            break;
        case How::LeftEnter:
            send(r, morv_ui::Event::key_press(morv_ui::Key::Left));
            send(r, morv_ui::Event::key_press(morv_ui::Key::Enter));
            break;
        case How::OnlyAction:
            // Nowhere to save it: declining is the one action, on the whole button band.
            EXPECT_EQ(panel->confirm, ConfirmKind::NearbyDecline);
            EXPECT_FALSE(panel->second);
            EXPECT_FALSE(panel_second_button_rect(bounds, panel));
            send(r, morv_ui::Event::key_press(morv_ui::Key::Enter));
            break;
        }
        EXPECT_FALSE(r.w().modal_panel().has_value());
        EXPECT_EQ(r.status(), msg("files-nearby-declined"));
        EXPECT_EQ(r.sent<NearbyRequest::Decide>().request,
                  (NearbyRequest{NearbyRequest::Decide{std::nullopt, false, nid(1)}}));
        // Declined: the host listing it once more does not bring the dialog back.
        r.poll_answered(offering());
        EXPECT_FALSE(r.w().modal_panel().has_value());
    }
}

TEST(NearbyCommands, TheKeyboardMovesBetweenChooseAndDecline) {
    NearbyRoot r;
    r.lay_out();
    r.poll_answered(offering());
    const auto& panel = r.w().modal_panel();
    ASSERT_TRUE(panel.has_value());
    EXPECT_FALSE(panel->second_focused); // Enter keeps meaning the confirmation
    send(r, morv_ui::Event::key_press(morv_ui::Key::Tab));
    send(r, morv_ui::Event::key_press(morv_ui::Key::Right));
    EXPECT_FALSE(panel->second_focused);
    send(r, morv_ui::Event::key_press(morv_ui::Key::Enter));
    // The destinations to choose from, and no decision yet.
    EXPECT_EQ(r.status(), msg("files-nearby-choose-destination"));
    for (const auto& request : r.tick()) {
        EXPECT_FALSE(std::holds_alternative<NearbyRequest::Decide>(request.request.value));
    }
}

TEST(NearbyCommands, ARunningTransferIsCancelledFromItsPanel) {
    for (const bool by_keyboard : {false, true}) {
        SCOPED_TRACE(by_keyboard ? "Enter" : "click");
        NearbyRoot r;
        r.lay_out();
        NearbyTransferStatus s;
        s.transfers = {transfer(4, transfer_state::kSending, 1'000, 250), transfer(5, 4)};
        r.poll_answered(s);
        EXPECT_FALSE(r.w().modal_panel().has_value()); // a transfer under way opens nothing

        // The application menu names each transfer under way, and only those.
        r.w().run_command(cmd::ShowAppMenu{});
        const auto labels = r.menu_labels();
        const std::string item = msg("files-nearby-transfer-menu", {{"name", "file4.txt"}});
        EXPECT_EQ(std::count(labels.begin(), labels.end(), item), 1);
        EXPECT_EQ(std::count(labels.begin(), labels.end(),
                             msg("files-nearby-transfer-menu", {{"name", "file5.txt"}})),
                  0);
        r.choose(item);
        if (r.w().context_menu().is_open()) {
            send(r, morv_ui::Event::key_press(morv_ui::Key::Escape)); // the menu, not the panel
        }

        const auto& panel = r.w().modal_panel();
        ASSERT_TRUE(panel.has_value());
        EXPECT_EQ(panel->title, msg("files-nearby-running-title", {{"name", "file4.txt"}}));
        EXPECT_EQ(panel->lines, (std::vector<std::string>{
                                    msg("files-nearby-running-device",
                                        {{"device", "Phone"}, {"percent", uint64_t{25}}})}));
        EXPECT_EQ(panel->confirm, ConfirmKind::NearbyCancel);
        if (by_keyboard) {
            send(r, morv_ui::Event::key_press(morv_ui::Key::Enter));
        } else {
            const auto button = panel_action_button_rect(r.w().widget_bounds(), panel);
            ASSERT_TRUE(button);
            click(r, *button);
        }
        EXPECT_FALSE(r.w().modal_panel().has_value());
        EXPECT_EQ(r.status(), msg("files-nearby-cancelled"));
        EXPECT_EQ(r.sent<NearbyRequest::Cancel>().request,
                  (NearbyRequest{NearbyRequest::Cancel{nid(4)}}));
    }
}
