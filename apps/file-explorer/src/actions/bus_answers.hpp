#pragma once
// The answers of the outside channel: each call that reaches the window over the session bus
// (see bus_channel.hpp for the interface) gets its reply from the root widget's resource
// operations, on the UI thread. What carries calls and replies between the bus and the UI
// thread is the channel's own business (bus_channel.cpp).
#include <morv_actions/actions.hpp>
#include <morv_ui/widget.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::actions {

inline constexpr const char* kBusErrorUnknownResource =
    "io.morv.FileExplorer.Error.UnknownResource";
inline constexpr const char* kBusErrorFailed = "io.morv.FileExplorer.Error.Failed";

enum class BusMethod : uint8_t { List, Resource, Invoke, InvokeAction, Start, Poll, Search };

// One call as read off the bus: its method and arguments (`first` and `second` are its texts
// in the order of the method's signature).
struct BusCall {
    explicit BusCall(BusMethod m) : method(m) {}
    BusMethod method = BusMethod::List;
    uint8_t type = 0;
    std::string first, second;
    morv_actions::ActionArgs args;
    morv_ui::OperationId id{};
};

// A reply in one of the interface's shapes: "s" (Text), "ss" (Pair), "bbs" (Poll) or an
// error named `error_name` with the text `first`.
struct BusReply {
    enum class Shape : uint8_t { Text, Pair, Poll, Error };
    Shape shape = Shape::Text;
    std::string first, second;
    bool finished = false, succeeded = false;
    std::string error_name;
};

// A root that writes the description of the resource at an address itself (what a Resource
// call answers), with the same bytes as describing its resource_for, but without building it.
class ResourceDescriber {
public:
    virtual ~ResourceDescriber() = default;
    // describe_resources of the one resource at the address, or none when there is none.
    virtual std::optional<std::string> describe_resource(std::string_view address) const = 0;
};

// UI thread: the reply to one call, from the root widget. A call that fails inside the root
// is answered with an error reply; nothing is thrown.
BusReply answer_bus_call(morv_ui::Widget& root, const BusCall& call);

} // namespace file_explorer::actions
