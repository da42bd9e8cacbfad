#pragma once
// The interface through which the toolkit host carries nearby-send messages to and from a
// window's root widget (Widget::nearby_send_host). The window loop ticks it every turn and
// sends what the tick returns to the suite's host; each reply that comes back is handed to
// the message handler on the UI thread. A reply asks for no frame by itself: a handler whose
// message changed what the window shows marks its structure dirty, as any change does (most
// replies are status polls that change nothing, and an idle window draws nothing for them).
#include <runtime_collab/host_message.hpp>

#include <vector>

namespace morv_ui {

class NearbySendHost {
public:
    virtual ~NearbySendHost() = default;
    // Operation 0: the messages to send now (the root queues a status poll when one is due).
    virtual std::vector<runtime_collab::HostMessage> nearby_tick() = 0;
    // Operation 1: a message from the host.
    virtual void handle_nearby_message(const runtime_collab::HostMessage& message) = 0;
};

} // namespace morv_ui
