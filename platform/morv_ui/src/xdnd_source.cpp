// XDND source: a small modal loop on a display connection of our own. It owns XdndSelection
// through a hidden window, finds the XDND-aware window under the pointer by walking down from
// the root, sends Enter, Position, Leave and Drop, serves the selection as text/uri-list and
// waits a bounded time for Finished. X errors on this connection (a target that vanished) are
// recorded instead of ending the process; errors of other connections go to the handler that
// was installed before.
#include "xdnd_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <optional>

namespace morv_ui::dnd::detail {

namespace {

// The highest XDND version spoken here; each target gets the lower of this and its advertised
// version.
constexpr long kOurVersion = 5;
// The time between pointer queries, and also the longest wait for events within one loop turn.
constexpr auto kPollInterval = std::chrono::milliseconds(8);
// How long to wait for Finished after Drop before reporting Failed.
constexpr auto kFinishWait = std::chrono::seconds(5);
constexpr int kMaxDepth = 64; // window nesting walked under the pointer

// Process-wide state for the error handler. Only one Connection may be open at a time, because a
// second one would overwrite g_previous_handler with on_x_error.
Display* g_our_display = nullptr;
XErrorHandler g_previous_handler = nullptr;
bool g_error_seen = false;

// Errors on our display only set the flag and return 0, so Xlib goes on. Errors from other
// displays go to the earlier handler, or are ignored if there was none.
int on_x_error(Display* display, XErrorEvent* event) {
    if (display == g_our_display) {
        g_error_seen = true;
        return 0;
    }
    return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

// Our connection, with the error handler in place while it is open.
class Connection {
public:
    // The handler is installed only when the display opens, so a failed open leaves the process's
    // handler untouched.
    explicit Connection(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        if (display_ != nullptr) {
            g_our_display = display_;
            g_error_seen = false;
            g_previous_handler = XSetErrorHandler(on_x_error);
        }
    }
    // The display is closed before the handler is restored, so errors flushed out by the close
    // still reach on_x_error.
    ~Connection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
            XSetErrorHandler(g_previous_handler);
            g_our_display = nullptr;
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

// All thirteen atoms are fetched in one XInternAtoms call; the index order of out must match
// names.
struct Atoms {
    Atom aware, proxy, selection, enter, position, status, leave, drop, finished, copy, uri_list,
        targets, stamp;
    explicit Atoms(Display* d) {
        const char* names[] = {"XdndAware",         "XdndProxy",      "XdndSelection", "XdndEnter",
                               "XdndPosition",      "XdndStatus",     "XdndLeave",     "XdndDrop",
                               "XdndFinished",      "XdndActionCopy", "text/uri-list", "TARGETS",
                               "_MORV_UI_DRAG_TIME"};
        Atom out[13];
        // With only_if_exists False, atoms that do not exist yet are created rather than returned
        // as None.
        XInternAtoms(d, const_cast<char**>(names), 13, False, out);
        aware = out[0], proxy = out[1], selection = out[2], enter = out[3], position = out[4];
        status = out[5], leave = out[6], drop = out[7], finished = out[8], copy = out[9];
        uri_list = out[10], targets = out[11], stamp = out[12];
    }
};

// One window property of 32-bit items read as a single value, or none.
std::optional<unsigned long> property_value(Display* d, Window w, Atom name, Atom type) {
    // Reads one 32-bit item. Xlib returns format-32 data as an array of long, hence the unsigned
    // long read. The type must match exactly, and the property must hold exactly one item.
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc =
        XGetWindowProperty(d, w, name, 0, 1, False, type, &actual, &format, &count, &after, &data);
    std::optional<unsigned long> out;
    if (rc == Success && data != nullptr && actual == type && format == 32 && count == 1) {
        out = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return out;
}

// Equality compares only the aware window, so a changed proxy or version on the same window does
// not count as a new target.
struct Target {
    Window window = None;  // the XDND-aware window
    Window deliver = None; // where messages go (its proxy, or itself)
    // The negotiated version: at least 3 and at most kOurVersion.
    long version = 0;
    bool operator==(const Target& o) const { return window == o.window; }
};

struct Under {
    // Set when the pointer is over the caller's own window, which ends the drag with
    // OverOwnWindow.
    bool over_own = false;
    std::optional<Target> target;
};

// Walks from the root down through the windows under the point.
Under find_under(Display* d, const Atoms& atoms, Window root, Window own, int x, int y) {
    Under under;
    Window w = root;
    // Each step translates the root point into w and takes the child containing it. The walk stops
    // at a window with no child under the point, at our own window, at the first window
    // advertising XdndAware 3 or higher, or after 64 levels. An aware outer window therefore beats
    // any aware window inside it.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        int wx = 0, wy = 0;
        Window child = None;
        if (!XTranslateCoordinates(d, root, w, x, y, &wx, &wy, &child) || child == None) {
            return under;
        }
        w = child;
        if (w == own) {
            under.over_own = true;
            return under;
        }
        auto version = property_value(d, w, atoms.aware, XA_ATOM);
        // Versions below 3 are ignored and higher ones are clamped: an advertised 4 stays 4, and 7
        // becomes 5.
        if (version && *version >= 3) {
            Target t{w, w, std::min<long>(static_cast<long>(*version), kOurVersion)};
            // A proxy counts only when it names itself as its own proxy.
            if (auto p = property_value(d, w, atoms.proxy, XA_WINDOW)) {
                // The proxy window must carry an XdndProxy that names itself; otherwise messages
                // go to the aware window directly.
                auto back = property_value(d, *p, atoms.proxy, XA_WINDOW);
                if (back && *back == *p) {
                    t.deliver = *p;
                }
            }
            under.target = t;
            return under;
        }
    }
    return under;
}

class Session {
public:
    // The source window is a 1x1 off-screen InputOnly window with override-redirect, so no window
    // manager handles it. PropertyChangeMask lets server_time wait for its own notify.
    Session(Display* d, Window own, std::string_view uri_list)
        : d_(d), atoms_(d), root_(DefaultRootWindow(d)), own_(own), data_(uri_list) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        source_ = XCreateWindow(d_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWOverrideRedirect, &attrs);
        XSelectInput(d_, source_, PropertyChangeMask);
    }
    // Destroying the owner window also ends our ownership of XdndSelection.
    ~Session() { XDestroyWindow(d_, source_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DragEnd run();

private:
    Time server_time();
    void send(const Target& t, Atom type, long l1, long l2, long l3, long l4);
    void leave();
    void handle(const XEvent& ev);
    void answer_selection(const XSelectionRequestEvent& req);
    bool wait_readable(std::chrono::milliseconds timeout);
    void drain();

    Display* d_;
    Atoms atoms_;
    Window root_;
    Window own_;
    std::string data_;
    Window source_ = None;
    Time time_ = CurrentTime;
    std::optional<Target> target_;
    // True while a Position is outstanding. Only one Position is sent at a time, until the
    // matching Status arrives.
    bool waiting_status_ = false;
    // The accept bit of the most recent Status; it is reset on leave.
    bool accepted_ = false;
    // The last point a Position was sent for, so an unmoved pointer sends nothing.
    std::optional<std::pair<int, int>> sent_at_;
    bool finished_ = false;
    bool finished_ok_ = false;
};

// XWindowEvent blocks until that PropertyNotify arrives. Its time becomes the real timestamp used
// for selection ownership, Position and Drop.
Time Session::server_time() {
    // A zero-length append to a property of our window: the notify carries the server's time.
    XChangeProperty(d_, source_, atoms_.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(d_, source_, PropertyChangeMask, &ev);
    return ev.xproperty.time;
}

// l[0] always carries the source window, and the window field names the aware window even when the
// event goes to its proxy. XFlush sends the event at once rather than leaving it buffered.
void Session::send(const Target& t, Atom type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d_;
    ev.xclient.window = t.window;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(source_);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d_, t.deliver, False, NoEventMask, &ev);
    XFlush(d_);
}

// Leave goes out only when there is a target; all per-target state is cleared either way.
void Session::leave() {
    if (target_) {
        send(*target_, atoms_.leave, 0, 0, 0, 0);
    }
    target_.reset();
    waiting_status_ = false;
    accepted_ = false;
    sent_at_.reset();
}

// Only XdndSelection requests for text/uri-list or TARGETS are served. Every other request gets
// property None, which refuses it. A requestor that gives no property receives the data in a
// property named after the target.
void Session::answer_selection(const XSelectionRequestEvent& req) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d_;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    const Atom property = req.property != None ? req.property : req.target;
    if (req.selection == atoms_.selection && req.target == atoms_.uri_list) {
        XChangeProperty(d_, req.requestor, property, atoms_.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data_.data()),
                        static_cast<int>(data_.size()));
        reply.xselection.property = property;
    } else if (req.selection == atoms_.selection && req.target == atoms_.targets) {
        const Atom offered[] = {atoms_.targets, atoms_.uri_list};
        XChangeProperty(d_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        reply.xselection.property = property;
    }
    XSendEvent(d_, req.requestor, False, NoEventMask, &reply);
    XFlush(d_);
}

// Client messages count only when l[0] names the current target, so late messages from an earlier
// target are ignored. Bit 0 of l[1] is the accept flag of a Status.
void Session::handle(const XEvent& ev) {
    if (ev.type == SelectionRequest) {
        answer_selection(ev.xselectionrequest);
        return;
    }
    if (ev.type != ClientMessage || !target_ ||
        static_cast<Window>(ev.xclient.data.l[0]) != target_->window) {
        return;
    }
    if (ev.xclient.message_type == atoms_.status) {
        waiting_status_ = false;
        accepted_ = (ev.xclient.data.l[1] & 1) != 0;
    } else if (ev.xclient.message_type == atoms_.finished) {
        finished_ = true;
        // Targets below version 5 send no success flag in Finished, so their Finished counts as
        // success.
        finished_ok_ = target_->version < 5 || (ev.xclient.data.l[1] & 1) != 0;
    }
}

// XPending comes first because events already in Xlib's queue do not make the socket readable.
// Callers ignore the result: a timeout only paces the loop.
bool Session::wait_readable(std::chrono::milliseconds timeout) {
    if (XPending(d_) > 0) {
        return true;
    }
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

void Session::drain() {
    while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        handle(ev);
    }
}

// The steps run in order: get a timestamp, take XdndSelection, then check ownership, because
// another client's newer claim can win. Each loop turn handles events, queries the pointer and
// finds the target under it; releasing button 1 ends the loop.
DragEnd Session::run() {
    time_ = server_time();
    XSetSelectionOwner(d_, atoms_.selection, source_, time_);
    if (XGetSelectionOwner(d_, atoms_.selection) != source_) {
        return DragEnd::Failed;
    }
    for (;;) {
        wait_readable(kPollInterval);
        drain();
        Window r = None, child = None;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d_, root_, &r, &child, &x, &y, &wx, &wy, &mask)) {
            leave();
            return DragEnd::Declined; // the pointer went to another screen
        }
        const Under under = find_under(d_, atoms_, root_, own_, x, y);
        // This is checked before the button state, so releasing over our own window also ends as
        // OverOwnWindow.
        if (under.over_own) {
            leave();
            return DragEnd::OverOwnWindow;
        }
        if ((mask & Button1Mask) == 0) {
            break;
        }
        // On a change of target, the old one gets Leave and the new one gets Enter. Enter carries
        // the version in the top byte of l[1] with bit 0 clear, so the types listed in l[2..4] are
        // the full list: text/uri-list only.
        if (under.target != target_) {
            leave();
            if (under.target) {
                target_ = under.target;
                send(*target_, atoms_.enter, (target_->version << 24),
                     static_cast<long>(atoms_.uri_list), None, None);
            }
        }
        // Position is skipped while a Status is pending or when the point has not moved. The point
        // is packed with x in the high 16 bits: (300, 200) becomes 300*65536+200 = 19661000.
        if (target_ && !waiting_status_ && sent_at_ != std::pair{x, y}) {
            send(*target_, atoms_.position, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF),
                 static_cast<long>(time_), static_cast<long>(atoms_.copy));
            waiting_status_ = true;
            sent_at_ = std::pair{x, y};
        }
    }
    // Released. Give a late status a moment to arrive before deciding.
    if (target_ && waiting_status_) {
        // 200 ms of grace, polled in 8 ms steps.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (waiting_status_ && std::chrono::steady_clock::now() < until) {
            wait_readable(kPollInterval);
            drain();
        }
    }
    // With no target, or a last Status that refused, the drop is declined.
    if (!target_ || !accepted_) {
        leave();
        return DragEnd::Declined;
    }
    // Drop carries the same timestamp under which XdndSelection was taken.
    send(*target_, atoms_.drop, 0, static_cast<long>(time_), 0, 0);
    const auto until = std::chrono::steady_clock::now() + kFinishWait;
    while (!finished_ && std::chrono::steady_clock::now() < until) {
        wait_readable(kPollInterval);
        drain();
    }
    // No Finished within kFinishWait gives Failed; no Leave follows the Drop.
    if (!finished_) {
        return DragEnd::Failed;
    }
    return finished_ok_ ? DragEnd::Taken : DragEnd::Declined;
}

// Unreserved URI characters plus '/', which stays literal so path separators survive.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::string file_uri(std::string_view absolute_path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (char ch : absolute_path) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Uses a connection of its own to display_name and fails if that cannot open.
DragEnd offer_uri_list(const std::string& display_name, unsigned long own,
                       std::string_view uri_list) {
    Connection connection(display_name);
    if (connection.get() == nullptr) {
        return DragEnd::Failed;
    }
    Session session(connection.get(), static_cast<Window>(own), uri_list);
    const DragEnd end = session.run();
    // XSync waits until the server has processed every request sent, so errors from them arrive
    // while on_x_error is still installed. Locals are then destroyed in reverse order: the
    // Session's window before the Connection closes.
    XSync(connection.get(), False);
    return end;
}

} // namespace morv_ui::dnd::detail
