#pragma once
// The window's nearby session: the nearby client, the file the device chooser was opened for,
// the file an invoked send queued last, and the offer dialog that is open (with where its
// button was drawn, under which the destination menu opens). It turns the client's events into
// what the window shows (dialogs and status texts) and carries out the user's decisions; the
// window reaches it through a narrow context and builds the menus, whose items are commands.
#include "nearby/host_socket_watch.hpp"
#include "nearby/nearby_client.hpp"
#include "panels/modal_panel.hpp"

#include <morv_base/clock.hpp>
#include <morv_ui/geometry.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::nearby {

// What the session needs of the window around it.
struct NearbySessionContext {
    // Shows a status text; a failure's text stays longer.
    std::function<void(std::string)> status;
    std::function<void(std::string)> failure;
    // Replaces any open panel, or closes it.
    std::function<void(panels::ModalPanel)> open_panel;
    std::function<void()> close_panel;
    // Shows new contents in the panel that is open (as it is: no focus or input moves).
    std::function<void(panels::ModalPanel)> update_panel;
    // The window's layout changed.
    std::function<void()> changed;
    // Where the open panel's action button is drawn, if it is.
    std::function<std::optional<morv_ui::Rect>()> panel_button;
    // The device chooser's reply: the listed devices, to be offered in a menu.
    std::function<void(const std::vector<NearbyDevice>&)> show_devices;
    // The host answered a send: none when it was queued, else why not.
    std::function<void(std::optional<std::string>)> send_answered;
};

class NearbySession {
public:
    NearbySession(std::string app_id, std::shared_ptr<morv_base::Clock> clock,
                  NearbySessionContext context);

    const NearbyClient& client() const { return client_; }
    // The client itself, for the published actions' requests.
    NearbyClient& client() { return client_; }
    // The file the device chooser sends.
    const std::optional<std::filesystem::path>& send_source() const { return send_source_; }
    // The file that an invoked send queued last.
    const std::optional<std::filesystem::path>& sending() const { return sending_; }
    void note_invoked_send(std::filesystem::path file) { sending_ = std::move(file); }
    // Where the offer dialog's button was drawn (none before an offer was shown).
    const std::optional<morv_ui::Rect>& offer_anchor() const { return offer_anchor_; }

    // --- The host's side ---------------------------------------------------------------
    // Asks the host only while its socket is there, watched for with `wake` run when it comes
    // or goes. With no socket path there never is a host; where the folder can't be watched,
    // the host is asked on the usual schedule.
    void watch_host(const std::filesystem::path& socket, HostSocketWatch::Wake wake);
    // Gives up unanswered requests, queues a status poll when one is due, and hands over
    // every queued request.
    std::vector<runtime_collab::HostMessage> tick();
    void handle_message(const runtime_collab::HostMessage& message);
    // Shows what the events say: the device menu, the offer and failed-transfer dialogs,
    // status texts, the end of an invoked send.
    void apply(std::vector<NearbyEvent> events);
    // The open panel is about to go: an offer dialog among them was not decided, and the
    // offer comes back after a pause.
    void panel_leaving();

    // --- The user's decisions ------------------------------------------------------------
    // Asks for the devices to send the one selected file to (none or several: a status).
    void choose_device_for(const std::vector<std::filesystem::path>& selected);
    // Sends the file the chooser was opened for, else the one selected file.
    void send_to(const NearbyId& device, const std::vector<std::filesystem::path>& selected);
    // Accepts into a destination (none declines) and closes the panel.
    void accept(const NearbyId& transfer, std::optional<NearbyId> destination, bool remember);
    // A decision another program sent: the offer's dialog, if it is open, closes; nothing else
    // is said, the program has its answer.
    void decide(const NearbyId& transfer, std::optional<NearbyId> destination, bool remember);
    void retry(const NearbyId& transfer);
    void cancel(const NearbyId& transfer);
    // Declines the offer whose dialog is open, and closes the panel.
    void decline_offer();
    // Opens the panel of a transfer under way; false when it has ended since. While it is
    // open it follows the transfer (how far it is), and it closes when the transfer ends.
    bool show_transfer(const NearbyId& transfer);

private:
    // Brings the open transfer panel up to the client's last snapshot.
    void follow_running_panel();

    std::shared_ptr<morv_base::Clock> clock_;
    NearbySessionContext context_;
    NearbyClient client_;
    std::unique_ptr<HostSocketWatch> host_watch_;
    std::optional<std::filesystem::path> send_source_;
    std::optional<std::filesystem::path> sending_;
    // The transfer whose offer dialog is open, and where that dialog's button was drawn.
    std::optional<NearbyId> offer_panel_;
    std::optional<morv_ui::Rect> offer_anchor_;
    // The transfer whose panel is open, and that panel as last shown.
    std::optional<NearbyId> running_panel_;
    panels::ModalPanel running_shown_;
};

} // namespace file_explorer::nearby
