// The session-bus channel's connection: the bus thread reads calls and queues them; the UI
// thread has them answered in serve() (bus_answers.cpp builds the replies from the root
// widget) and sends the replies itself. See bus_channel.hpp for the interface.
#include "actions/bus_channel.hpp"

#include "actions/after_answer.hpp"
#include "actions/bus_answers.hpp"
#include "actions/caller_gate.hpp"
#include "actions/turn_queue.hpp"

#include <morv_base/clock.hpp>
#include <morv_base/utf8.hpp>

#include <spdlog/spdlog.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <linux/sockios.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace file_explorer::actions {

namespace {

// Bounds on what a caller may hand over: payloads and addresses are small texts.
constexpr size_t kMaxText = 64 * 1024;
constexpr size_t kMaxArguments = 64;
constexpr size_t kMaxWaitingCalls = 256;
constexpr const char* kTooManyCalls = "the window has too many calls waiting";
// Output. A bus daemon busy with a flood may read what the window writes slower than the
// window makes it, and it would pile up here, ahead of every later answer. The socket keeps
// little of it (the bus library gives it megabytes). The UI thread answers a further call only
// while the socket holds less than kAnswerRoom to write and nothing waits in the connection's
// queue (answers can be large); refusals kept for later (caller_gate.hpp) go only below
// kQuietOutput, so answers go first; and beyond kMaxQueuedOutput messages in the queue the bus
// thread reads no further message (each may be refused at once). What the window has not read
// waits in the daemon. While answers or refusals wait for room, the bus thread looks again
// every few milliseconds.
constexpr int kSocketOutput = 256 * 1024;
constexpr int kAnswerRoom = 64 * 1024;
constexpr int kQuietOutput = 16 * 1024;
constexpr uint64_t kMaxQueuedOutput = 1024;
constexpr int kOutputRetryMs = 5;
// The UI thread looks at the socket again once it has written this much since it last looked
// (a look costs a system call, and a caller that calls in turn gets small answers).
constexpr size_t kLookAgain = 16 * 1024;
// After this many messages read, the bus thread hands the memory a burst left free back to the
// system once the connection has been quiet for a second (see trim_after_burst).
constexpr uint64_t kBurstMessages = 4096;
constexpr int kQuietMs = 1000;

// Set on the UI thread while it serves: calls it reads itself need no signal to reach it.
thread_local bool t_serving = false;

// A call waiting for the UI thread. `message` is referenced and only ever touched on the bus
// thread; the UI thread carries it along untouched.
struct WaitingCall {
    sd_bus_message* message = nullptr;
    BusCall call;
};

// Whether two calls invoke the same action with the same payload.
bool same_invoke(const BusCall& a, const BusCall& b) {
    return a.method == BusMethod::Invoke && b.method == BusMethod::Invoke && a.type == b.type &&
           a.first == b.first && a.second == b.second;
}

// An answer on its way back to the call's sender.
struct ReadyReply {
    sd_bus_message* message = nullptr;
    BusReply reply;
};

// Reads a call's arguments; fails with the error its caller is given.
using ReadCall = int (*)(sd_bus_message* m, BusCall& call, sd_bus_error* error);

// A call that waits until the bus daemon has said who sent it, read already.
struct HeldCall {
    sd_bus_message* message = nullptr;
    BusCall call{BusMethod::List};
};

// Whether a call is light enough to wait for its refusal (caller_gate.hpp): its texts and
// arguments take at most 1 KiB.
bool light(const BusCall& call) {
    constexpr size_t kLight = 1024;
    size_t bytes = call.first.size() + call.second.size();
    for (const auto& [name, value] : call.args.values()) {
        bytes += name.size() + 16;
        if (const auto* text = std::get_if<std::string>(&value)) {
            bytes += text->size();
        }
    }
    return bytes <= kLight;
}

constexpr const char* kAccessDenied = "only processes of the same user may use this window";

int refuse_caller(sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, kAccessDenied);
}

int on_caller_known(sd_bus_message* reply, void* userdata, sd_bus_error* error);

} // namespace

// The request to the bus daemon for the user of a caller, pending.
struct CallerQuestion {
    BusChannel::State* state = nullptr;
    std::string name;
    sd_bus_slot* slot = nullptr;
};

using Gate = CallerGate<HeldCall, CallerQuestion>;

struct BusChannel::State {
    // The connection is used by the bus thread (reading calls) and by the UI thread (sending
    // the answers it made); `bus_mutex` serializes every use of it. The bus thread never holds
    // it while it waits for input, and lets go of it after each message it reads while the UI
    // thread waits for it (`ui_waiting`): reading a flood of calls must not hold answers back.
    std::mutex bus_mutex;
    std::atomic<int> ui_waiting{0};
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    // The bus daemon's word that a connection left, so its waiting calls are dropped.
    sd_bus_slot* departures = nullptr;
    int wake_fd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::function<void()> wake;
    // Measures the UI thread's budget for one turn of serving.
    std::shared_ptr<morv_base::Clock> clock;
    std::string unique_name;
    bool owns_name = false;
    // Callers by unique name (never reused on one bus): those known, and those whose user the
    // bus daemon was asked for, with the few calls each holds meanwhile (caller_gate.hpp).
    Gate gate;

