#pragma once
// The interface through which the toolkit host carries nearby-send messages to and from a
// window's root widget (Widget::nearby_send_host). Its operations are declared by the nearby
// module; the toolkit only needs the type.
namespace morv_ui {

class NearbySendHost {
public:
    virtual ~NearbySendHost() = default;
};

} // namespace morv_ui
