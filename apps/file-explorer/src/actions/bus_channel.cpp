// The session-bus channel's connection: the bus thread reads calls and queues them; the UI
// thread has them answered in serve() (bus_answers.cpp builds the replies from the root
// widget) and sends the replies itself. See bus_channel.hpp for the interface.
#include "actions/bus_channel.hpp"

#include "actions/after_answer.hpp"
#include "actions/bus_answers.hpp"

#include <morv_base/utf8.hpp>

#include <spdlog/spdlog.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace file_explorer::actions {

namespace {

// Bounds on what a caller may hand over: payloads and addresses are small texts.
constexpr size_t kMaxText = 64 * 1024;
constexpr size_t kMaxArguments = 64;
constexpr size_t kMaxWaitingCalls = 256;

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

} // namespace

struct BusChannel::State {
    // The connection is used by the bus thread (reading calls) and by the UI thread (sending
    // the answers it made); `bus_mutex` serializes every use of it. The bus thread never holds
    // it while it waits for input.
    std::mutex bus_mutex;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    int wake_fd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::function<void()> wake;
    std::string unique_name;
    bool owns_name = false;
    // Senders already checked, by unique name (never reused on one bus): true when allowed.
    std::map<std::string, bool> senders;

    // Calls waiting for the UI thread; `calls_fd` becomes readable when one is queued, so a
    // UI thread that waits for the connection also wakes when the bus thread took the call.
    std::mutex mutex;
    std::atomic<size_t> waiting{0};
    std::deque<WaitingCall> calls;
    int calls_fd = -1;
    // Whether `calls_fd` was written since the UI thread last emptied it.
    std::atomic<bool> calls_signalled{false};
    int bus_fd = -1;
    // Set while the UI thread reads the connection itself between the calls of a burst; the
    // bus thread then leaves the connection alone, so a call is read, answered and replied to
    // on one thread without a hand-over.
    std::atomic<bool> ui_reading{false};

    ~State() {
        for (auto& c : calls) {
            sd_bus_message_unref(c.message);
        }
        if (slot != nullptr) {
            sd_bus_slot_unref(slot);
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

    // Bus thread: whether the sender runs as our user (or root). The answer of the bus
    // daemon is kept per sender, so each caller costs one query only.
    bool caller_allowed(sd_bus_message* m) {
        const char* sender = sd_bus_message_get_sender(m);
        if (sender == nullptr) {
            return false;
        }
        auto known = senders.find(sender);
        if (known != senders.end()) {
            return known->second;
        }
        bool allowed = false;
        sd_bus_creds* creds = nullptr;
        if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID | SD_BUS_CREDS_AUGMENT, &creds) >= 0) {
            uid_t uid = 0;
            allowed = sd_bus_creds_get_euid(creds, &uid) >= 0 && (uid == ::geteuid() || uid == 0);
        }
        sd_bus_creds_unref(creds);
        if (senders.size() > 4096) {
            senders.clear();
        }
        senders.emplace(sender, allowed);
        return allowed;
    }