    // Calls waiting for the UI thread, served in turn by sender; `calls_fd` becomes readable
    // when one is queued, so a UI thread that waits for the connection also wakes when the bus
    // thread took the call.
    std::mutex mutex;
    std::atomic<size_t> waiting{0};
    TurnQueue<WaitingCall> calls{kMaxWaitingCalls};
    int calls_fd = -1;
    // Whether `calls_fd` was written since the UI thread last emptied it.
    std::atomic<bool> calls_signalled{false};
    int bus_fd = -1;
    // Set while the UI thread reads the connection itself between the calls of a burst; the
    // bus thread then leaves the connection alone, so a call is read, answered and replied to
    // on one thread without a hand-over.
    std::atomic<bool> ui_reading{false};
    // How many messages the connection holds to write (kept after each use of it), and how
    // many were read since the memory of the last burst was handed back.
    std::atomic<uint64_t> queued_output{0};
    uint64_t read_since_trim = 0;
    // Whether refusals kept for later wait for the connection to have room (bus thread), and
    // whether the UI thread stopped answering for lack of it.
    bool refusals_left = false;
    std::atomic<bool> answers_held{false};
    // UI thread: what the last look at the socket found, and what it wrote since.
    bool room_at_look = true;
    size_t written_since_look = 0;

    ~State() {
        for (auto& c : calls.drop_all()) {
            sd_bus_message_unref(c.message);
        }
        for (auto& settled : gate.drop_all()) {
            release(settled);
        }
        if (slot != nullptr) {
            sd_bus_slot_unref(slot);
        }
        if (departures != nullptr) {
            sd_bus_slot_unref(departures);
        }
        if (bus != nullptr) {
            sd_bus_flush_close_unref(bus);
        }
        if (wake_fd >= 0) {
            ::close(wake_fd);
        }
        if (calls_fd >= 0) {
            ::close(calls_fd);
        }
    }

    void signal_bus_thread() const {
        const uint64_t one = 1;
        ssize_t ignored = ::write(wake_fd, &one, sizeof one);
        (void)ignored;
    }

