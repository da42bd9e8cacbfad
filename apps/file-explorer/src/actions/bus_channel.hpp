#pragma once
// The outside channel: other processes of the user reach the window's published resources and
// actions over the session D-Bus. A thread of its own reads each call from the connection; the
// call waits in a queue, the window loop is woken (the toolkit's wake), and the UI thread
// answers it from the root widget's resource operations and sends the reply (serve). The two
// threads take turns on the connection under one lock; during a burst of calls the UI thread
// reads the connection itself and the bus thread stands aside. The root widget is touched on
// the UI thread only, and at most 256 calls wait for it; callers are served in turn (one call
// each, round by round), and the calls of a caller that left the bus are dropped unanswered.
// Until the bus daemon has said who runs a caller, a few of its calls wait (caller_gate.hpp);
// refusals wait until the connection has nothing else to write, and what the window writes and
// a busy daemon has not read yet stays bounded (the UI thread then answers no further call).
//
// Bus name io.morv.FileExplorer, object /io/morv/FileExplorer, interface
// io.morv.FileExplorer.Actions:
//   ListResources() -> s                       the resource tree as JSON
//   Resource(s address) -> s                   one resource as JSON (error when none)
//   Invoke(y type, s action_id, s payload) -> (s outcome, s text)
//       outcome "handled", "unhandled" or "refused" (text: the refusal)
//   InvokeAction(s address, s action, a{sv} arguments) -> (s outcome, s text)
//       encodes the action of the resource at the address with the arguments, then invokes it
//   Start(ay operation_id, y type, s action_id, s payload) -> (s outcome, s text)
//       outcome "completed", "started", "unhandled" or "refused"
//   Poll(ay operation_id) -> (b finished, b succeeded, s text)
//   Search(s text) -> s                        hits of the window's search catalogs, then the
//                                              published resources whose title holds the text
// Only callers running as the same user (or root) are answered.
#include <morv_base/clock.hpp>
#include <morv_ui/widget.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace file_explorer::actions {

inline constexpr const char* kBusName = "io.morv.FileExplorer";
inline constexpr const char* kBusPath = "/io/morv/FileExplorer";
inline constexpr const char* kBusInterface = "io.morv.FileExplorer.Actions";

class BusChannel {
public:
    struct Options {
        // The well-known name to own; when another process owns it the channel still answers
        // on its unique name.
        std::string bus_name = kBusName;
        // Asks the window loop to call serve() soon; called on the bus thread.
        std::function<void()> wake;
        // A bus address instead of the user's session bus (tests).
        std::string address;
        // Measures serve's budget; the system's monotonic clock when none is given (tests).
        std::shared_ptr<morv_base::Clock> clock = nullptr;
    };

    // Connects, publishes the object and starts the bus thread.
    static std::expected<std::unique_ptr<BusChannel>, std::string> open(Options options);
    ~BusChannel();
    BusChannel(const BusChannel&) = delete;
    BusChannel& operator=(const BusChannel&) = delete;

    // UI thread: answers the calls that are waiting, from the root widget, one caller's call
    // after another's. Returns how many. A turn answers at least one waiting call and takes no
    // further call once `budget` has passed since it began: the window draws between turns,
    // however many calls wait, and the `wake` of the options is called when some are left, so
    // the next turn comes at once. With a linger, a caller that sends its next call right after
    // an answer is served in the same turn: when no call waits the thread waits up to `linger`
    // for another, within the budget, so a burst of calls costs one layout and one frame
    // instead of one each. Without waiting calls it returns at once. Work an answer held
    // (after_answer.hpp) runs before any other call is answered, and before serve returns.
    size_t serve(morv_ui::Widget& root, std::chrono::microseconds linger = {},
                 std::chrono::microseconds budget = {});

    // The connection's unique name, and whether the well-known name is ours.
    const std::string& unique_name() const;
    bool owns_name() const;

    // What the channel keeps for its callers now: callers whose user the bus daemon was asked
    // for and the calls they hold meanwhile, refusals not sent yet, callers known, and calls
    // waiting for the window.
    struct Holding {
        size_t asking = 0;
        size_t held = 0;
        size_t refusals = 0;
        size_t known = 0;
        size_t waiting = 0;
    };
    Holding holding() const;

    struct State;

private:
    explicit BusChannel(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace file_explorer::actions