    // Queues the call for the UI thread and wakes the window loop. A window that stopped
    // answering (a long operation on the UI thread) keeps a bounded queue: callers beyond it
    // are told so at once instead of piling up.
    int enqueue(sd_bus_message* m, BusCall call, sd_bus_error* error) {
        {
            std::lock_guard lock(mutex);
            if (calls.size() >= kMaxWaitingCalls) {
                return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                        "the window has too many calls waiting");
            }
            calls.push_back({sd_bus_message_ref(m), std::move(call)});
            waiting.store(calls.size());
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

    void wake_window() const {
        if (wake) {
            try {
                wake();
            } catch (...) {
            }
        }
    }

    // UI thread: sends the answers to their calls, then lets the bus thread know when the
    // connection still has output to write.
    void send(std::deque<ReadyReply>& ready) {
        std::lock_guard lock(bus_mutex);
        for (auto& [message, r] : ready) {
            const std::string first = morv_base::lossy_utf8(r.first);
            const std::string second = morv_base::lossy_utf8(r.second);
            int sent = 0;
            switch (r.shape) {
            case BusReply::Shape::Text:
                sent = sd_bus_reply_method_return(message, "s", first.c_str());
                break;
            case BusReply::Shape::Pair:
                sent = sd_bus_reply_method_return(message, "ss", first.c_str(), second.c_str());
                break;
            case BusReply::Shape::Poll:
                sent = sd_bus_reply_method_return(message, "bbs", int(r.finished), int(r.succeeded),
                                                  first.c_str());
                break;
            case BusReply::Shape::Error:
                sent =
                    sd_bus_reply_method_errorf(message, r.error_name.c_str(), "%s", first.c_str());
                break;
            }
            if (sent < 0) {
                spdlog::warn("bus reply not sent: {}", std::strerror(-sent));
            }
            message = sd_bus_message_unref(message);
        }
        if ((sd_bus_get_events(bus) & POLLOUT) != 0) {
            signal_bus_thread();
        }
    }

    // UI thread, between calls of a burst: a caller that waits for each answer sends its next
    // call right away, so the UI thread reads the connection itself for up to `linger`
    // instead of waiting for the bus thread to pass the call on. The caller of this has set
    // `ui_reading`, so the bus thread is not reading meanwhile.
    void read_while_lingering(std::chrono::microseconds linger) {
        const auto until = std::chrono::steady_clock::now() + linger;
        for (;;) {
            // Wait for input only when the connection has nothing read and queued already
            // (its timeout is then not "now"); then read until a call is queued.
            short events = POLLIN;
            bool ready = false;
            {
                std::lock_guard lock(bus_mutex);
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
                std::lock_guard lock(bus_mutex);
                while (waiting.load() == 0 && sd_bus_process(bus, nullptr) > 0) {
                }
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
        std::deque<WaitingCall> left;
        {
            std::lock_guard lock(mutex);
            left.swap(calls);
            waiting.store(0);
        }
        for (auto& c : left) {
            sd_bus_reply_method_errorf(c.message, kBusErrorFailed, "the window is closing");
            sd_bus_message_unref(c.message);
        }
    }

    void run() {
        while (!stop.load()) {
            pollfd fds[2] = {{-1, 0, 0}, {wake_fd, POLLIN, 0}};
            int timeout_ms = -1;
            if (!ui_reading.load()) {
                std::lock_guard lock(bus_mutex);
                int r = 0;
                while ((r = sd_bus_process(bus, nullptr)) > 0) {
                }
                if (r < 0) {
                    spdlog::warn("session bus connection lost: {}", std::strerror(-r));
                    break;
                }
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
                fds[0] = {sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0};
            }
            if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
                break;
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

int refuse_caller(sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
                            "only processes of the same user may use this window");
}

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

int on_list(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    return state->enqueue(m, BusCall{BusMethod::List}, error);
}

int on_resource(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    const char* address = nullptr;
    if (int r = sd_bus_message_read(m, "s", &address); r < 0) {
        return r;
    }
    if (!fits(address)) {
        return too_long(error);
    }
    BusCall call{BusMethod::Resource};
    call.first = address;
    return state->enqueue(m, std::move(call), error);
}

int on_invoke(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    uint8_t type = 0;
    const char* id = nullptr;
    const char* payload = nullptr;
    if (int r = sd_bus_message_read(m, "yss", &type, &id, &payload); r < 0) {
        return r;
    }
    if (!fits(id) || !fits(payload)) {
        return too_long(error);
    }
    BusCall call{BusMethod::Invoke};
    call.type = type;
    call.first = id;
    call.second = payload;
    return state->enqueue(m, std::move(call), error);
}

int on_invoke_action(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    const char* address = nullptr;
    const char* action = nullptr;
    if (int r = sd_bus_message_read(m, "ss", &address, &action); r < 0) {
        return r;
    }
    if (!fits(address) || !fits(action)) {
        return too_long(error);
    }
    BusCall call{BusMethod::InvokeAction};
    call.first = address;
    call.second = action;
    if (int r = read_arguments(m, call.args, error); r < 0 || sd_bus_error_is_set(error)) {
        return r;
    }
    return state->enqueue(m, std::move(call), error);
}

int on_start(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    BusCall call{BusMethod::Start};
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
    call.first = id;
    call.second = payload;
    return state->enqueue(m, std::move(call), error);
}

int on_poll(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    BusCall call{BusMethod::Poll};
    if (int r = read_operation_id(m, call.id, error); r < 0 || sd_bus_error_is_set(error)) {
        return r;
    }
    return state->enqueue(m, std::move(call), error);
}

int on_search(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* state = static_cast<State*>(userdata);
    if (!state->caller_allowed(m)) {
        return refuse_caller(error);
    }
    const char* text = nullptr;
    if (int r = sd_bus_message_read(m, "s", &text); r < 0) {
        return r;
    }
    if (!fits(text)) {
        return too_long(error);
    }
    BusCall call{BusMethod::Search};
    call.first = text;
    return state->enqueue(m, std::move(call), error);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("ListResources", "", , "s", SD_BUS_PARAM(resources), on_list,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Resource", "s", SD_BUS_PARAM(address), "s", SD_BUS_PARAM(resource),
                             on_resource, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES(
        "Invoke", "yss", SD_BUS_PARAM(operation_type) SD_BUS_PARAM(action_id) SD_BUS_PARAM(payload),
        "ss", SD_BUS_PARAM(outcome) SD_BUS_PARAM(text), on_invoke, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("InvokeAction", "ssa{sv}",
                             SD_BUS_PARAM(address) SD_BUS_PARAM(action) SD_BUS_PARAM(arguments),
                             "ss", SD_BUS_PARAM(outcome) SD_BUS_PARAM(text), on_invoke_action,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Start", "ayyss",
                             SD_BUS_PARAM(operation_id) SD_BUS_PARAM(operation_type)
                                 SD_BUS_PARAM(action_id) SD_BUS_PARAM(payload),
                             "ss", SD_BUS_PARAM(outcome) SD_BUS_PARAM(text), on_start,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Poll", "ay", SD_BUS_PARAM(operation_id), "bbs",
                             SD_BUS_PARAM(finished) SD_BUS_PARAM(succeeded) SD_BUS_PARAM(text),
                             on_poll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Search", "s", SD_BUS_PARAM(text), "s", SD_BUS_PARAM(hits), on_search,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

BusChannel::BusChannel(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<BusChannel>, std::string> BusChannel::open(Options options) {
    auto state = std::make_unique<State>();
    state->wake = std::move(options.wake);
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
    const auto started = std::chrono::steady_clock::now();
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
    for (;;) {
        if (served > 0 && linger.count() > 0 && st.waiting.load() == 0 &&
            std::chrono::steady_clock::now() - started < budget) {
            st.set_ui_reading(true);
            st.read_while_lingering(linger);
        }
        std::deque<WaitingCall> calls;
        {
            std::lock_guard lock(st.mutex);
            calls.swap(st.calls);
            st.waiting.store(0);
            if (st.calls_signalled.exchange(false)) {
                uint64_t count = 0;
                ssize_t ignored = ::read(st.calls_fd, &count, sizeof count);
                (void)ignored;
            }
        }
        if (calls.empty()) {
            held.run();
            return served;
        }
        std::deque<ReadyReply> made;
        for (auto& waiting_call : calls) {
            if (!held.empty() && !same_invoke(held_by, waiting_call.call)) {
                st.send(made);
                made.clear();
                held.run();
            }
            AnswerScope scope;
            made.push_back({waiting_call.message, answer_bus_call(root, waiting_call.call)});
            HeldWork work = scope.take_held_work();
            if (!work.empty()) {
                // The same call made again would do this work again: it waits for the next
                // call, which takes it over when it is that call.
                held = std::move(work);
                held_by = std::move(waiting_call.call);
            }
        }
        st.send(made);
        served += calls.size();
    }
}

const std::string& BusChannel::unique_name() const {
    return state_->unique_name;
}

bool BusChannel::owns_name() const {
    return state_->owns_name;
}

} // namespace file_explorer::actions