    // Bus thread (or the UI thread reading the connection): a call came in. Only callers
    // running as our user (or root) are answered. The bus daemon is asked once per caller,
    // without waiting for its answer: a flood of calls may stand between the question and
    // the answer, and the connection is not held meanwhile. A few of the caller's calls wait
    // for it, and so do the refusals of the rest (caller_gate.hpp).
    int admit(sd_bus_message* m, ReadCall read, sd_bus_error* error) {
        const char* sender = sd_bus_message_get_sender(m);
        if (sender == nullptr) {
            return refuse_caller(error);
        }
        HeldCall held{m, BusCall{BusMethod::List}};
        if (int r = read(m, held.call, error); r < 0 || sd_bus_error_is_set(error)) {
            return r;
        }
        const bool is_light = light(held.call);
        auto admitted = gate.admit(sender, std::move(held), is_light);
        if (admitted.displaced) {
            refuse_too_many(admitted.displaced->message, std::move(admitted.displaced->call));
            sd_bus_message_unref(admitted.displaced->message);
        }
        switch (admitted.verdict) {
        case Gate::Verdict::Pass:
            return enqueue(m, std::move(admitted.call->call), error);
        case Gate::Verdict::Deny:
            return refuse_caller(error);
        case Gate::Verdict::TooMany:
            return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, kTooManyCalls);
        case Gate::Verdict::Wait:
            sd_bus_message_ref(m);
            if (admitted.ask != nullptr) {
                ask_about(sender, *admitted.ask);
            }
            return 1; // answered later
        }
        return refuse_caller(error);
    }

    // Asks the bus daemon which user runs a caller; when the question cannot be sent, the
    // caller is refused.
    void ask_about(const std::string& name, CallerQuestion& question) {
        question.state = this;
        question.name = name;
        if (sd_bus_call_method_async(bus, &question.slot, "org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixUser", on_caller_known, &question, "s",
                                     name.c_str()) < 0) {
            caller_known(name, Gate::Word::Denied);
        }
    }

    // The bus daemon said which user runs a caller, or that it left: the calls that waited
    // for it are queued or refused, or dropped unanswered.
    void caller_known(const std::string& name, Gate::Word word) {
        auto settled = gate.settle(name, word);
        if (word != Gate::Word::Gone) {
            for (auto& [message, call] : settled.calls) {
                sd_bus_error error = SD_BUS_ERROR_NULL;
                const int r = word == Gate::Word::Allowed
                                  ? enqueue(message, std::move(call), &error)
                                  : refuse_caller(&error);
                reply_failure(message, r, error);
            }
            for (auto& [message, call] : settled.refused) { // only when denied
                sd_bus_reply_method_errorf(message, SD_BUS_ERROR_ACCESS_DENIED, "%s",
                                           kAccessDenied);
            }
        }
        release(settled);
    }

    // Sends the error a call's handling ended with, if any.
    static void reply_failure(sd_bus_message* message, int r, sd_bus_error& error) {
        if (sd_bus_error_is_set(&error)) {
            sd_bus_reply_method_error(message, &error);
        } else if (r < 0) {
            sd_bus_reply_method_errno(message, r, nullptr);
        }
        sd_bus_error_free(&error);
    }

    // A call refused for being one too many: a light one's refusal waits until the connection
    // has nothing else to write (and is never sent if its caller leaves first); another is
    // refused now. Takes its own reference to the message.
    void refuse_too_many(sd_bus_message* message, BusCall call) {
        const char* sender = sd_bus_message_get_sender(message);
        const bool is_light = light(call);
        auto back =
            gate.defer_refusal(sender != nullptr ? sender : "",
                               HeldCall{sd_bus_message_ref(message), std::move(call)}, is_light);
        if (back) {
            sd_bus_reply_method_errorf(back->message, SD_BUS_ERROR_LIMITS_EXCEEDED, "%s",
                                       kTooManyCalls);
            sd_bus_message_unref(back->message);
        }
    }

    // Bus thread: sends the refusals kept for later while the connection has nothing else to
    // write. Returns whether some are left.
    bool send_refusals() {
        while (gate.refusals_ready()) {
            if (!output_below(kQuietOutput)) {
                return true;
            }
            for (int i = 0; i < 16; ++i) {
                auto next = gate.next_refusal();
                if (!next) {
                    break;
                }
                sd_bus_reply_method_errorf(next->message, SD_BUS_ERROR_LIMITS_EXCEEDED, "%s",
                                           kTooManyCalls);
                sd_bus_message_unref(next->message);
            }
            note_output();
        }
        return false;
    }

    // Lets go of what waited for a caller, and of the question about it.
    static void release(Gate::Settled& settled) {
        for (auto* calls : {&settled.calls, &settled.refused}) {
            for (auto& held : *calls) {
                sd_bus_message_unref(held.message);
            }
            calls->clear();
        }
        if (settled.question) {
            settled.question->slot = sd_bus_slot_unref(settled.question->slot);
        }
    }

    // Queues the call for the UI thread and wakes the window loop. A window that stopped
    // answering (a long operation on the UI thread) keeps a bounded queue: callers beyond it
    // are told so at once instead of piling up, and a caller with fewer calls waiting takes
    // the place of the newest call of the one with the most (turn_queue.hpp).
    int enqueue(sd_bus_message* m, BusCall call, sd_bus_error* error) {
        std::optional<WaitingCall> displaced;
        std::optional<WaitingCall> refused;
        {
            std::lock_guard lock(mutex);
            const char* sender = sd_bus_message_get_sender(m);
            auto pushed = calls.push(sender != nullptr ? sender : "", {m, std::move(call)});
            if (pushed) {
                sd_bus_message_ref(m);
                displaced = std::move(*pushed);
                waiting.store(calls.size());
            } else {
                refused = std::move(pushed.error());
            }
        }
        if (displaced) {
            refuse_too_many(displaced->message, std::move(displaced->call));
            sd_bus_message_unref(displaced->message);
        }
        if (refused) {
            refuse_too_many(m, std::move(refused->call));
            return 1; // answered now or later
        }
        if (t_serving) {
            return 1; // read by the serving UI thread itself, which answers it next
        }
        calls_signalled.store(true);
        const uint64_t one = 1;
        ssize_t ignored = ::write(calls_fd, &one, sizeof one);
        (void)ignored;
        if (!ui_reading.load()) { // else the UI thread is serving and sees the call
            wake_window();
        }
        return 1; // answered later
    }

    // Bus thread (or the UI thread reading the connection): a connection left the bus. Its
    // waiting calls are dropped unanswered: their work would be done for no one.
    void caller_left(const char* name) {
        auto settled = gate.leave(name);
        release(settled);
        std::vector<WaitingCall> gone;
        {
            std::lock_guard lock(mutex);
            gone = calls.drop(name);
            waiting.store(calls.size());
        }
        for (auto& c : gone) {
            sd_bus_message_unref(c.message);
        }
    }

    // UI thread: the next call to answer, the next sender's turn.
    std::optional<WaitingCall> take_call() {
        std::lock_guard lock(mutex);
        if (calls_signalled.exchange(false)) {
            uint64_t count = 0;
            ssize_t ignored = ::read(calls_fd, &count, sizeof count);
            (void)ignored;
        }
        auto next = calls.take();
        waiting.store(calls.size());
        return next;
    }

    void wake_window() const {
        if (wake) {
            try {
                wake();
            } catch (...) {
            }
        }
    }

    // UI thread: takes the connection, ahead of the bus thread's next message.
    std::unique_lock<std::mutex> lock_bus_for_ui() {
        ui_waiting.fetch_add(1);
        std::unique_lock lock(bus_mutex);
        ui_waiting.fetch_sub(1);
        return lock;
    }

    // Bus thread: reads and dispatches what the connection holds, one message at a time,
    // stepping aside while the UI thread waits for the connection. Stops when the UI thread
    // reads the connection itself. Returns sd_bus_process's last result.
    // While the connection holds too much to write, it is only processed when `writable`
    // (the bus library writes before it reads) and stops there.
    int process_input(bool writable) {
        int r = 0;
        do {
            while (ui_waiting.load() > 0) {
                std::this_thread::yield();
            }
            std::lock_guard lock(bus_mutex);
            if (queued_output.load() > kMaxQueuedOutput && !writable) {
                return 0;
            }
            writable = false;
            r = sd_bus_process(bus, nullptr);
            note_output();
            read_since_trim += r > 0 ? 1 : 0;
            if (r <= 0 || read_since_trim % 64 == 0) {
                release_output_waits();
            }
        } while (r > 0 && !ui_reading.load() && !stop.load());
        return r;
    }

    // With the connection in use: notes how many messages its queue holds to write.
    void note_output() {
        uint64_t queued = 0;
        sd_bus_get_n_queued_write(bus, &queued);
        queued_output.store(queued);
    }

    // Whether the connection holds less than `room` bytes to write, in its queue and its
    // socket (what the daemon has not read yet).
    bool output_below(int room) const {
        int unsent = 0;
        return queued_output.load() == 0 && ::ioctl(bus_fd, SIOCOUTQ, &unsent) == 0 &&
               unsent < room;
    }

    // Whether an answer may go now.
    bool answers_may_go() const { return output_below(kAnswerRoom); }

    // UI thread: the same, looking at the socket only after kLookAgain written since the last
    // look that found room.
    bool ui_may_answer() {
        if (queued_output.load() != 0) {
            return false;
        }
        if (!room_at_look || written_since_look >= kLookAgain) {
            room_at_look = answers_may_go();
            written_since_look = 0;
        }
        return room_at_look;
    }

    // UI thread: stops answering until the connection has room; the bus thread wakes the
    // window then.
    void hold_answers() {
        answers_held.store(true);
        signal_bus_thread();
    }

    // Bus thread: sends refusals kept for later and wakes a window that held its answers, once
    // the connection has room for them. Returns whether either still waits.
    bool release_output_waits() {
        refusals_left = send_refusals();
        if (answers_held.load() && answers_may_go()) {
            answers_held.store(false);
            if (waiting.load() != 0) {
                wake_window();
            }
        }
        return refusals_left || answers_held.load();
    }

    // Bus thread, after a burst of messages once the connection was quiet for a while: the
    // memory the burst's messages took was freed, but the allocator keeps it (the bus thread's
    // arena grows with a flood and is not shrunk by freeing); hand it back to the system.
    void trim_after_burst() {
        if (read_since_trim >= kBurstMessages) {
            ::malloc_trim(0);
        }
        read_since_trim = 0;
    }

    // UI thread: sends the answers to their calls, then lets the bus thread know when the
    // connection still has output to write.
    void send(std::deque<ReadyReply>& ready) {
        auto lock = lock_bus_for_ui();
        for (auto& [message, r] : ready) {
            int sent = 0;
            if (r.shape == BusReply::Shape::Error) {
                const std::string text = morv_base::lossy_utf8(r.first);
                sent =
                    sd_bus_reply_method_errorf(message, r.error_name.c_str(), "%s", text.c_str());
            } else {
                sent = send_return(message, r);
            }
            if (sent < 0) {
                spdlog::warn("bus reply not sent: {}", std::strerror(-sent));
            }
            written_since_look += r.first.size() + r.second.size();
            message = sd_bus_message_unref(message);
        }
        note_output();
        if ((sd_bus_get_events(bus) & POLLOUT) != 0) {
            signal_bus_thread();
        }
    }

    // A method return in the reply's shape. Its texts are made valid UTF-8 here and written into
    // the message as they are: the bus library would check them again, one character at a
    // time, which cost as much as making a large answer.
    static int send_return(sd_bus_message* call, const BusReply& r) {
        if (sd_bus_message_get_expect_reply(call) == 0) {
            return 0; // the caller asked for no answer
        }
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return(call, &reply);
        if (result >= 0 && r.shape == BusReply::Shape::Poll) {
            result = sd_bus_message_append(reply, "bb", int(r.finished), int(r.succeeded));
        }
        if (result >= 0) {
            result = append_text(reply, r.first);
        }
        if (result >= 0 && r.shape == BusReply::Shape::Pair) {
            result = append_text(reply, r.second);
        }
        if (result >= 0) {
            result = sd_bus_send(nullptr, reply, nullptr);
        }
        sd_bus_message_unref(reply);
        return result;
    }

    // Appends a text as a D-Bus string: valid UTF-8 (U+FFFD for what does not decode), ending
    // at its first NUL byte as a C string would.
    static int append_text(sd_bus_message* m, std::string_view text) {
        text = text.substr(0, text.find('\0'));
        std::string replaced;
        if (!morv_base::is_valid_utf8(text)) {
            replaced = morv_base::lossy_utf8(text);
            text = replaced;
        }
        char* space = nullptr;
        if (int r = sd_bus_message_append_string_space(m, text.size(), &space); r < 0) {
            return r;
        }
        std::memcpy(space, text.data(), text.size());
        space[text.size()] = '\0';
        return 0;
    }

    // UI thread, between calls of a burst: a caller that waits for each answer sends its next
    // call right away, so the UI thread reads the connection itself for up to `linger`
    // instead of waiting for the bus thread to pass the call on. The caller of this has set
    // `ui_reading`, so the bus thread is not reading meanwhile.
    void read_while_lingering(std::chrono::microseconds linger) {
        const auto until = std::chrono::steady_clock::now() + linger;
        while (ui_may_answer()) {
            // Wait for input only when the connection has nothing read and queued already
            // (its timeout is then not "now"); then read until a call is queued.
            short events = POLLIN;
            bool ready = false;
            {
                auto lock = lock_bus_for_ui();
                uint64_t timeout_usec = 0;
                ready = sd_bus_get_timeout(bus, &timeout_usec) >= 0 && timeout_usec == 0;
                const int wanted = sd_bus_get_events(bus);
                if (wanted > 0) {
                    events = static_cast<short>(wanted);
                }
            }
            if (!ready) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= until) {
                    return;
                }
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
                const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                                       static_cast<long>(left.count() % 1000000000)};
                pollfd in[2] = {{bus_fd, events, 0}, {calls_fd, POLLIN, 0}};
                if (::ppoll(in, 2, &timeout, nullptr) <= 0) {
                    return;
                }
            }
            {
                auto lock = lock_bus_for_ui();
                while (waiting.load() == 0 && ui_may_answer() && sd_bus_process(bus, nullptr) > 0) {
                    note_output();
                }
                note_output();
            }
            if (waiting.load() != 0) {
                return;
            }
        }
    }

    // UI thread: takes the connection over for a burst, or hands it back to the bus thread
    // (which then looks at it again at once).
    void set_ui_reading(bool on) {
        if (ui_reading.exchange(on) == on) {
            return;
        }
        signal_bus_thread();
        // A call the bus thread queued as the UI thread was letting go would not wake it.
        if (!on && waiting.load() != 0) {
            wake_window();
        }
    }

    // Bus thread, closing: calls that will never be served.
    void drop_waiting_calls() {
        for (auto& settled : gate.drop_all()) {
            for (auto& held : settled.calls) {
                sd_bus_reply_method_errorf(held.message, kBusErrorFailed, "the window is closing");
            }
            for (auto& held : settled.refused) {
                sd_bus_reply_method_errorf(held.message, SD_BUS_ERROR_LIMITS_EXCEEDED, "%s",
                                           kTooManyCalls);
            }
            release(settled);
        }
        std::vector<WaitingCall> left;
        {
            std::lock_guard lock(mutex);
            left = calls.drop_all();
            waiting.store(0);
        }
        for (auto& c : left) {
            sd_bus_reply_method_errorf(c.message, kBusErrorFailed, "the window is closing");
            sd_bus_message_unref(c.message);
        }
    }

    void run() {
        bool writable = false;
        while (!stop.load()) {
            pollfd fds[2] = {{-1, 0, 0}, {wake_fd, POLLIN, 0}};
            int timeout_ms = -1;
            bool quiet_counts = false;
            bool output_waits = false;
            if (!ui_reading.load()) {
                if (int r = process_input(writable); r < 0) {
                    spdlog::warn("session bus connection lost: {}", std::strerror(-r));
                    break;
                }
                std::lock_guard lock(bus_mutex);
                output_waits = release_output_waits();
                uint64_t timeout_usec = 0;
                if (sd_bus_get_timeout(bus, &timeout_usec) >= 0 &&
                    timeout_usec != std::numeric_limits<uint64_t>::max()) {
                    timespec now{};
                    ::clock_gettime(CLOCK_MONOTONIC, &now);
                    const uint64_t now_usec =
                        uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
                    timeout_ms = timeout_usec <= now_usec
                                     ? 0
                                     : int(std::min<uint64_t>(
                                           (timeout_usec - now_usec + 999) / 1000, 60000));
                }
                short events = short(sd_bus_get_events(bus));
                if (queued_output.load() > kMaxQueuedOutput) {
                    // Nothing more is read until the daemon has taken some of the output.
                    events = short(events & ~POLLIN);
                    timeout_ms = timeout_ms == 0 ? 1 : timeout_ms;
                }
                if (output_waits && (timeout_ms < 0 || timeout_ms > kOutputRetryMs)) {
                    timeout_ms = kOutputRetryMs;
                } else if (read_since_trim > 0 && (timeout_ms < 0 || timeout_ms > kQuietMs)) {
                    timeout_ms = kQuietMs;
                    quiet_counts = true;
                }
                fds[0] = {sd_bus_get_fd(bus), events, 0};
            }
            const int ready = ::poll(fds, 2, timeout_ms);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            writable = ready > 0 && (fds[0].revents & POLLOUT) != 0;
            if (ready == 0 && quiet_counts) {
                trim_after_burst();
            }
            if ((fds[1].revents & POLLIN) != 0) {
                uint64_t count = 0;
                ssize_t ignored = ::read(wake_fd, &count, sizeof count);
                (void)ignored;
            }
        }
        std::lock_guard lock(bus_mutex);
        drop_waiting_calls();
        sd_bus_flush(bus);
    }
};

