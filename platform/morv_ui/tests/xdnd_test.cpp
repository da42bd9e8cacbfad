// Drags out of the window to other X11 applications. Under an Xvfb of its own the test shows an
// SDL window and a small XDND drop target of its own (another display connection on a thread),
// drives the pointer with xdotool, and checks what start_file_drag answers and which URIs the
// target received.
#include <morv_ui/desktop.hpp>

#include <SDL.h>
#include <gtest/gtest.h>
// Xlib defines macros (None, Bool, Status) that the headers above must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs a program to its end; false when it cannot run or fails.
bool run(std::vector<std::string> args) {
    // args is taken by value so that data() yields the mutable char* execvp needs; if exec fails,
    // the child exits with 127 instead of running on as a copy of the test.
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Success needs a normal exit with status 0; a failed fork (child -1) also gives false.
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// An Xvfb that picks a free display itself; stopped when the test ends.
class Xvfb {
public:
    // Xvfb picks a free display and, through -displayfd, writes its number and a newline to the
    // pipe's write end.
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The child keeps only the write end and passes its descriptor number on the command
            // line.
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Reads one byte at a time until the newline, waiting at most 20s for each byte; end of
        // file or a timeout stops early.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        // If no number was read, display_ stays empty and the test treats that as failure.
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    // Stops the server and reaps it; there is nothing to stop if the pipe or the fork failed.
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A drop target window that accepts (or refuses) text/uri-list and records what it saw.
class DropTarget {
public:
    // The X connection lives only on the thread; the constructor blocks until the window is mapped
    // or the display fails to open, for at most 30s.
    DropTarget(std::string display, bool accept) : accept_(accept) {
        thread_ = std::thread([this, display] { serve(display); });
        wait([&] { return ready_ || failed_; });
    }
    ~DropTarget() {
        // The serve loop checks stop_ again at least every 10ms, so join returns promptly.
        stop_ = true;
        thread_.join();
    }
    // Also false when the constructor's 30s wait ran out before the thread reported.
    bool ok() {
        std::lock_guard lock(m_);
        return ready_ && !failed_;
    }
    // Each waits (bounded) for what the target saw; false when it never came.
    bool wait_for_position() {
        return wait([&] { return positions_ > 0; });
    }
    bool wait_for_data() {
        return wait([&] { return !received_.empty(); });
    }
    bool wait_for_leave() {
        return wait([&] { return left_; });
    }
    bool dropped() {
        std::lock_guard lock(m_);
        return dropped_;
    }
    bool entered_with_uri_list() {
        std::lock_guard lock(m_);
        return uri_list_offered_;
    }
    std::string received() {
        std::lock_guard lock(m_);
        return received_;
    }

private:
    // The predicates run with m_ held, so they read consistently the fields the serve thread
    // changes through note.
    bool wait(const std::function<bool()>& pred) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, 30s, pred);
    }
    // Each change is made under the lock, and the waiters are woken after the lock is released.
    void note(const std::function<void()>& change) {
        {
            std::lock_guard lock(m_);
            change();
        }
        cv_.notify_all();
    }

    // Sends an XDND reply to the source window: l[0] names this target, l[1] carries the accept or
    // success flag, and l[4] the action.
    void reply(Display* d, Window self, Window source, Atom type, long l1, long l4) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = source;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(self);
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[4] = l4;
        XSendEvent(d, source, False, NoEventMask, &ev);
        XFlush(d);
    }

    void serve(const std::string& display) {
        Display* d = XOpenDisplay(display.c_str());
        if (d == nullptr) {
            note([&] { failed_ = true; });
            return;
        }
        auto atom = [&](const char* name) {
            return XInternAtom(d, name, False);
        };
        const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"),
                   position = atom("XdndPosition"), status = atom("XdndStatus"),
                   leave = atom("XdndLeave"), drop = atom("XdndDrop"),
                   finished = atom("XdndFinished"), copy = atom("XdndActionCopy"),
                   selection = atom("XdndSelection"), uri_list = atom("text/uri-list"),
                   into = atom("DROPPED");
        // At x=500 and 300 wide, the window covers 500..800, so the pointer at (600,100) lands on
        // it, clear of the SDL window at 0..300.
        const Window self = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 0, 300, 300, 0, 0, 0);
        // XdndAware holds the protocol version this target speaks.
        const long version = 5;
        XChangeProperty(d, self, aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(d, self);
        // Synced before reporting ready, so the mapped window is known to the server before the
        // test starts a drag.
        XSync(d, False);
        note([&] { ready_ = true; });
        Window source = None;
        while (!stop_) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            // Sleeps only when Xlib has nothing buffered, and for at most 10ms, so a set stop_ is
            // seen quickly.
            if (XPending(d) == 0) {
                ::poll(&p, 1, 10);
            }
            while (XPending(d) > 0) {
                XEvent ev;
                XNextEvent(d, &ev);
                // The answer to the conversion requested on drop: the data now sits in this
                // window's DROPPED property.
                if (ev.type == SelectionNotify && ev.xselection.property == into) {
                    Atom type = None;
                    int format = 0;
                    unsigned long count = 0, after = 0;
                    unsigned char* data = nullptr;
                    // Reads up to 65536 32-bit units and deletes the property; for 8-bit text,
                    // count is the number of bytes.
                    XGetWindowProperty(d, self, into, 0, 65536, True, AnyPropertyType, &type,
                                       &format, &count, &after, &data);
                    std::string text(reinterpret_cast<char*>(data), count);
                    XFree(data);
                    note([&] { received_ = text; });
                    // The source is told the drop finished, with success and the copy action, only
                    // once the data is in hand.
                    reply(d, self, source, finished, 1, static_cast<long>(copy));
                    continue;
                }
                if (ev.type != ClientMessage) {
                    continue;
                }
                const auto& m = ev.xclient;
                // Every XDND client message names its source window in l[0]; the latest one is
                // where replies go.
                source = static_cast<Window>(m.data.l[0]);
                if (m.message_type == enter) {
                    // Only the three types carried in the Enter message itself are checked.
                    const bool offered = static_cast<Atom>(m.data.l[2]) == uri_list ||
                                         static_cast<Atom>(m.data.l[3]) == uri_list ||
                                         static_cast<Atom>(m.data.l[4]) == uri_list;
                    note([&] { uri_list_offered_ = offered; });
                } else if (m.message_type == position) {
                    // Every position message gets a status: accept with copy, or refuse with no
                    // action, depending on accept_.
                    reply(d, self, source, status, accept_ ? 1 : 0,
                          accept_ ? static_cast<long>(copy) : 0);
                    note([&] { ++positions_; });
                } else if (m.message_type == leave) {
                    note([&] { left_ = true; });
                } else if (m.message_type == drop) {
                    note([&] { dropped_ = true; });
                    // Asks the source to convert XdndSelection to text/uri-list into DROPPED,
                    // using the timestamp from the drop message.
                    XConvertSelection(d, selection, uri_list, into, self,
                                      static_cast<Time>(m.data.l[2]));
                    XFlush(d);
                }
            }
        }
        XCloseDisplay(d);
    }

    const bool accept_;
    std::thread thread_;
    // Atomic because the destructor writes it without taking m_.
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool ready_ = false, failed_ = false;
    // Counts position messages; the test only waits for the first one.
    int positions_ = 0;
    bool left_ = false, dropped_ = false, uri_list_offered_ = false;
    std::string received_;
};

bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run(std::move(args));
}

TEST(DragOut, OffersFilesToAnotherApplicationAsUriList) {
    // Skipped rather than failed when either tool is missing.
    if (!run({"sh", "-c", "command -v Xvfb >/dev/null && command -v xdotool >/dev/null"})) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb reported no display";
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    // No session bus: keep SDL from starting one of its own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Forces SDL's X11 driver so the window lives on the Xvfb display set above.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("source", 0, 0, 300, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Handles the new window's pending events before the drag code is given the window.
    SDL_PumpEvents();
    // Drags start from this window; it is unset again before the window is destroyed.
    morv_ui::dnd::set_drag_window(window);

    // Paths with a space, bytes outside ASCII, and the URI delimiters '#' and '%'.
    const std::vector<std::filesystem::path> paths = {"/tmp/a b.txt", "/tmp/\xC3\xBC",
                                                      "/tmp/raw\xFF#%"};
    // Each byte that needs escaping is percent-encoded byte for byte, and every URI ends in CRLF.
    const std::string uris =
        "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%BC\r\nfile:///tmp/raw%FF%23%25\r\n";

    // Over our own window nothing is offered: the drag stays the window's.
    ASSERT_TRUE(xdotool({"mousemove", "100", "100"}));
    // The pointer rests on the source window and no other window is under it.
    EXPECT_EQ(morv_ui::dnd::start_file_drag(paths), morv_ui::dnd::FileDragResult::StaysInWindow);

    // result and received are what the main thread must see for the case; received is empty
    // wherever no drop happens.
    const struct {
        const char* name;
        bool accept;
        // What the user does once the target saw the drag: release, or come back home.
        std::vector<std::string> then;
        morv_ui::dnd::FileDragResult result;
        std::string received;
    } cases[] = {
        {"accepting target", true, {"mouseup", "1"}, morv_ui::dnd::FileDragResult::Taken, uris},
        // Released out there: the drag is over, nothing stays with the window.
        {"refusing target", false, {"mouseup", "1"}, morv_ui::dnd::FileDragResult::Ended, ""},
        {"back over our window",
         true,
         {"mousemove", "100", "100"},
         morv_ui::dnd::FileDragResult::StaysInWindow,
         ""},
    };
    // Each case gets a fresh target, so its records start out empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DropTarget target(xvfb.display(), c.accept);
        ASSERT_TRUE(target.ok());
        // Presses inside the source window, then moves onto the target at (600,100) with the
        // button held.
        ASSERT_TRUE(
            xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "600", "100"}));
        // The drag is driven on this thread while the user thread waits for the target's first
        // position and then acts, as a person would once the target has reacted.
        std::thread user([&] {
            target.wait_for_position();
            xdotool(c.then);
        });
        const morv_ui::dnd::FileDragResult result = morv_ui::dnd::start_file_drag(paths);
        user.join();
        // Releases the button in case the case's action did not, so the next case starts with it
        // up.
        xdotool({"mouseup", "1"});
        // Drains the events the drag left for the SDL window.
        SDL_PumpEvents();
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(target.entered_with_uri_list());
        // Taken means the drop must bring the full uri-list; any other result means the target saw
        // Leave and never a drop.
        if (c.result == morv_ui::dnd::FileDragResult::Taken) {
            EXPECT_TRUE(target.wait_for_data());
        } else {
            EXPECT_TRUE(target.wait_for_leave());
            EXPECT_FALSE(target.dropped());
        }
        EXPECT_EQ(target.received(), c.received);
    }
    morv_ui::dnd::set_drag_window(nullptr);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
