// The session-bus channel: the bus thread reads calls; the UI thread answers them from the root
// widget in serve() and sends the replies itself. See bus_channel.hpp for the interface.
#include "actions/bus_channel.hpp"

#include <morv_actions/describe.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/search.hpp>

#include <nlohmann/json.hpp>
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
constexpr size_t kMaxSearchHits = 100;
constexpr size_t kMaxWaitingCalls = 256;
constexpr const char* kErrorUnknownResource = "io.morv.FileExplorer.Error.UnknownResource";
constexpr const char* kErrorFailed = "io.morv.FileExplorer.Error.Failed";

// Set on the UI thread while it serves: calls it reads itself need no signal to reach it.
thread_local bool t_serving = false;

enum class Method : uint8_t { List, Resource, Invoke, InvokeAction, Start, Poll, Search };

// A call waiting for the UI thread. `message` is referenced and only ever touched on the bus
// thread; the UI thread carries it along untouched.
struct Call {
    explicit Call(Method m) : method(m) {}
    Method method = Method::List;
    sd_bus_message* message = nullptr;
    uint8_t type = 0;
    std::string first, second, third;
    morv_actions::ActionArgs args;
    morv_ui::OperationId id{};
};

struct Reply {
    enum class Shape : uint8_t { Text, Pair, Poll, Error };
    sd_bus_message* message = nullptr;
    Shape shape = Shape::Text;
    std::string first, second;
    bool finished = false, succeeded = false;
    std::string error_name;
};