namespace {

using State = BusChannel::State;

int too_long(sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "an argument is too long");
}

bool fits(const char* text) {
    return std::strlen(text) <= kMaxText;
}

int read_operation_id(sd_bus_message* m, morv_ui::OperationId& id, sd_bus_error* error) {
    const void* bytes = nullptr;
    size_t size = 0;
    int r = sd_bus_message_read_array(m, 'y', &bytes, &size);
    if (r < 0) {
        return r;
    }
    if (size != id.size()) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "an operation id has exactly 16 bytes");
    }
    std::memcpy(id.data(), bytes, id.size());
    return 1;
}

// Reads one a{sv} of invocation arguments: integers, texts, booleans and doubles.
int read_arguments(sd_bus_message* m, morv_actions::ActionArgs& args, sd_bus_error* error) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) {
        return r;
    }
    size_t count = 0;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        if (++count > kMaxArguments) {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "too many arguments");
        }
        const char* name = nullptr;
        if ((r = sd_bus_message_read(m, "s", &name)) < 0) {
            return r;
        }
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0) {
            return r;
        }
        if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) {
            return r;
        }
        const std::string_view type(contents);
        if (type == "x") {
            int64_t v = 0;
            r = sd_bus_message_read(m, "x", &v);
            args.set(name, v);
        } else if (type == "i") {
            int32_t v = 0;
            r = sd_bus_message_read(m, "i", &v);
            args.set(name, int64_t{v});
        } else if (type == "u") {
            uint32_t v = 0;
            r = sd_bus_message_read(m, "u", &v);
            args.set(name, int64_t{v});
        } else if (type == "s") {
            const char* v = nullptr;
            r = sd_bus_message_read(m, "s", &v);
            if (r >= 0 && !fits(v)) {
                return too_long(error);
            }
            args.set(name, std::string(v != nullptr ? v : ""));
        } else if (type == "b") {
            int v = 0;
            r = sd_bus_message_read(m, "b", &v);
            args.set(name, v != 0);
        } else if (type == "d") {
            double v = 0;
            r = sd_bus_message_read(m, "d", &v);
            args.set(name, v);
        } else {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                     "argument %s has an unsupported type %s", name, contents);
        }
        if (r < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(m);
}

// The readers of each method's arguments (see ReadCall).
int read_list(sd_bus_message*, BusCall& call, sd_bus_error*) {
    call.method = BusMethod::List;
    return 1;
}

int read_resource(sd_bus_message* m, BusCall& call, sd_bus_error* error) {
    const char* address = nullptr;
    if (int r = sd_bus_message_read(m, "s", &address); r < 0) {
        return r;
    }
    if (!fits(address)) {
        return too_long(error);
    }
    call.method = BusMethod::Resource;
    call.first = address;
    return 1;
}

int read_invoke(sd_bus_message* m, BusCall& call, sd_bus_error* error) {
    uint8_t type = 0;
    const char* id = nullptr;
    const char* payload = nullptr;
    if (int r = sd_bus_message_read(m, "yss", &type, &id, &payload); r < 0) {
        return r;
    }
    if (!fits(id) || !fits(payload)) {
        return too_long(error);
    }
    call.method = BusMethod::Invoke;
    call.type = type;
    call.first = id;
    call.second = payload;
    return 1;
}

int read_invoke_action(sd_bus_message* m, BusCall& call, sd_bus_error* error) {
    const char* address = nullptr;
    const char* action = nullptr;
    if (int r = sd_bus_message_read(m, "ss", &address, &action); r < 0) {
        return r;
    }
    if (!fits(address) || !fits(action)) {
        return too_long(error);
    }
    call.method = BusMethod::InvokeAction;
    call.first = address;
    call.second = action;
    return read_arguments(m, call.args, error);
}