Reply text_reply(std::string text) {
    return {nullptr, Reply::Shape::Text, std::move(text), {}, false, false, {}};
}
Reply pair_reply(std::string outcome, std::string text = {}) {
    return {nullptr, Reply::Shape::Pair, std::move(outcome), std::move(text), false, false, {}};
}
Reply error_reply(const char* name, std::string text) {
    return {nullptr, Reply::Shape::Error, std::move(text), {}, false, false, name};
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

Reply invoke_reply(morv_ui::Widget& root, morv_ui::ResourceInvocation inv) {
    auto outcome = root.invoke_resource_operation_v2(true, inv);
    switch (outcome.kind) {
    case morv_ui::InvokeOutcome::Kind::Handled:
        if (outcome.result && outcome.result->refused) {
            return pair_reply("refused", outcome.result->refusal);
        }
        return pair_reply("handled");
    case morv_ui::InvokeOutcome::Kind::RecognisedWithoutResult:
        return pair_reply("handled");
    case morv_ui::InvokeOutcome::Kind::NotHandled:
        break;
    }
    return pair_reply("unhandled");
}

Reply search_reply(morv_ui::Widget& root, std::string_view text) {
    nlohmann::ordered_json hits = nlohmann::ordered_json::array();
    // The window's search catalogs first, with what each hit carries.
    for (const auto& provider : root.search_providers()) {
        if (provider == nullptr) {
            continue;
        }
        for (auto& found : provider->search_limited(text, kMaxSearchHits - hits.size())) {
            auto address = found.entry.action_address();
            if (!address) {
                continue;
            }
            nlohmann::ordered_json hit;
            hit["title"] = found.entry.title;
            hit["catalog"] = provider->name();
            hit["address"] = address->resource;
            hit["action"] = address->encode();
            hit["detail"] =
                found.entry.detail ? nlohmann::ordered_json(*found.entry.detail) : nullptr;
            const auto icon =
                found.entry.icon ? morv_ui::icons::icon_name(*found.entry.icon) : std::nullopt;
            hit["icon"] = icon ? nlohmann::ordered_json(*icon) : nullptr;
            hits.push_back(std::move(hit));
        }
        if (hits.size() >= kMaxSearchHits) {
            break;
        }
    }
    // Then the published resources whose title holds the text, with their first action.
    const std::string needle = lower_ascii(text);
    if (!needle.empty()) {
        // The tree is the window's own and shallow; walk it with an explicit list all the same.
        std::vector<morv_actions::Resource> pending = root.resources({});
        while (!pending.empty() && hits.size() < kMaxSearchHits) {
            morv_actions::Resource r = std::move(pending.back());
            pending.pop_back();
            for (auto& child : r.children) {
                pending.push_back(std::move(child));
            }
            if (lower_ascii(r.title).find(needle) == std::string::npos || r.actions.empty()) {
                continue;
            }
            nlohmann::ordered_json hit;
            hit["title"] = r.title;
            hit["kind"] = r.kind;
            hit["address"] = r.address;
            hit["action"] = morv_actions::ActionAddress{r.address, r.actions.front().name}.encode();
            hits.push_back(std::move(hit));
        }
    }
    return text_reply(hits.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Reply answer(morv_ui::Widget& root, const Call& call) {
    const morv_actions::ActionContext ctx;
    switch (call.method) {
    case Method::List:
        return text_reply(morv_actions::describe_resources(root.resources(ctx)));
    case Method::Resource: {
        auto found = root.resource_for(ctx, call.first);
        if (!found) {
            return error_reply(kErrorUnknownResource, "no resource at this address");
        }
        return text_reply(morv_actions::describe_resources({*found}));
    }
    case Method::Invoke:
        return invoke_reply(root, {call.type, call.first, call.second, ctx});
    case Method::InvokeAction: {
        auto found = root.resource_for(ctx, call.first);
        if (!found) {
            return pair_reply("refused", "no resource at this address");
        }
        const morv_actions::ActionSpec* spec = found->find_action(call.second);
        if (spec == nullptr) {
            return pair_reply("refused", "the resource has no action named " + call.second);
        }
        if (spec->is_long_running()) {
            return pair_reply("refused", "this action runs in the background: start it");
        }
        auto encoded = spec->encode(call.args);
        if (!encoded) {
            return pair_reply("refused", encoded.error());
        }
        return invoke_reply(root, {static_cast<uint8_t>(encoded->operation_type),
                                   encoded->action_id, encoded->payload, ctx});
    }
    case Method::Start: {
        auto started =
            root.start_resource_operation(call.id, {call.type, call.first, call.second, ctx});
        using Kind = morv_ui::StartOutcome::Kind;
        switch (started.kind) {
        case Kind::FinishedAtOnce:
        case Kind::RecognisedWithoutResult:
            if (started.result && started.result->refused) {
                return pair_reply("refused", started.result->refusal);
            }
            return pair_reply("completed");
        case Kind::Started:
            return pair_reply("started");
        case Kind::Refused:
            return pair_reply("refused", started.refusal);
        case Kind::NotSupported:
            break;
        }
        return pair_reply("unhandled");
    }
    case Method::Poll: {
        Reply r{nullptr, Reply::Shape::Poll, {}, {}, false, false, {}};
        if (auto done = root.poll_resource_operation(call.id)) {
            r.finished = true;
            r.succeeded = !done->result.refused;
            r.first = done->result.refusal;
        }
        return r;
    }
    case Method::Search:
        return search_reply(root, call.first);
    }
    return error_reply(kErrorFailed, "unknown method");
}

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
    std::deque<Call> calls;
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
    int enqueue(sd_bus_message* m, Call call, sd_bus_error* error) {
        {
            std::lock_guard lock(mutex);
            if (calls.size() >= kMaxWaitingCalls) {
                return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED,
                                        "the window has too many calls waiting");
            }
            call.message = sd_bus_message_ref(m);
            calls.push_back(std::move(call));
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
    void send(std::deque<Reply>& ready) {
        std::lock_guard lock(bus_mutex);
        for (auto& r : ready) {
            const std::string first = morv_base::lossy_utf8(r.first);
            const std::string second = morv_base::lossy_utf8(r.second);
            int sent = 0;
            switch (r.shape) {
            case Reply::Shape::Text:
                sent = sd_bus_reply_method_return(r.message, "s", first.c_str());
                break;
            case Reply::Shape::Pair:
                sent = sd_bus_reply_method_return(r.message, "ss", first.c_str(), second.c_str());
                break;
            case Reply::Shape::Poll:
                sent = sd_bus_reply_method_return(r.message, "bbs", int(r.finished),
                                                  int(r.succeeded), first.c_str());
                break;
            case Reply::Shape::Error:
                sent = sd_bus_reply_method_errorf(r.message, r.error_name.c_str(), "%s",
                                                  first.c_str());
                break;
            }
            if (sent < 0) {
                spdlog::warn("bus reply not sent: {}", std::strerror(-sent));
            }
            r.message = sd_bus_message_unref(r.message);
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
        std::deque<Call> left;
        {
            std::lock_guard lock(mutex);
            left.swap(calls);
            waiting.store(0);
        }
        for (auto& c : left) {
            sd_bus_reply_method_errorf(c.message, kErrorFailed, "the window is closing");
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
    return state->enqueue(m, Call{Method::List}, error);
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
    Call call{Method::Resource};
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
    Call call{Method::Invoke};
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
    Call call{Method::InvokeAction};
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
    Call call{Method::Start};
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
    Call call{Method::Poll};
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
    Call call{Method::Search};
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
    for (;;) {
        if (served > 0 && linger.count() > 0 && st.waiting.load() == 0 &&
            std::chrono::steady_clock::now() - started < budget) {
            st.set_ui_reading(true);
            st.read_while_lingering(linger);
        }
        std::deque<Call> calls;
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
            return served;
        }
        std::deque<Reply> made;
        for (auto& call : calls) {
            Reply reply{};
            try {
                reply = answer(root, call);
            } catch (const std::exception& e) {
                reply = error_reply(kErrorFailed, e.what());
            } catch (...) {
                reply = error_reply(kErrorFailed, "the call failed");
            }
            reply.message = call.message;
            made.push_back(std::move(reply));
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