int read_start(sd_bus_message* m, BusCall& call, sd_bus_error* error) {
    if (int r = read_operation_id(m, call.id, error); r < 0 || sd_bus_error_is_set(error)) {
        return r;
    }
    const char* id = nullptr;
    const char* payload = nullptr;
    if (int r = sd_bus_message_read(m, "yss", &call.type, &id, &payload); r < 0) {
        return r;
    }
    if (!fits(id) || !fits(payload)) {
        return too_long(error);
    }
    call.method = BusMethod::Start;
    call.first = id;
    call.second = payload;
    return 1;
}

int read_poll(sd_bus_message* m, BusCall& call, sd_bus_error* error) {
    call.method = BusMethod::Poll;
    return read_operation_id(m, call.id, error);
}

int read_search(sd_bus_message* m, BusCall& call, sd_bus_error* error) {
    const char* text = nullptr;
    if (int r = sd_bus_message_read(m, "s", &text); r < 0) {
        return r;
    }
    if (!fits(text)) {
        return too_long(error);
    }
    call.method = BusMethod::Search;
    call.first = text;
    return 1;
}

// Every method: the caller is checked, then its arguments are read and the call is queued.
template <ReadCall read> int on_call(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    return static_cast<State*>(userdata)->admit(m, read, error);
}

// The bus daemon's answer to which user runs a caller. A caller with no owner any more left the
// bus: nothing waits for its answers.
int on_caller_known(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* question = static_cast<CallerQuestion*>(userdata);
    uint32_t uid = 0;
    auto word = Gate::Word::Denied;
    if (sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        word = Gate::Word::Gone;
    } else if (!sd_bus_message_is_method_error(reply, nullptr) &&
               sd_bus_message_read(reply, "u", &uid) >= 0 && (uid == ::geteuid() || uid == 0)) {
        word = Gate::Word::Allowed;
    }
    // The question goes with the answer: the name is copied first.
    question->state->caller_known(std::string(question->name), word);
    return 0;
}

// The bus daemon tells every connection that asked when a name loses its owner; a unique name
// ("<colon>n.m") without a new owner is a connection that left.
int on_name_owner_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0 || name[0] != ':' ||
        new_owner[0] != '\0') {
        return 0;
    }
    static_cast<State*>(userdata)->caller_left(name);
    return 0;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("ListResources", "", , "s", SD_BUS_PARAM(resources),
                             on_call<read_list>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Resource", "s", SD_BUS_PARAM(address), "s", SD_BUS_PARAM(resource),
                             on_call<read_resource>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES(
        "Invoke", "yss", SD_BUS_PARAM(operation_type) SD_BUS_PARAM(action_id) SD_BUS_PARAM(payload),
        "ss", SD_BUS_PARAM(outcome) SD_BUS_PARAM(text), on_call<read_invoke>,
        SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("InvokeAction", "ssa{sv}",
                             SD_BUS_PARAM(address) SD_BUS_PARAM(action) SD_BUS_PARAM(arguments),
                             "ss", SD_BUS_PARAM(outcome) SD_BUS_PARAM(text),
                             on_call<read_invoke_action>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Start", "ayyss",
                             SD_BUS_PARAM(operation_id) SD_BUS_PARAM(operation_type)
                                 SD_BUS_PARAM(action_id) SD_BUS_PARAM(payload),
                             "ss", SD_BUS_PARAM(outcome) SD_BUS_PARAM(text), on_call<read_start>,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Poll", "ay", SD_BUS_PARAM(operation_id), "bbs",
                             SD_BUS_PARAM(finished) SD_BUS_PARAM(succeeded) SD_BUS_PARAM(text),
                             on_call<read_poll>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Search", "s", SD_BUS_PARAM(text), "s", SD_BUS_PARAM(hits),
                             on_call<read_search>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

BusChannel::BusChannel(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<BusChannel>, std::string> BusChannel::open(Options options) {
    auto state = std::make_unique<State>();
    state->wake = std::move(options.wake);
    state->clock = options.clock != nullptr ? std::move(options.clock) : morv_base::system_clock();
    auto failed = [](const char* what, int r) {
        return std::unexpected(std::string(what) + ": " + std::strerror(-r));
    };
    int r = 0;
    if (options.address.empty()) {
        r = sd_bus_open_user(&state->bus);
    } else {
        if ((r = sd_bus_new(&state->bus)) >= 0 &&
            (r = sd_bus_set_address(state->bus, options.address.c_str())) >= 0 &&
            (r = sd_bus_set_bus_client(state->bus, 1)) >= 0) {
            r = sd_bus_start(state->bus);
        }
    }
    if (r < 0) {
        return failed("cannot connect to the session bus", r);
    }
    r = sd_bus_add_object_vtable(state->bus, &state->slot, kBusPath, kBusInterface, kVtable,
                                 state.get());
    if (r < 0) {
        return failed("cannot publish the window's object", r);
    }
    r = sd_bus_match_signal(state->bus, &state->departures, "org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                            on_name_owner_changed, state.get());
    if (r < 0) {
        return failed("cannot follow callers leaving the bus", r);
    }
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(state->bus, &unique) >= 0 && unique != nullptr) {
        state->unique_name = unique;
    }
    if (!options.bus_name.empty()) {
        r = sd_bus_request_name(state->bus, options.bus_name.c_str(), 0);
        state->owns_name = r >= 0;
        if (r < 0) {
            spdlog::warn("the bus name {} is taken ({}); answering on {}", options.bus_name,
                         std::strerror(-r), state->unique_name);
        }
    }
    state->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state->calls_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state->bus_fd = sd_bus_get_fd(state->bus);
    if (state->wake_fd < 0 || state->calls_fd < 0 || state->bus_fd < 0) {
        return failed("cannot make the channel's event descriptor", -errno);
    }
    // Little room for output in the socket (see kSocketOutput): the rest waits in the
    // connection's queue, which the window bounds.
    const int room = kSocketOutput;
    if (::setsockopt(state->bus_fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room) != 0) {
        spdlog::warn("bus socket output room not set: {}", std::strerror(errno));
    }
    State* raw = state.get();
    try {
        state->thread = std::thread([raw] { raw->run(); });
    } catch (const std::exception& e) {
        return std::unexpected(std::string("cannot start the bus thread: ") + e.what());
    }
    return std::unique_ptr<BusChannel>(new BusChannel(std::move(state)));
}

BusChannel::~BusChannel() {
    state_->stop.store(true);
    state_->signal_bus_thread();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

size_t BusChannel::serve(morv_ui::Widget& root, std::chrono::microseconds linger,
                         std::chrono::microseconds budget) {
    State& st = *state_;
    const auto started = st.clock->now();
    const auto budget_left = [&] {
        return budget -
               std::chrono::duration_cast<std::chrono::microseconds>(st.clock->now() - started);
    };
    size_t served = 0;
    // However serve ends, the connection goes back to the bus thread.
    struct HandBack {
        State& st;
        HandBack(State& s) : st(s) { t_serving = true; }
        ~HandBack() {
            t_serving = false;
            st.set_ui_reading(false);
        }
    } hand_back{st};
    // The work the last answer held (see after_answer.hpp), and the call that made it.
    HeldWork held;
    BusCall held_by{BusMethod::List};
    std::deque<ReadyReply> made;
    size_t made_bytes = 0;
    auto send_made = [&] {
        if (!made.empty()) {
            st.send(made);
            made.clear();
            made_bytes = 0;
        }
    };
    // A connection that holds too much to write takes no further answer: the bus thread wakes
    // the window once the daemon has read enough of it.
    bool output_full = false;
    while (served == 0 || budget_left().count() > 0) {
        if (made_bytes >= size_t(kAnswerRoom)) {
            send_made();
        }
        if (!st.ui_may_answer()) {
            st.hold_answers();
            output_full = true;
            break;
        }
        std::optional<WaitingCall> next = st.take_call();
        if (!next) {
            if (served == 0 || linger.count() <= 0) {
                break;
            }
            send_made();
            st.set_ui_reading(true);
            st.read_while_lingering(std::min(linger, budget_left()));
            if (st.waiting.load() == 0) {
                break;
            }
            continue;
        }
        if (!held.empty() && !same_invoke(held_by, next->call)) {
            send_made();
            held.run();
        }
        AnswerScope scope;
        made.push_back({next->message, answer_bus_call(root, next->call)});
        made_bytes += made.back().reply.first.size() + made.back().reply.second.size();
        ++served;
        HeldWork work = scope.take_held_work();
        if (!work.empty()) {
            // The same call made again would do this work again: it waits for the next
            // call, which takes it over when it is that call.
            held = std::move(work);
            held_by = std::move(next->call);
        }
    }
    send_made();
    held.run();
    // The budget ran out with calls waiting: the window draws, then serves them.
    if (st.waiting.load() != 0 && !output_full) {
        st.wake_window();
    }
    return served;
}

const std::string& BusChannel::unique_name() const {
    return state_->unique_name;
}

bool BusChannel::owns_name() const {
    return state_->owns_name;
}

BusChannel::Holding BusChannel::holding() const {
    Holding out;
    {
        std::lock_guard lock(state_->bus_mutex);
        out.asking = state_->gate.asking();
        out.held = state_->gate.held();
        out.refusals = state_->gate.refusals();
        out.known = state_->gate.known();
    }
    out.waiting = state_->waiting.load();
    return out;
}

} // namespace file_explorer::actions
